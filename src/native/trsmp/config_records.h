// The controller configuration record tree exchanged with the configuration library.
// The data fields keep the widths, order and padding of the reference layout; on this
// (LP64) platform a pointer slot is one 8-byte pointer and a pointer array holds 8-byte
// pointers, which leaves every record size unchanged. Every record is a separate
// zero-filled calloc allocation and is released only through trsm_free_config.
#ifndef DIVIZIRA_CONFIG_RECORDS_H
#define DIVIZIRA_CONFIG_RECORDS_H

#include <cstddef>
#include <cstdint>

typedef int32_t boolean_t;

constexpr int NTNODES = 16;          // tnode/gnid table entries of a TCI
constexpr int NLINKS = 3;            // links of a TCI
constexpr int NSTRIPE_TCIS = 4;      // TCI ids of a stripe group
constexpr int NSWITCHES = 38;        // switch entries of a preferred route
constexpr int NNCSLICES = 8;         // ncslice entries of a member
constexpr int CONTROLLER_HOSTNAME_SIZE = 256;
constexpr int MEMBER_HOSTNAME_SIZE = 255;

// route_type values of a preferred route.
constexpr int ROUTE_BY_STRIPE_GROUP = 1;
constexpr int ROUTE_BY_TCI = 2;

struct link_config_t {
    boolean_t present;
    uint16_t remote_gnid;
    uint8_t pad_6[2];
    uint32_t remote_port;
    uint32_t remote_link_num;
};

struct tci_config_t {
    uint32_t port;
    uint8_t local_tnode;
    uint8_t pad_5;
    uint16_t local_gnid;
    boolean_t route_map_striping;
    int32_t topology_type;              // 0 to 2
    uint8_t tnode_to_cnode[NTNODES];
    uint8_t gnid_to_tnode[NTNODES];
    boolean_t tnode_reachable[NTNODES];
    link_config_t links[NLINKS];
};

struct stripe_group_config_t {
    uint32_t group_id;
    int32_t ntcis;                      // as Java gave it; not checked against tcis[]
    uint32_t tcis[NSTRIPE_TCIS];
};

struct preferred_route_config_t {
    int32_t striping_level;
    int32_t routing_method;             // 0 to 1
    int32_t nswitches;                  // as Java gave it; not checked against switches[]
    uint8_t switches[NSWITCHES];
    uint8_t pad_50[2];
    int32_t route_type;                 // ROUTE_BY_STRIPE_GROUP or ROUTE_BY_TCI
    union {                             // route_type tells which id this holds
        uint32_t tci_id;
        uint32_t stripe_group_id;
    };
};

struct routing_policy_config_t {
    uint8_t cnodeid;
    uint8_t pad_1[3];
    boolean_t tcis_balanced;
    boolean_t striping_important;
    boolean_t forwarding_allowed;
    uint8_t reserved[32];
    int32_t npreferred_routes;
    uint8_t pad_52[4];
    preferred_route_config_t **preferred_routes;
};

struct member_config_t {
    uint8_t cnodeid;
    uint8_t pad_1[7];
    uint64_t fmnodeid;
    char hostname[MEMBER_HOSTNAME_SIZE];
    uint8_t exported_ncslices[NNCSLICES];
    uint8_t imported_ncslices[NNCSLICES];
    uint8_t comm_ncslice;
    uint64_t comm_offset;
    uint64_t local_offset;
};

struct routing_config_t {
    int32_t ntcis;
    int32_t nstripe_groups;
    int32_t npolicies;
    boolean_t other_routes_allowed;
    tci_config_t **tcis;
    stripe_group_config_t **stripe_groups;
    routing_policy_config_t **policy;
};

struct controller_config_t {
    uint32_t config_protocol_version;
    uint32_t controller_id;
    int64_t fmnodeid;
    char hostname[CONTROLLER_HOSTNAME_SIZE];
    uint64_t version_stamp;
    uint8_t cnodeid;
    uint8_t pad_281[3];
    int32_t nmembers;
    routing_config_t *routing;
    member_config_t **members;
};

static_assert(sizeof(boolean_t) == 4);
static_assert(sizeof(void *) == 8, "pointer slots are laid out for 64-bit addresses");

static_assert(sizeof(link_config_t) == 16 && alignof(link_config_t) == 4);
static_assert(offsetof(link_config_t, present) == 0x0);
static_assert(offsetof(link_config_t, remote_gnid) == 0x4);
static_assert(offsetof(link_config_t, pad_6) == 0x6);
static_assert(offsetof(link_config_t, remote_port) == 0x8);
static_assert(offsetof(link_config_t, remote_link_num) == 0xc);

