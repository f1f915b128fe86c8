// Interface of the statistics library (libzezoded). Every array it hands over comes from
// the standard heap and belongs to the caller, who may realloc it and releases it with free.
#ifndef DIVIZIRA_ZEZODED_H
#define DIVIZIRA_ZEZODED_H

#include "kstat_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Number of TCI identity records; on 1 or more *tcis holds that many.
int fetch_rsm_tci_portids(tci_portid_t **tcis);
// Number of link records of one TCI; on 1 or more *links holds that many.
int get_tci_links(int tci_key, int controller_id, link_kstat_t **links);
// Number of link records of every route; on 1 or more *links holds that many.
int get_all_route_links(link_kstat_t **links);
// 0: *route is filled (route_state ROUTE_STATE_NONE when there is no route); other: failure.
int get_route(int controller_id, const char *hostname, route_kstat_t *route);
// Number of link records of the route toward the host; on 1 or more *links holds that many.
int get_route_links(int controller_id, const char *hostname, link_kstat_t **links);

#ifdef __cplusplus
}
#endif

#endif
