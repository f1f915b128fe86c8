// The controller configuration record tree exchanged with the configuration library.
// The data fields keep the widths, order and padding of the reference layout; on this
// (LP64) platform a pointer slot is one 8-byte pointer and a pointer array holds 8-byte
// pointers, which leaves every record size unchanged. Every record is a separate
// zero-filled calloc allocation and is released only through trsm_free_config.
#ifndef DIVIZIRA_CONFIG_RECORDS_H
#define DIVIZIRA_CONFIG_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <stdalign.h> // alignof
// C11's own keyword (what <assert.h> maps static_assert to), so that a check without a
// message is reported here rather than hidden in a system header.
#ifndef static_assert
#define static_assert _Static_assert
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Lays out a controller's configuration as a tree of C records that both sides of the library call
// must read byte for byte alike. controller_config_t is the root: it points to one routing record
// and an array of members, and the routing record points to arrays of TCIs, stripe groups and
// policies, with preferred routes under each policy. A pointer array's length is a signed count in
// the same record, so the two must be set together. Alignment gaps are spelled out as pad fields,
// and the assertions at the end stop the build when an edit moves a field.
typedef int32_t boolean_t;

// Plain int constants, usable as array bounds in both languages.
#define NTNODES 16                    // tnode/gnid table entries of a TCI
// Part of the binary layout, not a tunable limit: 3 links of 16 bytes fill 0x70 to 0xa0, the end
// of the 160-byte TCI record.
#define NLINKS 3                      // links of a TCI
#define NSTRIPE_TCIS 4                // TCI ids of a stripe group
// 38 one-byte entries starting at 0x0c end at 0x32, so another value here also changes the padding
// needed before route_type.
#define NSWITCHES 38                  // switch entries of a preferred route
#define NNCSLICES 8                   // ncslice entries of a member
#define CONTROLLER_HOSTNAME_SIZE 256
// One less than the controller's size, so the two buffers can't share a limit: with its NUL, a
// name here has at most 254 bytes, against 255 in the root record.
#define MEMBER_HOSTNAME_SIZE 255

// route_type values of a preferred route.
#define ROUTE_BY_STRIPE_GROUP 1
#define ROUTE_BY_TCI 2

typedef struct link_config_t {
    boolean_t present;
    uint16_t remote_gnid;
    // Pad fields carry their decimal offset in their name. These two bytes bring remote_port from
    // 6 to 8, the next multiple of 4.
    uint8_t pad_6[2];
    uint32_t remote_port;
    uint32_t remote_link_num;
} link_config_t;

// Holds no pointers: the tables and links lie inside the record, so one 160-byte block is the
// whole TCI. The tables have fixed lengths and no count beside them.
typedef struct tci_config_t {
    uint32_t port;
    uint8_t local_tnode;
    uint8_t pad_5;
    uint16_t local_gnid;
    boolean_t route_map_striping;
    int32_t topology_type;              // 0 to 2
    uint8_t tnode_to_cnode[NTNODES];
    uint8_t gnid_to_tnode[NTNODES];
    // Four bytes an entry, unlike the two byte tables above: 16 entries take 64 bytes, from 0x30
    // to 0x70.
    boolean_t tnode_reachable[NTNODES];
    link_config_t links[NLINKS];
} tci_config_t;

typedef struct stripe_group_config_t {
    uint32_t group_id;
    // A loop over tcis needs NSTRIPE_TCIS as a second bound: with 6 here, entries 4 and 5 would
    // lie past the end of the 24-byte record.
    int32_t ntcis;                      // as Java gave it; not checked against tcis[]
    uint32_t tcis[NSTRIPE_TCIS];
} stripe_group_config_t;

