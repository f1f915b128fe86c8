// Helpers the cases share: the controller ids, lists in messages, the symbol case, and the
// check of an array handed over by the statistics library.
#ifndef CONFORMANCE_CHECKS_H
#define CONFORMANCE_CHECKS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alloc_track.h"
#include "cases.h"

// The most controllers the caller is asked to probe, one trsm_get_config each.
constexpr int32_t MAX_CONTROLLERS = 65536;
// What trsm_get_config answers for an id without a configuration.
constexpr int32_t NO_CONFIGURATION = -1;

// Whether the three calls that read the configurations are exported, and what a case
// that reads them says when they are not.
bool reads_configurations(const Platform &p);
constexpr const char *READ_CALLS_MISSING =
    "trsm_get_num_controllers, trsm_get_config or trsm_free_config is not exported";

// trsm_get_num_controllers bounded to 0 to MAX_CONTROLLERS.
int32_t controller_count(const Platform &p);
// What a check found wrong, and the section of the contract it breaks; "" when nothing. A
// fault alone converts to it (its section then given by whoever takes it).
struct Finding {
    std::string fault;
    std::string section;
    Finding() = default;
    Finding(std::string f, std::string s = {}) : fault(std::move(f)), section(std::move(s)) {}
};

// What one trsm_get_config(id) answered, and what was wrong with its tree.
struct TreeRead {
    int32_t rc = 0;
    int err = 0;        // errno after the call
    bool tree = false;  // a tree was handed out
    Finding finding;
};

// One trsm_get_config(id) under the heap accounting, its tree walked (walk_tree, every
// block a live heap block of the call's: SECTION_TRSMCONF) and its host names checked
// (tree_texts: SECTION_TEXTS), the fault named after which. A tree that could be walked is
// released with trsm_free_config; a broken one is not handed back, as its release might
// fault on what was seen. The step names each call.
TreeRead read_tree(const Platform &p, int32_t id, const std::string &which);

// The ids whose trsm_get_config answers 0, each tree read as read_tree reads it: a fault may
// show in the first call alone. first gets the first fault of those calls.
std::vector<int32_t> configured_ids(const Platform &p, Finding *first = nullptr);

// The TCI identity records, copied; empty when there are none or fetch_rsm_tci_portids is
// not exported. The array is checked as the array case checks it: fault gets what was wrong.
std::vector<tci_portid_t> tcis_of(const Platform &p, std::string *fault = nullptr);

std::string id_list(const std::vector<int32_t> &ids);

// The UNTESTED of a case that found no configuration stored, so that no what ("tree",
// "text") was handed out, and what would exercise it: with --write, the scratch
// configuration the kit should have written.
Outcome nothing_stored(const Settings &settings, const char *what);
// At most limit names, then how many more.
std::string join(const std::vector<std::string> &names, size_t limit);

// PASS when the library exports every required function, else FAIL listing the missing.
Outcome symbols_outcome(const Library &lib);

// The check of an array that a statistics call handed over: count records of record_size
// bytes at array, which the accounting saw allocated. "" or the fault, named after call.
// On 1 or more the array is grown by one record with realloc and released with free; on 0
// or less it must still be the NULL the caller handed in. A block that is not the heap's is
// left alone. records, when given, gets the bytes of the records as read: those within the
// block of a short one.
std::string check_handed_out(const std::string &call, int count, void *array, size_t record_size,
                             std::string *records = nullptr);

// One list call (call(T **) answering a count) under the heap accounting, its array checked
// with check_handed_out; records gets what could be read of it, count the answer.
template <typename T, typename Call>
std::string checked_list(const std::string &name, Call call, std::vector<T> *records = nullptr, int *count = nullptr)
{
    T *array = nullptr;
    alloc_track::start();
    int n = call(&array);
    alloc_track::stop();
    if (count != nullptr) {
        *count = n;
    }
    std::string bytes;
    std::string fault = check_handed_out(name, n, array, sizeof(T), records != nullptr ? &bytes : nullptr);
    if (records != nullptr) {
        records->resize(bytes.size() / sizeof(T));
        if (!records->empty()) {
            std::memcpy(static_cast<void *>(records->data()), bytes.data(), records->size() * sizeof(T));
        }
    }
    return fault;
}

// A route record with a record's room on both sides, as the library gives it, filled with
// GUARD, to see a write outside it.
struct GuardedRoute {
    unsigned char before[sizeof(route_kstat_t)];
    route_kstat_t route;
    unsigned char guard[sizeof(route_kstat_t)];
};
constexpr unsigned char GUARD = 0xa5;

// get_route(controller, host) into a GuardedRoute: "" or the fault (a write outside the
// record or into the host name; on 0 with a route, ntcis or an nlinks outside 0 to 4). rc and route get the answer.
std::string checked_route(const Platform &p, int controller, const std::string &host, int &rc, route_kstat_t &route);

#endif
