/*
 * Calls the library through the pointers in Platform and turns what comes back into fault texts,
 * where an empty text means nothing was wrong. configured_ids asks controller_count for the bound
 * and hands each id to read_tree, which calls, walks, checks and releases one tree. tcis_of goes
 * through checked_list, which records the call's allocations and passes the array to
 * check_handed_out, the one place that grows and frees it. Apart from fetch_rsm_tci_portids, the
 * pointers are called without a null test, so a case must first ask reads_configurations, or test
 * get_route itself.
 */
#include "checks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alloc_track.h"
#include "runner.h"
#include "tree.h"

bool reads_configurations(const Platform &p)
{
    return p.trsm_get_num_controllers != nullptr && p.trsm_get_config != nullptr && p.trsm_free_config != nullptr;
}

int32_t controller_count(const Platform &p)
{
    int32_t n = p.trsm_get_num_controllers();
    // A negative answer counts as no controllers and a huge one is cut, so that -1 gives 0 and
    // 70000 gives 65536, and the loop in configured_ids stays bounded.
    return n < 0 ? 0 : (n > MAX_CONTROLLERS ? MAX_CONTROLLERS : n);
}

TreeRead read_tree(const Platform &p, int32_t id, const std::string &which)
{
    TreeRead out;
    step("trsm_get_config(" + std::to_string(id) + ")");
    controller_config_t *root = nullptr;
    {
        alloc_track::Recording recording;  // also stopped when the call throws
        // A successful call need not touch errno, so an older value would otherwise be reported as
        // this call's.
        errno = 0;
        out.rc = p.trsm_get_config(id, &root);
        // Read inside the block, before the end of the recording can run code that changes errno.
        out.err = errno;
    }
    out.tree = root != nullptr;
    // No tree is not a fault here: rc and err go back with an empty finding, and the caller judges
    // whether they fit together.
    if (root == nullptr) {
        return out;
    }
    std::vector<TreeBlock> blocks;
    bool heap_known = alloc_track::available() && !alloc_track::overflowed();
    if (std::string fault = walk_tree(root, heap_known, blocks); !fault.empty()) {
        out.finding = {which + ": " + fault, SECTION_TRSMCONF};
        return out;
    }
    // Unlike a fault of the walk, a bad text does not return early: the tree's structure has
    // passed, so it is still released below.
    if (std::string fault = tree_texts(root); !fault.empty()) {
        out.finding = {which + ": " + fault, SECTION_TEXTS};
    }
    step("trsm_free_config on the tree of controller " + std::to_string(id));
    p.trsm_free_config(root);
    return out;
}

std::vector<int32_t> configured_ids(const Platform &p, Finding *first)
{
    std::vector<int32_t> ids;
    int32_t n = controller_count(p);
    for (int32_t id = 0; id < n; id++) {
        std::string call = "trsm_get_config(" + std::to_string(id) + ")";
        TreeRead r = read_tree(p, id, "the tree of controller " + std::to_string(id) + " that the case's first " +
                                          call + " handed out");
        // An id answered with 0 but without a tree is left out, as there is no configuration to
        // work with.
        if (r.rc == 0 && r.tree) {
            ids.push_back(id);
        }
        // Only the first fault is kept, but the loop goes on, since the caller needs the full list
        // of ids.
        if (first != nullptr && first->fault.empty()) {
            *first = r.finding;
        }
    }
    return ids;
}

std::vector<tci_portid_t> tcis_of(const Platform &p, std::string *fault)
{
    std::vector<tci_portid_t> out;
    // This return leaves fault as the caller set it; only a call that was made overwrites it.
    if (p.fetch_rsm_tci_portids == nullptr) {
        return out;
    }
    std::string found = checked_list<tci_portid_t>("the case's first fetch_rsm_tci_portids",
                                                   [&p](tci_portid_t **a) { return p.fetch_rsm_tci_portids(a); }, &out);
    if (fault != nullptr) {
        *fault = found;
    }
    return out;
}

std::string checked_route(const Platform &p, int controller, const std::string &host, int &rc, route_kstat_t &route)
{
    std::string name = "get_route(" + std::to_string(controller) + ", \"" + host + "\")";
    GuardedRoute g;
    // The fill covers the route record too, so a field the library leaves unset holds 0xa5 bytes
    // and does not pass for a zero.
    std::memset(&g, GUARD, sizeof g);
    std::string handed = host;  // a copy, to see a write into what is const to the library
    rc = p.get_route(controller, handed.c_str(), &g.route);
    // Copied out before the checks, so the caller has the record even when a fault is returned.
    route = g.route;
    if (handed != host) {
        return name + " wrote into the host name it was handed (a const char *)";
    }
    auto touched = [](const unsigned char *b) {
        return std::any_of(b, b + sizeof g.guard, [](unsigned char c) { return c != GUARD; });
    };
    if (touched(g.before) || touched(g.guard)) {
        return name + " wrote " + (touched(g.before) ? "before" : "past") + " the " + std::to_string(sizeof g.route) +
               "-byte route record";
    }
    // Without a route the counts mean nothing, so they are not judged.
    if (rc != 0 || route.route_state == ROUTE_STATE_NONE) {
        return {};
    }
    // Must come before the loop, which uses ntcis as the bound of its index into nlinks.
    if (route.ntcis < 0 || route.ntcis > ROUTE_MAX_TCIS) {
        return name + " answered 0 with ntcis " + std::to_string(route.ntcis) + ", outside 0 to " +
               std::to_string(ROUTE_MAX_TCIS);
    }
    for (int i = 0; i < route.ntcis; i++) {
        if (route.nlinks[i] < 0 || route.nlinks[i] > ROUTE_MAX_LINKS) {
            return name + " answered 0 with nlinks[" + std::to_string(i) + "] " + std::to_string(route.nlinks[i]) +
                   ", outside 0 to " + std::to_string(ROUTE_MAX_LINKS);
        }
    }
    return {};
}