typedef struct preferred_route_config_t {
    int32_t striping_level;
    int32_t routing_method;             // 0 to 1
    // Like ntcis of a stripe group, this can exceed the array it describes, so reading switches by
    // it needs NSWITCHES as a bound too.
    int32_t nswitches;                  // as Java gave it; not checked against switches[]
    uint8_t switches[NSWITCHES];
    uint8_t pad_50[2];
    int32_t route_type;                 // ROUTE_BY_STRIPE_GROUP or ROUTE_BY_TCI
    // Both names share the four bytes at 0x38, so storing one id overwrites the other. route_type
    // has to be set to match, or a reader takes a TCI id for a stripe group id.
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
    // Keeps 32 bytes between the flags and the route count, from 0x10 to 0x30; without them
    // npreferred_routes would move.
    uint8_t reserved[32];
    int32_t npreferred_routes;
    // The count ends at 52 and a pointer needs a multiple of 8, so four bytes of filling put
    // preferred_routes at 56.
    uint8_t pad_52[4];
    // An array of pointers, npreferred_routes long, with each route in a block of its own.
    // Releasing the policy therefore involves three levels: the routes, this array, then the
    // record.
    preferred_route_config_t **preferred_routes;
} routing_policy_config_t;

typedef struct member_config_t {
    uint8_t cnodeid;
    uint8_t pad_1[7];
    uint64_t fmnodeid;
    char hostname[MEMBER_HOSTNAME_SIZE];
    // Starts at the odd offset 0x10f, right after the 255-byte name. The name, both slice tables
    // and comm_ncslice add up to 255 + 8 + 8 + 1 = 272 bytes, which takes 0x010 to 0x120 and
    // leaves comm_offset aligned with no pad field.
    uint8_t exported_ncslices[NNCSLICES];
    uint8_t imported_ncslices[NNCSLICES];
    uint8_t comm_ncslice;
    uint64_t comm_offset;
    uint64_t local_offset;
} member_config_t;

// The three counts pair with the three pointer arrays in the same order. With the flag they fill
// 16 bytes, so the pointers start aligned at 0x10 without padding.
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
    // Signed here but unsigned in member_config_t: an id with its top bit set is negative in this
    // field and large in the other, though the eight bytes are the same.
    int64_t fmnodeid;
    char hostname[CONTROLLER_HOSTNAME_SIZE];
    uint64_t version_stamp;
    uint8_t cnodeid;
    uint8_t pad_281[3];
    int32_t nmembers;
    // A pointer to a single record, not to an array, so no count goes with it; the conformance
    // walk expects it to be present.
    routing_config_t *routing;
    member_config_t **members;
} controller_config_t;

#ifdef __cplusplus
}
#endif

static_assert(sizeof(boolean_t) == 4, "boolean_t is a 4-byte integer");
// A 32-bit build stops here with a clear reason, before the offset checks of the pointer fields
// fail one after another.
static_assert(sizeof(void *) == 8, "pointer slots are laid out for 64-bit addresses");

// Size, alignment and offsets are checked separately because each misses something alone: swapping
// remote_port and remote_link_num would keep the size at 16 and show only in the offsets.
static_assert(sizeof(link_config_t) == 16, "link_config_t is 16 bytes");
static_assert(alignof(link_config_t) == 4, "link_config_t is aligned to 4 bytes");
static_assert(offsetof(link_config_t, present) == 0x0, "link_config_t.present lies at 0x0");
static_assert(offsetof(link_config_t, remote_gnid) == 0x4, "link_config_t.remote_gnid lies at 0x4");
static_assert(offsetof(link_config_t, pad_6) == 0x6, "link_config_t.pad_6 lies at 0x6");
static_assert(offsetof(link_config_t, remote_port) == 0x8, "link_config_t.remote_port lies at 0x8");
static_assert(offsetof(link_config_t, remote_link_num) == 0xc, "link_config_t.remote_link_num lies at 0xc");

static_assert(sizeof(tci_config_t) == 160, "tci_config_t is 160 bytes");
static_assert(alignof(tci_config_t) == 4, "tci_config_t is aligned to 4 bytes");
static_assert(offsetof(tci_config_t, port) == 0x00, "tci_config_t.port lies at 0x00");
static_assert(offsetof(tci_config_t, local_tnode) == 0x04, "tci_config_t.local_tnode lies at 0x04");
static_assert(offsetof(tci_config_t, pad_5) == 0x05, "tci_config_t.pad_5 lies at 0x05");
static_assert(offsetof(tci_config_t, local_gnid) == 0x06, "tci_config_t.local_gnid lies at 0x06");
static_assert(offsetof(tci_config_t, route_map_striping) == 0x08, "tci_config_t.route_map_striping lies at 0x08");
static_assert(offsetof(tci_config_t, topology_type) == 0x0c, "tci_config_t.topology_type lies at 0x0c");
static_assert(offsetof(tci_config_t, tnode_to_cnode) == 0x10, "tci_config_t.tnode_to_cnode lies at 0x10");
static_assert(offsetof(tci_config_t, gnid_to_tnode) == 0x20, "tci_config_t.gnid_to_tnode lies at 0x20");
static_assert(offsetof(tci_config_t, tnode_reachable) == 0x30, "tci_config_t.tnode_reachable lies at 0x30");
static_assert(offsetof(tci_config_t, links) == 0x70, "tci_config_t.links lies at 0x70");

