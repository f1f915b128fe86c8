#include "checks.h"

#include <cstdlib>
#include <cstring>

#include "alloc_track.h"

bool reads_configurations(const Platform &p)
{
    return p.trsm_get_num_controllers != nullptr && p.trsm_get_config != nullptr && p.trsm_free_config != nullptr;
}

int32_t controller_count(const Platform &p)
{
    int32_t n = p.trsm_get_num_controllers();
    return n < 0 ? 0 : (n > MAX_CONTROLLERS ? MAX_CONTROLLERS : n);
}

std::vector<int32_t> configured_ids(const Platform &p)
{
    std::vector<int32_t> ids;
    int32_t n = controller_count(p);
    for (int32_t id = 0; id < n; id++) {
        controller_config_t *root = nullptr;
        if (p.trsm_get_config(id, &root) == 0 && root != nullptr) {
            ids.push_back(id);
        }
        if (root != nullptr) {
            p.trsm_free_config(root);
        }
    }
    return ids;
}

std::vector<tci_portid_t> tcis_of(const Platform &p)
{
    std::vector<tci_portid_t> out;
    if (p.fetch_rsm_tci_portids == nullptr) {
        return out;
    }
    tci_portid_t *array = nullptr;
    int n = p.fetch_rsm_tci_portids(&array);
    if (n > 0 && array != nullptr) {
        out.assign(array, array + n);
        std::free(array);
    }
    return out;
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

std::string check_handed_out(const std::string &call, int count, void *array, size_t record_size)
{
    bool heap_known = alloc_track::available() && !alloc_track::overflowed();
    if (count <= 0) {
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
    size_t need = static_cast<size_t>(count) * record_size;
    if (heap_known) {
        size_t have = 0;
        if (!alloc_track::is_heap_block(array, &have)) {
            return call + " handed over an array that is not a block of the standard heap "
                          "(the caller releases it with free and grows it with realloc)";
        }
        if (alloc_track::made_by_new(array)) {
            return call + " handed over an array of C++ new (the caller releases it with free and grows it with "
                          "realloc)";
        }
        if (have < need) {
            return call + " answered " + std::to_string(count) + " records (" + std::to_string(need) +
                   " bytes) in a block of " + std::to_string(have) + " bytes";
        }
    }
    std::string copy(static_cast<const char *>(array), need);
    void *grown = std::realloc(array, need + record_size);
    if (grown == nullptr) {
        std::free(array);
        return call + ": realloc of the array by one record failed";
    }
    bool kept = std::memcmp(grown, copy.data(), need) == 0;
    std::free(grown);
    if (!kept) {
        return call + ": the records changed when realloc grew the array";
    }
    return {};
}

Outcome nothing_stored(const Settings &settings, const char *what)
{
    return untested(std::string("no controller holds a configuration, so no ") + what + " was handed out: " +
                    (settings.write ? "with --write the kit's scratch configuration was to be there (run.scratch.write "
                                      "failed, or the library did not keep what it wrote)"
                                    : "a stored configuration, or --write --scratch-id N (which writes one before the "
                                      "cases), exercises it"));
}
