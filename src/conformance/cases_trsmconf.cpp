// Cases of the configuration library: its symbols, the controller count, trsm_get_config's
// answers and trees, and trsm_free_config's release of trees it handed out and of trees
// the caller built.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "alloc_track.h"
#include "cases.h"
#include "checks.h"
#include "runner.h"
#include "tree.h"

namespace {

// More blocks than any tree of the kit's has.
constexpr size_t TREE_BLOCKS_MAX = 64;
// Each tree handed out is read and released this many times under one recording.
constexpr int FREE_ROUNDS = 5;

Outcome num_controllers(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (p.trsm_get_num_controllers == nullptr) {
        return unresolved("trsm_get_num_controllers is not exported");
    }
    int32_t first = p.trsm_get_num_controllers();
    int32_t second = p.trsm_get_num_controllers();
    if (first != second) {
        return fail("answered " + std::to_string(first) + ", then " + std::to_string(second) +
                    " (the number of controllers does not change between two calls)",
                    "trsm_get_num_controllers");
    }
    if (first > MAX_CONTROLLERS) {
        return fail("answered " + std::to_string(first) + ", more than " + std::to_string(MAX_CONTROLLERS) +
                    " (the caller probes every id from 0 to n-1, one call each)",
                    "trsm_get_num_controllers");
    }
    if (first <= 0) {
        return pass("answered " + std::to_string(first) + ": no controllers");
    }
    return pass("answered " + std::to_string(first) + ": ids 0 to " + std::to_string(first - 1));
}

Outcome get_config_results(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (!reads_configurations(p)) {
        return unresolved(READ_CALLS_MISSING);
    }
    int32_t n = controller_count(p);
    if (n == 0) {
        return untested("trsm_get_num_controllers answered " + std::to_string(p.trsm_get_num_controllers()) +
                        ": no id to probe (a library with controllers exercises it)");
    }
    std::vector<int32_t> with, failed;
    std::string handed_on_failure;
    for (int32_t id = 0; id < n; id++) {
        std::string call = "trsm_get_config(" + std::to_string(id) + ")";
        // The tree is checked only so that a broken one is not handed back; the tree cases judge it.
        TreeRead r = read_tree(p, id, call);
        if (r.rc == 0 && !r.tree) {
            return fail(call + " answered 0 and left the tree pointer NULL (0 hands out a tree)", "trsm_get_config");
        }
        if (r.rc == NO_CONFIGURATION && r.tree) {
            return fail(call + " answered -1 (no configuration) and handed out a tree (-1 hands out none)",
                        "trsm_get_config");
        }
        if (r.rc != 0 && r.rc != NO_CONFIGURATION && r.err == 0) {
            return fail(call + " answered " + std::to_string(r.rc) +
                        " and left errno 0 (a failure other than -1 sets errno)",
                        "trsm_get_config");
        }
        if (r.rc == 0) {
            with.push_back(id);
        } else if (r.rc != NO_CONFIGURATION) {
            failed.push_back(id);
            if (r.tree && handed_on_failure.empty()) {
                handed_on_failure = call + " answered " + std::to_string(r.rc) + " and handed out a tree";
            }
        }
    }
    return pass(std::to_string(n) + " ids probed: " + std::to_string(with.size()) +
                " with a configuration" + (with.empty() ? "" : " (" + id_list(with) + ")") + ", " +
                std::to_string(failed.size()) + " failed with errno set" +
                (failed.empty() ? "" : " (" + id_list(failed) + ")") +
                (handed_on_failure.empty()
                     ? ""
                     : "; note: " + handed_on_failure +
                           " (nothing should be handed over on a failure: getConfigData() does not release it)"));
}

Outcome tree_consistent(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (!reads_configurations(p)) {
        return unresolved(READ_CALLS_MISSING);
    }
    Finding first;
    std::vector<int32_t> ids = configured_ids(p, &first);
    if (first.section == SECTION_TRSMCONF) {
        return fail(first.fault, SECTION_TRSMCONF);
    }
    if (ids.empty()) {
        return nothing_stored(ctx.settings, "tree");
    }
    for (int32_t id : ids) {
        TreeRead r = read_tree(p, id, "the tree of controller " + std::to_string(id));
        if (r.rc == 0 && !r.tree) {
            return fail("trsm_get_config(" + std::to_string(id) + ") answered 0 and left the tree pointer NULL the "
                            "second time (0 hands out a tree)",
                        "trsm_get_config");
        }
        if (r.rc != 0 || !r.tree) {
            return unresolved("trsm_get_config(" + std::to_string(id) + ") answered " + std::to_string(r.rc) +
                              " the second time, after 0 the first");
        }
        if (r.finding.section == SECTION_TRSMCONF) {
            return fail(r.finding.fault, SECTION_TRSMCONF);
        }
    }
    return pass(std::to_string(ids.size()) + " trees checked (" + id_list(ids) + ")" +
                (alloc_track::available() ? "" : "; their blocks were not checked against the heap (no accounting)"));
}

// How long trsm_free_config's blocks may take to go: a library may hand a tree to a thread
// of its own that releases it a moment later.
constexpr double RELEASE_SECONDS = 1.0;

// Blocks handed to trsm_free_config, each with the allocation that made it, taken before the
// call: after it, an address live again may be a new block (of the kit, or of a thread of the
// library) that the allocator gave the same address.
struct Released {
    std::vector<const void *> blocks;
    std::vector<uint64_t> serials;
    void add(const void *block)
    {
        blocks.push_back(block);
        serials.push_back(alloc_track::block_serial(block));
    }
    // The indexes of the blocks still live (made by the call or before it), once those a
    // thread of the library releases within RELEASE_SECONDS have gone.
    std::vector<size_t> left() const
    {
        std::vector<size_t> out;
        for (double deadline = monotonic_seconds() + RELEASE_SECONDS;; usleep(20 * 1000)) {
            out.clear();
            for (size_t i = 0; i < blocks.size(); i++) {
                if (serials[i] != 0 && alloc_track::block_serial(blocks[i]) == serials[i]) {
                    out.push_back(i);
                }
            }
            if (out.empty() || monotonic_seconds() >= deadline) {
                return out;
            }
        }
    }
};

long other_blocks()
{
    return static_cast<long>(alloc_track::live_count()) - static_cast<long>(alloc_track::released_before_record());
}

Outcome free_handed_out(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (!reads_configurations(p)) {
        return unresolved(READ_CALLS_MISSING);
    }
    if (!alloc_track::available()) {
        return unsupported("the allocation accounting is compiled out of this build of the kit");
    }
    std::vector<int32_t> ids = configured_ids(p);  // also the warm-up of any cache the library keeps
    if (ids.empty()) {
        return nothing_stored(ctx.settings, "tree");
    }
    for (int32_t id : ids) {
        std::string which = "the tree of controller " + std::to_string(id);
        // Blocks besides the tree, recorded over every round, less those the rounds released
        // of what the library held before them: a cache the library keeps (or replaces, or a
        // bounded history of its calls) stays at one count; a block kept per call grows.
        long others[FREE_ROUNDS];
        size_t other_bytes = 0;
        for (int round = 0; round < FREE_ROUNDS; round++) {
            step(which + ", round " + std::to_string(round + 1) + " of " + std::to_string(FREE_ROUNDS));
            controller_config_t *root = nullptr;
            round == 0 ? alloc_track::start() : alloc_track::resume();
            int32_t rc = p.trsm_get_config(id, &root);
            alloc_track::stop();
            std::vector<TreeBlock> blocks;
            if (rc == 0 && root == nullptr) {
                return fail("trsm_get_config(" + std::to_string(id) + ") answered 0 and left the tree pointer NULL "
                                "in round " + std::to_string(round + 1) + " (0 hands out a tree)",
                            "trsm_get_config");
            }
            if (rc != 0 || root == nullptr) {
                return unresolved("trsm_get_config(" + std::to_string(id) + ") answered " + std::to_string(rc) +
                                  " in round " + std::to_string(round + 1) + ", after 0 before");
            }
            // Not handed back: its release might fault on what was seen.
            if (std::string fault = walk_tree(root, alloc_track::heap_known(), blocks); !fault.empty()) {
                return fail(which + ", round " + std::to_string(round + 1) + " of " + std::to_string(FREE_ROUNDS) +
                                ": " + fault,
                            SECTION_TRSMCONF);
            }
            Released released;
            for (const TreeBlock &b : blocks) {
                released.add(b.address);
            }
            step("trsm_free_config on " + which + ", round " + std::to_string(round + 1));
            alloc_track::resume();
            rc = p.trsm_free_config(root);
            alloc_track::stop();
            if (alloc_track::overflowed()) {
                return unresolved("more blocks were live at once than the accounting holds");
            }
            std::vector<std::string> left;
            for (size_t i : released.left()) {
                left.push_back(blocks[i].name);
            }
            if (!left.empty()) {
                return fail("trsm_free_config on " + which + " left " + std::to_string(left.size()) + " of its " +
                                std::to_string(blocks.size()) + " blocks behind: " + join(left, 8) +
                                " (it releases the root and every record below it)",
                            "trsm_free_config");
            }
            if (rc != 0) {
                return fail("trsm_free_config on " + which + " answered " + std::to_string(rc) + " (0: done)",
                            "trsm_free_config");
            }
            others[round] = other_blocks();
            other_bytes = alloc_track::live_bytes();
        }
        // A block a helper thread of the library frees a moment later is no leak.
        for (double deadline = monotonic_seconds() + 1.0;
             others[FREE_ROUNDS - 1] > others[0] && monotonic_seconds() < deadline;) {
            usleep(20 * 1000);
            others[FREE_ROUNDS - 1] = other_blocks();
            other_bytes = alloc_track::live_bytes();
        }
        if (others[FREE_ROUNDS - 1] > others[0]) {
            return fail("trsm_get_config and trsm_free_config of " + which + " left more blocks allocated " +
                            "besides the tree from round to round: " + std::to_string(others[0]) +
                            " after the first of " + std::to_string(FREE_ROUNDS) + " rounds, " +
                            std::to_string(others[FREE_ROUNDS - 1]) + " (" + std::to_string(other_bytes) +
                            " bytes) after the last (a lasting cache is made once; a block kept per call is a leak)",
                        "trsm_free_config");
        }
    }
    return pass(std::to_string(ids.size()) + " trees handed out and released " + std::to_string(FREE_ROUNDS) +
                " times each, no block left behind");
}

Outcome free_caller_built(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (p.trsm_free_config == nullptr) {
        return unresolved("trsm_free_config is not exported");
    }
    if (!alloc_track::available()) {
        return unsupported("the allocation accounting is compiled out of this build of the kit");
    }
    for (const PartialTree &t : partial_trees()) {
        step(std::string("trsm_free_config on ") + t.name);
        // Only the blocks of the tree count: a library may make a lasting cache on its first
        // call, or load another library then, and its threads allocate as they like meanwhile.
        alloc_track::start(true);
        controller_config_t *root = t.build();
        alloc_track::stop();
        const void *built[TREE_BLOCKS_MAX];
        size_t n = alloc_track::live_blocks(built, TREE_BLOCKS_MAX);
        Released released;
        for (size_t i = 0; i < n; i++) {
            released.add(built[i]);
        }
        alloc_track::resume();
        int32_t rc = p.trsm_free_config(root);
        alloc_track::stop();
        size_t left = released.left().size();
        if (left != 0) {
            return fail(std::string("trsm_free_config on ") + t.name + " left " + std::to_string(left) + " of its " +
                            std::to_string(n) +
                            " calloc blocks behind (it releases every block with free, also of a partly built tree)",
                        "trsm_free_config");
        }
        if (rc != 0) {
            return fail(std::string("trsm_free_config on ") + t.name + " answered " + std::to_string(rc) +
                            " (0: done)",
                        "trsm_free_config");
        }
    }
    return pass(std::to_string(partial_trees().size()) + " trees built with calloc released, no block left behind");
}

} // namespace

