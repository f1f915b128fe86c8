// The simulated fabric of the stand-in statistics library, read from a fabric description
// file (format: see fabric.cpp and docs/fabric-format.md).
#ifndef ZEZODED_FABRIC_H
#define ZEZODED_FABRIC_H

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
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
    // Indexes, so that each answer costs what it hands out, not the size of the fabric.
    std::unordered_map<int32_t, std::vector<size_t>> links_of_tci;  // TCI key -> indexes into links
    std::map<std::pair<int32_t, std::string>, size_t> route_index;  // (controller, host) -> into routes
};

// The largest fabric file read: 100,000 links take about 10 MB.
constexpr size_t MAX_FABRIC_FILE_BYTES = size_t{64} << 20;

// The path of the fabric file: $ZEZODED_FABRIC, or DEFAULT_FABRIC_PATH when unset or empty.
constexpr const char *DEFAULT_FABRIC_PATH = "/etc/zezoded/fabric.conf";
std::string fabric_path();

// Parses a fabric description read from in. A text that does not parse gives an empty
// fabric and sets refusal to the message naming path and the line ("zezoded: PATH:N: why").
std::shared_ptr<const Fabric> parse_fabric(std::istream &in, const std::string &path, std::string &refusal);

// The fabric of the file as it is now. The file is parsed again whenever it changed (its
// inode, size or time stamps), so it can be rewritten while a program runs; otherwise the
// last reading serves. No file is an empty fabric. A file that cannot be read, is no
// regular file, is larger than MAX_FABRIC_FILE_BYTES or does not parse gives an empty
// fabric too, after one message on standard error naming the file (and the line), at
// every call. The file is never waited on, and parsed outside any lock.
std::shared_ptr<const Fabric> load_fabric();

} // namespace zezoded

#endif
