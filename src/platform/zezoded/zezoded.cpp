// Placeholder of the statistics library: an empty fabric.
#include "zezoded.h"

int fetch_rsm_tci_portids(tci_portid_t **) { return 0; }
int get_tci_links(int, int, link_kstat_t **) { return 0; }
int get_all_route_links(link_kstat_t **) { return 0; }
int get_route(int, const char *, route_kstat_t *) { return -1; }
int get_route_links(int, const char *, link_kstat_t **) { return 0; }