static_assert(sizeof(stripe_group_config_t) == 24, "stripe_group_config_t is 24 bytes");
static_assert(alignof(stripe_group_config_t) == 4, "stripe_group_config_t is aligned to 4 bytes");
static_assert(offsetof(stripe_group_config_t, group_id) == 0x00, "stripe_group_config_t.group_id lies at 0x00");
static_assert(offsetof(stripe_group_config_t, ntcis) == 0x04, "stripe_group_config_t.ntcis lies at 0x04");
static_assert(offsetof(stripe_group_config_t, tcis) == 0x08, "stripe_group_config_t.tcis lies at 0x08");

static_assert(sizeof(preferred_route_config_t) == 60, "preferred_route_config_t is 60 bytes");
static_assert(alignof(preferred_route_config_t) == 4, "preferred_route_config_t is aligned to 4 bytes");
static_assert(offsetof(preferred_route_config_t, striping_level) == 0x00, "preferred_route_config_t.striping_level lies at 0x00");
static_assert(offsetof(preferred_route_config_t, routing_method) == 0x04, "preferred_route_config_t.routing_method lies at 0x04");
static_assert(offsetof(preferred_route_config_t, nswitches) == 0x08, "preferred_route_config_t.nswitches lies at 0x08");
static_assert(offsetof(preferred_route_config_t, switches) == 0x0c, "preferred_route_config_t.switches lies at 0x0c");
static_assert(offsetof(preferred_route_config_t, pad_50) == 0x32, "preferred_route_config_t.pad_50 lies at 0x32");
static_assert(offsetof(preferred_route_config_t, route_type) == 0x34, "preferred_route_config_t.route_type lies at 0x34");
// This and the next check pin both union members to one offset; taking the ids out of the union
// would move the second to 0x3c.
static_assert(offsetof(preferred_route_config_t, tci_id) == 0x38, "preferred_route_config_t.tci_id lies at 0x38");
static_assert(offsetof(preferred_route_config_t, stripe_group_id) == 0x38, "preferred_route_config_t.stripe_group_id lies at 0x38");

static_assert(sizeof(routing_policy_config_t) == 64, "routing_policy_config_t is 64 bytes");
static_assert(alignof(routing_policy_config_t) == 8, "routing_policy_config_t is aligned to 8 bytes");
static_assert(offsetof(routing_policy_config_t, cnodeid) == 0x00, "routing_policy_config_t.cnodeid lies at 0x00");
static_assert(offsetof(routing_policy_config_t, pad_1) == 0x01, "routing_policy_config_t.pad_1 lies at 0x01");
static_assert(offsetof(routing_policy_config_t, tcis_balanced) == 0x04, "routing_policy_config_t.tcis_balanced lies at 0x04");
static_assert(offsetof(routing_policy_config_t, striping_important) == 0x08, "routing_policy_config_t.striping_important lies at 0x08");
static_assert(offsetof(routing_policy_config_t, forwarding_allowed) == 0x0c, "routing_policy_config_t.forwarding_allowed lies at 0x0c");
static_assert(offsetof(routing_policy_config_t, reserved) == 0x10, "routing_policy_config_t.reserved lies at 0x10");
static_assert(offsetof(routing_policy_config_t, npreferred_routes) == 0x30, "routing_policy_config_t.npreferred_routes lies at 0x30");
static_assert(offsetof(routing_policy_config_t, pad_52) == 0x34, "routing_policy_config_t.pad_52 lies at 0x34");
static_assert(offsetof(routing_policy_config_t, preferred_routes) == 0x38, "routing_policy_config_t.preferred_routes lies at 0x38");