static_assert(sizeof(tci_config_t) == 160 && alignof(tci_config_t) == 4);
static_assert(offsetof(tci_config_t, port) == 0x00);
static_assert(offsetof(tci_config_t, local_tnode) == 0x04);
static_assert(offsetof(tci_config_t, pad_5) == 0x05);
static_assert(offsetof(tci_config_t, local_gnid) == 0x06);
static_assert(offsetof(tci_config_t, route_map_striping) == 0x08);
static_assert(offsetof(tci_config_t, topology_type) == 0x0c);
static_assert(offsetof(tci_config_t, tnode_to_cnode) == 0x10);
static_assert(offsetof(tci_config_t, gnid_to_tnode) == 0x20);
static_assert(offsetof(tci_config_t, tnode_reachable) == 0x30);
static_assert(offsetof(tci_config_t, links) == 0x70);

static_assert(sizeof(stripe_group_config_t) == 24 && alignof(stripe_group_config_t) == 4);
static_assert(offsetof(stripe_group_config_t, group_id) == 0x00);
static_assert(offsetof(stripe_group_config_t, ntcis) == 0x04);
static_assert(offsetof(stripe_group_config_t, tcis) == 0x08);

static_assert(sizeof(preferred_route_config_t) == 60 && alignof(preferred_route_config_t) == 4);
static_assert(offsetof(preferred_route_config_t, striping_level) == 0x00);
static_assert(offsetof(preferred_route_config_t, routing_method) == 0x04);
static_assert(offsetof(preferred_route_config_t, nswitches) == 0x08);
static_assert(offsetof(preferred_route_config_t, switches) == 0x0c);
static_assert(offsetof(preferred_route_config_t, pad_50) == 0x32);
static_assert(offsetof(preferred_route_config_t, route_type) == 0x34);
static_assert(offsetof(preferred_route_config_t, tci_id) == 0x38);
static_assert(offsetof(preferred_route_config_t, stripe_group_id) == 0x38);

static_assert(sizeof(routing_policy_config_t) == 64 && alignof(routing_policy_config_t) == 8);
static_assert(offsetof(routing_policy_config_t, cnodeid) == 0x00);
static_assert(offsetof(routing_policy_config_t, pad_1) == 0x01);
static_assert(offsetof(routing_policy_config_t, tcis_balanced) == 0x04);
static_assert(offsetof(routing_policy_config_t, striping_important) == 0x08);
static_assert(offsetof(routing_policy_config_t, forwarding_allowed) == 0x0c);
static_assert(offsetof(routing_policy_config_t, reserved) == 0x10);
static_assert(offsetof(routing_policy_config_t, npreferred_routes) == 0x30);
static_assert(offsetof(routing_policy_config_t, pad_52) == 0x34);
static_assert(offsetof(routing_policy_config_t, preferred_routes) == 0x38);

static_assert(sizeof(member_config_t) == 304 && alignof(member_config_t) == 8);
static_assert(offsetof(member_config_t, cnodeid) == 0x000);
static_assert(offsetof(member_config_t, pad_1) == 0x001);
static_assert(offsetof(member_config_t, fmnodeid) == 0x008);
static_assert(offsetof(member_config_t, hostname) == 0x010);
static_assert(offsetof(member_config_t, exported_ncslices) == 0x10f);
static_assert(offsetof(member_config_t, imported_ncslices) == 0x117);
static_assert(offsetof(member_config_t, comm_ncslice) == 0x11f);
static_assert(offsetof(member_config_t, comm_offset) == 0x120);
static_assert(offsetof(member_config_t, local_offset) == 0x128);

static_assert(sizeof(routing_config_t) == 40 && alignof(routing_config_t) == 8);
static_assert(offsetof(routing_config_t, ntcis) == 0x00);
static_assert(offsetof(routing_config_t, nstripe_groups) == 0x04);
static_assert(offsetof(routing_config_t, npolicies) == 0x08);
static_assert(offsetof(routing_config_t, other_routes_allowed) == 0x0c);
static_assert(offsetof(routing_config_t, tcis) == 0x10);
static_assert(offsetof(routing_config_t, stripe_groups) == 0x18);
static_assert(offsetof(routing_config_t, policy) == 0x20);

static_assert(sizeof(controller_config_t) == 304 && alignof(controller_config_t) == 8);
static_assert(offsetof(controller_config_t, config_protocol_version) == 0x000);
static_assert(offsetof(controller_config_t, controller_id) == 0x004);
static_assert(offsetof(controller_config_t, fmnodeid) == 0x008);
static_assert(offsetof(controller_config_t, hostname) == 0x010);
static_assert(offsetof(controller_config_t, version_stamp) == 0x110);
static_assert(offsetof(controller_config_t, cnodeid) == 0x118);
static_assert(offsetof(controller_config_t, pad_281) == 0x119);
static_assert(offsetof(controller_config_t, nmembers) == 0x11c);
static_assert(offsetof(controller_config_t, routing) == 0x120);
static_assert(offsetof(controller_config_t, members) == 0x128);

#endif
