// The fabric file parser on any input: it accepts or refuses (a refusal gives the empty
// fabric), and what it accepts holds together: every index points into the fabric, and
// every route's record counts its vias and hops.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fabric.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::string refusal;
    std::shared_ptr<const zezoded::Fabric> fabric = zezoded::parse_fabric(in, "fuzz", refusal);
    if (fabric == nullptr || (!refusal.empty() && !fabric->tcis.empty())) {
        std::abort();
    }
    // Every index the parser made points into the fabric it made.
    for (const auto &entry : fabric->links_of_tci) {
        for (size_t link : entry.second) {
            if (link >= fabric->links.size() || fabric->links[link].tci_key != entry.first) {
                std::abort();
            }
        }
    }
    // A route's record counts what the statistics library hands out for it: at most 4
    // vias of at most 4 hops, one hop entry for each, each a link of its controller.
    for (const zezoded::Route &route : fabric->routes) {
        const route_kstat_t &r = route.record;
        if (r.ntcis < 0 || r.ntcis > ROUTE_MAX_TCIS) {
            std::abort();
        }
        size_t hops = 0;
        for (int i = 0; i < r.ntcis; i++) {
            if (r.nlinks[i] < 0 || r.nlinks[i] > ROUTE_MAX_LINKS) {
                std::abort();
            }
            hops += static_cast<size_t>(r.nlinks[i]);
        }
        if (hops != route.hops.size()) {
            std::abort();
        }
        for (const zezoded::Hop &hop : route.hops) {
            if (hop.link >= fabric->links.size() ||
                fabric->links[hop.link].record.controller_id != route.controller_id) {
                std::abort();
            }
        }
    }
    return 0;
}