std::string id_list(const std::vector<int32_t> &ids)
{
    std::vector<std::string> names;
    for (int32_t id : ids) {
        names.push_back(std::to_string(id));
    }
    return join(names, 16);
}

std::string join(const std::vector<std::string> &names, size_t limit)
{
    std::string out;
    // With the names a, b, c and limit 2 the result is "a, b and 1 more".
    for (size_t i = 0; i < names.size() && i < limit; i++) {
        out += (i ? ", " : "") + names[i];
    }
    if (names.size() > limit) {
        out += " and " + std::to_string(names.size() - limit) + " more";
    }
    return out;
}

Outcome symbols_outcome(const Library &lib)
{
    if (!lib.missing.empty()) {
        return fail(lib.path + " does not export " + join(lib.missing, 64) +
                    " (a library lacking a required function keeps libdivizira.so from loading)",
                SECTION_RULES);
    }
    return pass(lib.path + " exports every required function");
}

std::string check_handed_out(const std::string &call, int count, void *array, size_t record_size, std::string *records)
{
    // When the accounting is absent or has overflowed, a block it does not know proves nothing, so
    // the checks that ask it are skipped.
    bool heap_known = alloc_track::available() && !alloc_track::overflowed();
    if (count <= 0) {
        // Tested ahead of the plain non-NULL case because only a block known to be live can be
        // freed here; any other pointer is reported and left alone.
        if (array != nullptr && heap_known && alloc_track::is_live(array)) {
            std::free(array);
            return call + " answered " + std::to_string(count) +
                   " and handed over a heap block (on 0 or less nothing is handed over: the caller never frees it)";
        }
        // The kit hands in NULL.
        if (array != nullptr) {
            return call + " answered " + std::to_string(count) +
                   " and changed *out from NULL (on 0 or less *out is left as it was)";
        }
        return {};
    }
    if (array == nullptr) {
        return call + " answered " + std::to_string(count) + " and left the array NULL (a count has its array)";
    }
    // count is at least 1 here, so the cast cannot wrap a negative number into a huge size.
    size_t need = static_cast<size_t>(count) * record_size;
    if (heap_known) {
        size_t have = 0;
        if (!alloc_track::is_heap_block(array, &have)) {
            // The records are read as the call says they are, but the block is not the
            // caller's to free or grow.
            if (records != nullptr) {
                records->assign(static_cast<const char *>(array), need);
            }
            return call + " handed over an array that is not a block of the standard heap "
                          "(the caller releases it with free and grows it with realloc)";
        }
        if (records != nullptr) {
            // Filled before the remaining checks so that the caller gets records even with a
            // fault. For 3 records of 40 bytes in a block of 100, need is 120 and 100 bytes are
            // copied, of which checked_list keeps 2 whole records.
            records->assign(static_cast<const char *>(array), std::min(need, have));
        }
        // Returns without freeing, since free on memory from operator new is undefined.
        if (alloc_track::made_by_new(array)) {
            return call + " handed over an array of C++ new (the caller releases it with free and grows it with "
                          "realloc)";
        }
        // Has to precede the copy below, which reads need bytes and would run past a short block.
        if (have < need) {
            return call + " answered " + std::to_string(count) + " records (" + std::to_string(need) +
                   " bytes) in a block of " + std::to_string(have) + " bytes";
        }
    }
    // Taken before realloc, which may move the block and make array invalid; the copy is what the
    // grown block is compared with.
    std::string copy(static_cast<const char *>(array), need);
    if (records != nullptr) {
        *records = copy;
    }
    void *grown = std::realloc(array, need + record_size);
    if (grown == nullptr) {
        // A failed realloc leaves the old block allocated, so it is still ours to free.
        std::free(array);
        return call + ": realloc of the array by one record failed";
    }
    // Only the first need bytes are compared, as the added record is uninitialised.
    bool kept = std::memcmp(grown, copy.data(), need) == 0;
    std::free(grown);
    if (!kept) {
        return call + ": the records changed when realloc grew the array";
    }
    return {};
}

Outcome nothing_stored(const Settings &settings, const char *what)
{
    // what is appended to a std::string, so it must not be null.
    return untested(std::string("no controller holds a configuration, so no ") + what + " was handed out: " +
                    (settings.write ? "with --write the kit's scratch configuration was to be there (run.scratch.write "
                                      "failed, or the library did not keep what it wrote)"
                                    : "a stored configuration, or --write --scratch-id N (which writes one before the "
                                      "cases), exercises it"));
}
