// The simulated fabric of the stand-in statistics library, read from a fabric description
// file (format: see fabric.cpp and the README).
#ifndef ZEZODED_FABRIC_H
#define ZEZODED_FABRIC_H

#include <string>
#include <vector>

#include "kstat_records.h"

namespace zezoded {

struct Tci {
    tci_portid_t identity;
};

struct Link {
    int32_t tci_key;
    link_kstat_t record;
};

struct Hop {
    size_t link;  // index into Fabric::links
};

struct Route {
    int32_t controller_id;
    std::string host;
    route_kstat_t record;    // header and tables, filled as the file is read
    std::vector<Hop> hops;   // the route's links, entry by entry
};

struct Fabric {
    std::vector<Tci> tcis;
    std::vector<Link> links;
    std::vector<Route> routes;
};

// The path of the fabric file: $ZEZODED_FABRIC, or DEFAULT_FABRIC_PATH when unset or empty.
constexpr const char *DEFAULT_FABRIC_PATH = "/etc/zezoded/fabric.conf";
std::string fabric_path();

// Reads the fabric file anew. No file is an empty fabric. A file that cannot be read or
// does not parse gives an empty fabric too, after one message on standard error naming
// the file (and the line).
Fabric load_fabric();

} // namespace zezoded

#endif
