// The controller configuration record tree exchanged with the configuration library.
// The data fields keep the widths, order and padding of the reference layout; on this
// (LP64) platform a pointer slot is one 8-byte pointer and a pointer array holds 8-byte
// pointers, which leaves every record size unchanged. Every record is a separate
// zero-filled calloc allocation and is released only through trsm_free_config.
#ifndef DIVIZIRA_CONFIG_RECORDS_H
#define DIVIZIRA_CONFIG_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "record_checks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t boolean_t;

// Plain int constants, usable as array bounds in both languages.
#define NTNODES 16                    // tnode/gnid table entries of a TCI
#define NLINKS 3                      // links of a TCI
#define NSTRIPE_TCIS 4                // TCI ids of a stripe group
#define NSWITCHES 38                  // switch entries of a preferred route
#define NNCSLICES 8                   // ncslice entries of a member
#define CONTROLLER_HOSTNAME_SIZE 256
#define MEMBER_HOSTNAME_SIZE 255

// route_type values of a preferred route.
#define ROUTE_BY_STRIPE_GROUP 1
#define ROUTE_BY_TCI 2

typedef struct link_config_t {
    boolean_t present;
    uint16_t remote_gnid;
    uint8_t pad_6[2];
    uint32_t remote_port;
    uint32_t remote_link_num;
} link_config_t;

typedef struct tci_config_t {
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
} tci_config_t;

typedef struct stripe_group_config_t {
    uint32_t group_id;
    int32_t ntcis;                      // as Java gave it; not checked against tcis[]
    uint32_t tcis[NSTRIPE_TCIS];
} stripe_group_config_t;

typedef struct preferred_route_config_t {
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
} preferred_route_config_t;

typedef struct routing_policy_config_t {
    uint8_t cnodeid;
    uint8_t pad_1[3];
    boolean_t tcis_balanced;
    boolean_t striping_important;
    boolean_t forwarding_allowed;
    uint8_t reserved[32];
    int32_t npreferred_routes;
    uint8_t pad_52[4];
    preferred_route_config_t **preferred_routes;
} routing_policy_config_t;

typedef struct member_config_t {
    uint8_t cnodeid;
    uint8_t pad_1[7];
    uint64_t fmnodeid;
    char hostname[MEMBER_HOSTNAME_SIZE];
    uint8_t exported_ncslices[NNCSLICES];
    uint8_t imported_ncslices[NNCSLICES];
    uint8_t comm_ncslice;
    uint64_t comm_offset;
    uint64_t local_offset;
} member_config_t;

typedef struct routing_config_t {
    int32_t ntcis;
    int32_t nstripe_groups;
    int32_t npolicies;
    boolean_t other_routes_allowed;
    tci_config_t **tcis;
    stripe_group_config_t **stripe_groups;
    routing_policy_config_t **policy;
} routing_config_t;

typedef struct controller_config_t {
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
} controller_config_t;

#ifdef __cplusplus
}
#endif

static_assert(sizeof(boolean_t) == 4, "boolean_t is a 4-byte integer");
static_assert(sizeof(void *) == 8, "pointer slots are laid out for 64-bit addresses");

RECORD_SIZE(link_config_t, 16, 4);
FIELD_AT(link_config_t, present, 0x0);
FIELD_AT(link_config_t, remote_gnid, 0x4);
FIELD_AT(link_config_t, pad_6, 0x6);
FIELD_AT(link_config_t, remote_port, 0x8);
FIELD_AT(link_config_t, remote_link_num, 0xc);

RECORD_SIZE(tci_config_t, 160, 4);
FIELD_AT(tci_config_t, port, 0x00);
FIELD_AT(tci_config_t, local_tnode, 0x04);
FIELD_AT(tci_config_t, pad_5, 0x05);
FIELD_AT(tci_config_t, local_gnid, 0x06);
FIELD_AT(tci_config_t, route_map_striping, 0x08);
FIELD_AT(tci_config_t, topology_type, 0x0c);
FIELD_AT(tci_config_t, tnode_to_cnode, 0x10);
FIELD_AT(tci_config_t, gnid_to_tnode, 0x20);
FIELD_AT(tci_config_t, tnode_reachable, 0x30);
FIELD_AT(tci_config_t, links, 0x70);

