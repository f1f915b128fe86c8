// Status records handed out by the statistics library. Every field is a native-order
// int32; arrays of records lie back to back.
#ifndef DIVIZIRA_KSTAT_RECORDS_H
#define DIVIZIRA_KSTAT_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "record_checks.h"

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

RECORD_SIZE(link_kstat_t, 92, 4);
FIELD_AT(link_kstat_t, controller_id, 0);
FIELD_AT(link_kstat_t, local_tci_port, 4);
FIELD_AT(link_kstat_t, local_link, 8);
FIELD_AT(link_kstat_t, remote_cnodeid, 12);
FIELD_AT(link_kstat_t, remote_tnodeid, 16);
FIELD_AT(link_kstat_t, remote_tci_port, 20);
FIELD_AT(link_kstat_t, remote_link, 24);
FIELD_AT(link_kstat_t, status, 28);
FIELD_AT(link_kstat_t, further, 32);

RECORD_SIZE(tci_portid_t, 12, 4);
FIELD_AT(tci_portid_t, tci_key, 0);
FIELD_AT(tci_portid_t, portid, 4);
FIELD_AT(tci_portid_t, controller_id, 8);

RECORD_SIZE(route_kstat_t, 260, 4);
FIELD_AT(route_kstat_t, route_state, 0);
FIELD_AT(route_kstat_t, route_info_a, 4);
FIELD_AT(route_kstat_t, ntcis, 8);
FIELD_AT(route_kstat_t, route_info_b, 12);
FIELD_AT(route_kstat_t, route_info_c, 16);
FIELD_AT(route_kstat_t, tci_info_a, 20);
FIELD_AT(route_kstat_t, tci_info_b, 36);
FIELD_AT(route_kstat_t, nlinks, 52);
FIELD_AT(route_kstat_t, link_info_a, 68);
FIELD_AT(route_kstat_t, link_info_b, 132);
FIELD_AT(route_kstat_t, link_info_c, 196);

#endif
