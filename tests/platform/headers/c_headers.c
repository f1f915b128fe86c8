/* The interfaces of the two platform libraries as a C11 program sees them: the headers
 * compile as strict C11 (their layout checks included), the constants serve as array
 * bounds, and the operations link by their C names against the stand-ins. */
#include "trsmconf.h"
#include "zezoded.h"

#include <stdio.h>
#include <stdlib.h>

static int failures = 0;

static void check(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "c_headers: %s\n", what);
        failures++;
    }
}

int main(void)
{
    /* Bounds from the headers, as a C caller declares its own tables. */
    uint8_t tnodes[NTNODES];
    int32_t links[ROUTE_MAX_TCIS][ROUTE_MAX_LINKS];
    check(sizeof tnodes == 16 && sizeof links == 64, "constants as array bounds");

    /* Both ids of a preferred route share one slot. */
    preferred_route_config_t route = {0};
    route.route_type = ROUTE_BY_TCI;
    route.tci_id = 7;
    check(route.stripe_group_id == 7, "anonymous union of preferred_route_config_t");

    check(trsm_get_num_controllers() > 0, "trsm_get_num_controllers");

    tci_portid_t *tcis = NULL;
    int n = fetch_rsm_tci_portids(&tcis);
    check(n > 0 && tcis != NULL, "fetch_rsm_tci_portids on the sample fabric");
    free(tcis);

    route_kstat_t absent;
    check(get_route(0, "node3", &absent) == 0 && absent.route_state == ROUTE_STATE_NONE,
          "get_route toward a host without a route");

    return failures == 0 ? 0 : 1;
}
