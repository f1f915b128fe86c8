// Status records handed out by the statistics library. Every field is a native-order
// int32; arrays of records lie back to back.
#ifndef DIVIZIRA_KSTAT_RECORDS_H
#define DIVIZIRA_KSTAT_RECORDS_H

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

// Plain int constants, usable as array bounds in both languages.
#define ROUTE_MAX_TCIS 4              // TCI entries of a route record
#define ROUTE_MAX_LINKS 4             // link entries of each TCI entry
#define ROUTE_STATE_NONE (-1)         // route_state: no route toward the host

typedef struct link_kstat_t {
    int32_t controller_id;
    int32_t local_tci_port;
    int32_t local_link;
    int32_t remote_cnodeid;
    int32_t remote_tnodeid;
    int32_t remote_tci_port;
    int32_t remote_link;
    int32_t status;
    uint8_t further[60];              // the library's own; carried along, never read
} link_kstat_t;

typedef struct tci_portid_t {
    int32_t tci_key;                  // handed back to get_tci_links; never shown to Java
    int32_t portid;
    int32_t controller_id;
} tci_portid_t;

typedef struct route_kstat_t {
    int32_t route_state;              // ROUTE_STATE_NONE: no route toward the host
    int32_t route_info_a;
    int32_t ntcis;
    int32_t route_info_b;
    int32_t route_info_c;
    int32_t tci_info_a[ROUTE_MAX_TCIS];
    int32_t tci_info_b[ROUTE_MAX_TCIS];
    int32_t nlinks[ROUTE_MAX_TCIS];
    int32_t link_info_a[ROUTE_MAX_TCIS][ROUTE_MAX_LINKS];
    int32_t link_info_b[ROUTE_MAX_TCIS][ROUTE_MAX_LINKS];
    int32_t link_info_c[ROUTE_MAX_TCIS][ROUTE_MAX_LINKS];
} route_kstat_t;

#ifdef __cplusplus
}
#endif

static_assert(sizeof(link_kstat_t) == 92, "link_kstat_t is 92 bytes");
static_assert(alignof(link_kstat_t) == 4, "link_kstat_t is aligned to 4 bytes");
static_assert(offsetof(link_kstat_t, controller_id) == 0, "link_kstat_t.controller_id lies at 0");
static_assert(offsetof(link_kstat_t, local_tci_port) == 4, "link_kstat_t.local_tci_port lies at 4");
static_assert(offsetof(link_kstat_t, local_link) == 8, "link_kstat_t.local_link lies at 8");
static_assert(offsetof(link_kstat_t, remote_cnodeid) == 12, "link_kstat_t.remote_cnodeid lies at 12");
static_assert(offsetof(link_kstat_t, remote_tnodeid) == 16, "link_kstat_t.remote_tnodeid lies at 16");
static_assert(offsetof(link_kstat_t, remote_tci_port) == 20, "link_kstat_t.remote_tci_port lies at 20");
static_assert(offsetof(link_kstat_t, remote_link) == 24, "link_kstat_t.remote_link lies at 24");
static_assert(offsetof(link_kstat_t, status) == 28, "link_kstat_t.status lies at 28");
static_assert(offsetof(link_kstat_t, further) == 32, "link_kstat_t.further lies at 32");

static_assert(sizeof(tci_portid_t) == 12, "tci_portid_t is 12 bytes");
static_assert(alignof(tci_portid_t) == 4, "tci_portid_t is aligned to 4 bytes");
static_assert(offsetof(tci_portid_t, tci_key) == 0, "tci_portid_t.tci_key lies at 0");
static_assert(offsetof(tci_portid_t, portid) == 4, "tci_portid_t.portid lies at 4");
static_assert(offsetof(tci_portid_t, controller_id) == 8, "tci_portid_t.controller_id lies at 8");

static_assert(sizeof(route_kstat_t) == 260, "route_kstat_t is 260 bytes");
static_assert(alignof(route_kstat_t) == 4, "route_kstat_t is aligned to 4 bytes");
static_assert(offsetof(route_kstat_t, route_state) == 0, "route_kstat_t.route_state lies at 0");
static_assert(offsetof(route_kstat_t, route_info_a) == 4, "route_kstat_t.route_info_a lies at 4");
static_assert(offsetof(route_kstat_t, ntcis) == 8, "route_kstat_t.ntcis lies at 8");
static_assert(offsetof(route_kstat_t, route_info_b) == 12, "route_kstat_t.route_info_b lies at 12");
static_assert(offsetof(route_kstat_t, route_info_c) == 16, "route_kstat_t.route_info_c lies at 16");
static_assert(offsetof(route_kstat_t, tci_info_a) == 20, "route_kstat_t.tci_info_a lies at 20");
static_assert(offsetof(route_kstat_t, tci_info_b) == 36, "route_kstat_t.tci_info_b lies at 36");
static_assert(offsetof(route_kstat_t, nlinks) == 52, "route_kstat_t.nlinks lies at 52");
static_assert(offsetof(route_kstat_t, link_info_a) == 68, "route_kstat_t.link_info_a lies at 68");
static_assert(offsetof(route_kstat_t, link_info_b) == 132, "route_kstat_t.link_info_b lies at 132");
static_assert(offsetof(route_kstat_t, link_info_c) == 196, "route_kstat_t.link_info_c lies at 196");

#endif
