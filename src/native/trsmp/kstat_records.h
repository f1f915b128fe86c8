// Status records handed out by the statistics library. Every field is a native-order
// int32; arrays of records lie back to back.
#ifndef DIVIZIRA_KSTAT_RECORDS_H
#define DIVIZIRA_KSTAT_RECORDS_H

#include <cstddef>
#include <cstdint>

constexpr int ROUTE_MAX_TCIS = 4;     // TCI entries of a route record
constexpr int ROUTE_MAX_LINKS = 4;    // link entries of each TCI entry
constexpr int32_t ROUTE_STATE_NONE = -1;

struct link_kstat_t {
    int32_t controller_id;
    int32_t local_tci_port;
    int32_t local_link;
    int32_t remote_cnodeid;
    int32_t remote_tnodeid;
    int32_t remote_tci_port;
    int32_t remote_link;
    int32_t status;
    uint8_t further[60];              // the library's own; carried along, never read
};

struct tci_portid_t {
    int32_t tci_key;                  // handed back to get_tci_links; never shown to Java
    int32_t portid;
    int32_t controller_id;
};

struct route_kstat_t {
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
};

static_assert(sizeof(link_kstat_t) == 92 && alignof(link_kstat_t) == 4);
static_assert(offsetof(link_kstat_t, controller_id) == 0);
static_assert(offsetof(link_kstat_t, local_tci_port) == 4);
static_assert(offsetof(link_kstat_t, local_link) == 8);
static_assert(offsetof(link_kstat_t, remote_cnodeid) == 12);
static_assert(offsetof(link_kstat_t, remote_tnodeid) == 16);
static_assert(offsetof(link_kstat_t, remote_tci_port) == 20);
static_assert(offsetof(link_kstat_t, remote_link) == 24);
static_assert(offsetof(link_kstat_t, status) == 28);
static_assert(offsetof(link_kstat_t, further) == 32);

static_assert(sizeof(tci_portid_t) == 12 && alignof(tci_portid_t) == 4);
static_assert(offsetof(tci_portid_t, tci_key) == 0);
static_assert(offsetof(tci_portid_t, portid) == 4);
static_assert(offsetof(tci_portid_t, controller_id) == 8);

static_assert(sizeof(route_kstat_t) == 260 && alignof(route_kstat_t) == 4);
static_assert(offsetof(route_kstat_t, route_state) == 0);
static_assert(offsetof(route_kstat_t, route_info_a) == 4);
static_assert(offsetof(route_kstat_t, ntcis) == 8);
static_assert(offsetof(route_kstat_t, route_info_b) == 12);
static_assert(offsetof(route_kstat_t, route_info_c) == 16);
static_assert(offsetof(route_kstat_t, tci_info_a) == 20);
static_assert(offsetof(route_kstat_t, tci_info_b) == 36);
static_assert(offsetof(route_kstat_t, nlinks) == 52);
static_assert(offsetof(route_kstat_t, link_info_a) == 68);
static_assert(offsetof(route_kstat_t, link_info_b) == 132);
static_assert(offsetof(route_kstat_t, link_info_c) == 196);

#endif
