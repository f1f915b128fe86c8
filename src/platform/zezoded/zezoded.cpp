// Stand-in of the statistics library: answers from the simulated fabric of the fabric
// description file, read again whenever it changed. Every array handed out comes from malloc,
// so the caller may realloc it and releases it with free.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fabric.h"
#include "zezoded.h"

#define ZEZODED_API extern "C" __attribute__((visibility("default")))

namespace {

using zezoded::Fabric;

// Copies the records into a new heap array; hands out nothing for none.
template <typename T>
int hand_out(const std::vector<T> &records, T **out)
{
    if (records.empty()) {
        return 0;
    }
    void *array = std::malloc(records.size() * sizeof(T));
    if (array == nullptr) {
        return 0;
    }
    std::memcpy(array, records.data(), records.size() * sizeof(T));
    *out = static_cast<T *>(array);
    return static_cast<int>(records.size());
}

const zezoded::Route *find_route(const Fabric &fabric, int controller_id, const char *hostname)
{
    auto it = fabric.route_index.find({controller_id, hostname});
    return it == fabric.route_index.end() ? nullptr : &fabric.routes[it->second];
}

// Nothing thrown inside (an allocation refused) leaves the library: the answer is empty.
template <typename Fn>
int guarded(int empty, Fn fn)
{
    try {
        return fn();
    } catch (...) {
        return empty;
    }
}

} // namespace

ZEZODED_API int fetch_rsm_tci_portids(tci_portid_t **tcis)
{
    return guarded(0, [&] {
        auto fabric = zezoded::load_fabric();
        std::vector<tci_portid_t> records;
        for (const zezoded::Tci &t : fabric->tcis) {
            records.push_back(t.identity);
        }
        return hand_out(records, tcis);
    });
}

ZEZODED_API int get_tci_links(int tci_key, int controller_id, link_kstat_t **links)
{
    return guarded(0, [&] {
        auto fabric = zezoded::load_fabric();
        std::vector<link_kstat_t> records;
        auto of_tci = fabric->links_of_tci.find(tci_key);
        if (of_tci != fabric->links_of_tci.end()) {
            for (size_t i : of_tci->second) {
                const zezoded::Link &l = fabric->links[i];
                if (l.record.controller_id == controller_id) {
                    records.push_back(l.record);
                }
            }
        }
        return hand_out(records, links);
    });
}

// Every link that some route runs over, once, in the order of first use.
ZEZODED_API int get_all_route_links(link_kstat_t **links)
{
    return guarded(0, [&] {
        auto fabric = zezoded::load_fabric();
        std::vector<bool> used(fabric->links.size(), false);
        std::vector<link_kstat_t> records;
        for (const zezoded::Route &r : fabric->routes) {
            for (const zezoded::Hop &h : r.hops) {
                if (!used[h.link]) {
                    used[h.link] = true;
                    records.push_back(fabric->links[h.link].record);
                }
            }
        }
        return hand_out(records, links);
    });
}

// A host the fabric file does not name under the controller is a failure (-1); one it
// declares absent is a filled record with route_state -1.
ZEZODED_API int get_route(int controller_id, const char *hostname, route_kstat_t *route)
{
    return guarded(-1, [&] {
        auto fabric = zezoded::load_fabric();
        const zezoded::Route *r = find_route(*fabric, controller_id, hostname);
        if (r == nullptr) {
            return -1;
        }
        *route = r->record;
        return 0;
    });
}

ZEZODED_API int get_route_links(int controller_id, const char *hostname, link_kstat_t **links)
{
    return guarded(0, [&] {
        auto fabric = zezoded::load_fabric();
        const zezoded::Route *r = find_route(*fabric, controller_id, hostname);
        std::vector<link_kstat_t> records;
        if (r != nullptr) {
            for (const zezoded::Hop &h : r->hops) {
                records.push_back(fabric->links[h.link].record);
            }
        }
        return hand_out(records, links);
    });
}