RECORD_SIZE(stripe_group_config_t, 24, 4);
FIELD_AT(stripe_group_config_t, group_id, 0x00);
FIELD_AT(stripe_group_config_t, ntcis, 0x04);
FIELD_AT(stripe_group_config_t, tcis, 0x08);

RECORD_SIZE(preferred_route_config_t, 60, 4);
FIELD_AT(preferred_route_config_t, striping_level, 0x00);
FIELD_AT(preferred_route_config_t, routing_method, 0x04);
FIELD_AT(preferred_route_config_t, nswitches, 0x08);
FIELD_AT(preferred_route_config_t, switches, 0x0c);
FIELD_AT(preferred_route_config_t, pad_50, 0x32);
FIELD_AT(preferred_route_config_t, route_type, 0x34);
FIELD_AT(preferred_route_config_t, tci_id, 0x38);
FIELD_AT(preferred_route_config_t, stripe_group_id, 0x38);

RECORD_SIZE(routing_policy_config_t, 64, 8);
FIELD_AT(routing_policy_config_t, cnodeid, 0x00);
FIELD_AT(routing_policy_config_t, pad_1, 0x01);
FIELD_AT(routing_policy_config_t, tcis_balanced, 0x04);
FIELD_AT(routing_policy_config_t, striping_important, 0x08);
FIELD_AT(routing_policy_config_t, forwarding_allowed, 0x0c);
FIELD_AT(routing_policy_config_t, reserved, 0x10);
FIELD_AT(routing_policy_config_t, npreferred_routes, 0x30);
FIELD_AT(routing_policy_config_t, pad_52, 0x34);
FIELD_AT(routing_policy_config_t, preferred_routes, 0x38);

RECORD_SIZE(member_config_t, 304, 8);
FIELD_AT(member_config_t, cnodeid, 0x000);
FIELD_AT(member_config_t, pad_1, 0x001);
FIELD_AT(member_config_t, fmnodeid, 0x008);
FIELD_AT(member_config_t, hostname, 0x010);
FIELD_AT(member_config_t, exported_ncslices, 0x10f);
FIELD_AT(member_config_t, imported_ncslices, 0x117);
FIELD_AT(member_config_t, comm_ncslice, 0x11f);
FIELD_AT(member_config_t, comm_offset, 0x120);
FIELD_AT(member_config_t, local_offset, 0x128);

RECORD_SIZE(routing_config_t, 40, 8);
FIELD_AT(routing_config_t, ntcis, 0x00);
FIELD_AT(routing_config_t, nstripe_groups, 0x04);
FIELD_AT(routing_config_t, npolicies, 0x08);
FIELD_AT(routing_config_t, other_routes_allowed, 0x0c);
FIELD_AT(routing_config_t, tcis, 0x10);
FIELD_AT(routing_config_t, stripe_groups, 0x18);
FIELD_AT(routing_config_t, policy, 0x20);

RECORD_SIZE(controller_config_t, 304, 8);
FIELD_AT(controller_config_t, config_protocol_version, 0x000);
FIELD_AT(controller_config_t, controller_id, 0x004);
FIELD_AT(controller_config_t, fmnodeid, 0x008);
FIELD_AT(controller_config_t, hostname, 0x010);
FIELD_AT(controller_config_t, version_stamp, 0x110);
FIELD_AT(controller_config_t, cnodeid, 0x118);
FIELD_AT(controller_config_t, pad_281, 0x119);
FIELD_AT(controller_config_t, nmembers, 0x11c);
FIELD_AT(controller_config_t, routing, 0x120);
FIELD_AT(controller_config_t, members, 0x128);

#endif