void add_trsmconf_cases(std::vector<Case> &cases)
{
    cases.push_back({"trsmconf.symbols.exported",
                     "libtrsmconf.so loads with immediate binding and exports every function of trsmconf.h",
                     Needs::TRSMCONF, [](const Context &ctx) { return symbols_outcome(ctx.platform.trsmconf); }});
    cases.push_back({"trsmconf.get_num_controllers.range",
                     "trsm_get_num_controllers answers the same n twice, at most 65536; 0 or less: no controllers",
                     Needs::TRSMCONF, num_controllers});
    cases.push_back({"trsmconf.get_config.results",
                     "for every id, trsm_get_config answers 0 with a tree, -1 without one, or another status "
                     "with errno set; never 0 without a tree",
                     Needs::TRSMCONF, get_config_results});
    cases.push_back({"trsmconf.get_config.tree-consistent",
                     "every tree handed out has each positive count's array, non-NULL entries, counts and "
                     "enumerations in range, NUL-terminated texts, heap blocks of the records' sizes",
                     Needs::TRSMCONF, tree_consistent});
    cases.push_back({"trsmconf.free_config.handed-out",
                     "trsm_free_config releases every block of a tree trsm_get_config handed out",
                     Needs::TRSMCONF, free_handed_out});
    cases.push_back({"trsmconf.free_config.caller-built",
                     "trsm_free_config releases with free every block of a calloc tree the caller built, "
                     "also a partly built one",
                     Needs::TRSMCONF, free_caller_built});
}
