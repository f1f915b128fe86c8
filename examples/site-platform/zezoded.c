// An empty fabric: no TCI, no link, no route toward any host.
#include <string.h>

#include <platform_symbols.h>
#include <zezoded.h>

// A count of 0 hands nothing over and leaves *out as it was.
int fetch_rsm_tci_portids(tci_portid_t **tcis)
{
    (void)tcis;
    return 0;
}

int get_tci_links(int tci_key, int controller_id, link_kstat_t **links)
{
    (void)tci_key;
    (void)controller_id;
    (void)links;
    return 0;
}

int get_all_route_links(link_kstat_t **links)
{
    (void)links;
    return 0;
}

// Answered, with no route: the record is filled and says so.
int get_route(int controller_id, const char *hostname, route_kstat_t *route)
{
    (void)controller_id;
    (void)hostname;
    memset(route, 0, sizeof *route);
    route->route_state = ROUTE_STATE_NONE;
    return 0;
}

int get_route_links(int controller_id, const char *hostname, link_kstat_t **links)
{
    (void)controller_id;
    (void)hostname;
    (void)links;
    return 0;
}

// Every function the library must export, named once more: a misspelt or missing
// definition above fails the build.
#define REQUIRED(name) (void (*)(void)) name,
__attribute__((used)) static void (*const required[])(void) = {DIVIZIRA_ZEZODED_SYMBOLS(REQUIRED)};