// Also the size of controller_config_t, so a mix-up of the two types can't be noticed from a
// block's size.
static_assert(sizeof(member_config_t) == 304, "member_config_t is 304 bytes");
static_assert(alignof(member_config_t) == 8, "member_config_t is aligned to 8 bytes");
static_assert(offsetof(member_config_t, cnodeid) == 0x000, "member_config_t.cnodeid lies at 0x000");
static_assert(offsetof(member_config_t, pad_1) == 0x001, "member_config_t.pad_1 lies at 0x001");
static_assert(offsetof(member_config_t, fmnodeid) == 0x008, "member_config_t.fmnodeid lies at 0x008");
static_assert(offsetof(member_config_t, hostname) == 0x010, "member_config_t.hostname lies at 0x010");
static_assert(offsetof(member_config_t, exported_ncslices) == 0x10f, "member_config_t.exported_ncslices lies at 0x10f");
static_assert(offsetof(member_config_t, imported_ncslices) == 0x117, "member_config_t.imported_ncslices lies at 0x117");
static_assert(offsetof(member_config_t, comm_ncslice) == 0x11f, "member_config_t.comm_ncslice lies at 0x11f");
static_assert(offsetof(member_config_t, comm_offset) == 0x120, "member_config_t.comm_offset lies at 0x120");
static_assert(offsetof(member_config_t, local_offset) == 0x128, "member_config_t.local_offset lies at 0x128");

static_assert(sizeof(routing_config_t) == 40, "routing_config_t is 40 bytes");
static_assert(alignof(routing_config_t) == 8, "routing_config_t is aligned to 8 bytes");
static_assert(offsetof(routing_config_t, ntcis) == 0x00, "routing_config_t.ntcis lies at 0x00");
static_assert(offsetof(routing_config_t, nstripe_groups) == 0x04, "routing_config_t.nstripe_groups lies at 0x04");
static_assert(offsetof(routing_config_t, npolicies) == 0x08, "routing_config_t.npolicies lies at 0x08");
static_assert(offsetof(routing_config_t, other_routes_allowed) == 0x0c, "routing_config_t.other_routes_allowed lies at 0x0c");
static_assert(offsetof(routing_config_t, tcis) == 0x10, "routing_config_t.tcis lies at 0x10");
static_assert(offsetof(routing_config_t, stripe_groups) == 0x18, "routing_config_t.stripe_groups lies at 0x18");
static_assert(offsetof(routing_config_t, policy) == 0x20, "routing_config_t.policy lies at 0x20");

// The last pointer starts at 0x128, which is 296, and its 8 bytes end the record at 304 with no
// tail padding.
static_assert(sizeof(controller_config_t) == 304, "controller_config_t is 304 bytes");
static_assert(alignof(controller_config_t) == 8, "controller_config_t is aligned to 8 bytes");
static_assert(offsetof(controller_config_t, config_protocol_version) == 0x000, "controller_config_t.config_protocol_version lies at 0x000");
static_assert(offsetof(controller_config_t, controller_id) == 0x004, "controller_config_t.controller_id lies at 0x004");
static_assert(offsetof(controller_config_t, fmnodeid) == 0x008, "controller_config_t.fmnodeid lies at 0x008");
static_assert(offsetof(controller_config_t, hostname) == 0x010, "controller_config_t.hostname lies at 0x010");
static_assert(offsetof(controller_config_t, version_stamp) == 0x110, "controller_config_t.version_stamp lies at 0x110");
static_assert(offsetof(controller_config_t, cnodeid) == 0x118, "controller_config_t.cnodeid lies at 0x118");
static_assert(offsetof(controller_config_t, pad_281) == 0x119, "controller_config_t.pad_281 lies at 0x119");
static_assert(offsetof(controller_config_t, nmembers) == 0x11c, "controller_config_t.nmembers lies at 0x11c");
static_assert(offsetof(controller_config_t, routing) == 0x120, "controller_config_t.routing lies at 0x120");
static_assert(offsetof(controller_config_t, members) == 0x128, "controller_config_t.members lies at 0x128");

#endif
