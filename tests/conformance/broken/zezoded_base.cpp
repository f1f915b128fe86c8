// A small statistics library that keeps the contract: two TCIs of controller 0, two links
// each, a route toward "node1". Built once as it is and once per fault, each BREAK_* macro
// breaking one point of the contract (see ../CMakeLists.txt). A replacement of
// libzezoded.so as a site would write one against the installed headers.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "zezoded.h"

#define API extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *HOST = "node1";

template <typename T>
int hand_out(int n, T **out, void (*fill)(T *, int))
{
    T *array = static_cast<T *>(malloc(static_cast<size_t>(n) * sizeof(T)));
    for (int i = 0; i < n; i++) {
        memset(&array[i], 0, sizeof(T));
        fill(&array[i], i);
    }
    *out = array;
    return n;
}

void fill_tci(tci_portid_t *t, int i)
{
    *t = tci_portid_t{10 + i, i, 0};
}

void fill_link(link_kstat_t *l, int i)
{
    l->controller_id = 0;
    l->local_link = i;
    l->status = 1;
}

#if defined(BREAK_NOT_HEAP)
link_kstat_t static_links[2];
#endif

} // namespace

API int fetch_rsm_tci_portids(tci_portid_t **tcis)
{
#if defined(BREAK_SHORT_ARRAY)
    hand_out(2, tcis, fill_tci);
    return 3;  // one more than the array holds
#endif
    return hand_out(2, tcis, fill_tci);
}

API int get_tci_links(int tci_key, int controller_id, link_kstat_t **links)
{
    if (controller_id != 0 || (tci_key != 10 && tci_key != 11)) {
        return 0;
    }
#if defined(BREAK_NOT_HEAP)
    *links = static_links;  // not the caller's to free
    return 2;
#endif
#if defined(BREAK_THREADS)
    // Shared scratch without a lock: calls at once see each other's key.
    static int current;
    current = tci_key;
    usleep(2000);  // wide enough that threads started together overlap
    int n = hand_out(2, links, fill_link);
    (*links)[0].remote_link = current;
    return n;
#endif
    return hand_out(2, links, fill_link);
}

API int get_all_route_links(link_kstat_t **links)
{
#if defined(BREAK_THROW)
    throw std::runtime_error("the fabric is gone");  // out of a C function
#endif
#if defined(BREAK_COUNT_WITHOUT_ARRAY)
    (void)links;
    return 3;  // a status count without its array
#endif
    return hand_out(3, links, fill_link);
}

API int get_route(int controller_id, const char *hostname, route_kstat_t *route)
{
    if (controller_id != 0 || strcmp(hostname, HOST) != 0) {
        return -1;
    }
    memset(route, 0, sizeof *route);
    route->route_state = 1;
    route->ntcis = 2;
    route->nlinks[0] = 1;
    route->nlinks[1] = 2;
#if defined(BREAK_ROUTE_BOUNDS)
    route->ntcis = 5;
#endif
#if defined(BREAK_ROUTE_OVERRUN)
    memset(reinterpret_cast<char *>(route) + sizeof *route, 0, 4);  // past the record
#endif
    return 0;
}

#if !defined(BREAK_MISSING_SYMBOL)
API int get_route_links(int controller_id, const char *hostname, link_kstat_t **links)
{
#if defined(BREAK_HANDED_OUT_ON_ZERO)
    hand_out(1, links, fill_link);
    return 0;  // the caller never frees what comes with 0
#endif
    if (controller_id != 0 || strcmp(hostname, HOST) != 0) {
        return 0;
    }
    return hand_out(3, links, fill_link);
}
#endif
