// The fabric file parser on any input: it accepts or refuses, and a refusal names a line.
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
    for (const zezoded::Route &route : fabric->routes) {
        for (const zezoded::Hop &hop : route.hops) {
            if (hop.link >= fabric->links.size()) {
                std::abort();
            }
        }
    }
    return 0;
}
