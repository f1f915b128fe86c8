// Helpers the cases share: the controller ids, lists in messages, the symbol case, and the
// check of an array handed over by the statistics library.
#ifndef CONFORMANCE_CHECKS_H
#define CONFORMANCE_CHECKS_H

#include <cstdint>
#include <string>
#include <vector>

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
// The ids whose trsm_get_config answers 0; every tree is released again.
std::vector<int32_t> configured_ids(const Platform &p);

// The TCI identity records, copied; empty when there are none or fetch_rsm_tci_portids is
// not exported.
std::vector<tci_portid_t> tcis_of(const Platform &p);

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
// or less it must still be the NULL the caller handed in.
std::string check_handed_out(const std::string &call, int count, void *array, size_t record_size);

#endif
