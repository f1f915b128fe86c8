// The read-only calls from several threads at once (--threads N): every thread must see the
// answers that one call at a time gives, and nothing may crash.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_track.h"
#include "cases.h"
#include "checks.h"
#include "lists.h"
#include "runner.h"
#include "tree.h"

namespace {

// Renders the read-only answers as one string and compares such strings. read_only_threads() first
// takes a reference on its own thread, then starts workers that each call answers() ROUNDS times
// and compare the result with it. The workers share one Shared object, which holds the reference
// and collects the differences. The reference must be complete before the first thread starts, and
// the verdict is read only after every started thread is joined.
constexpr int ROUNDS = 10;
// Bounds the trees read in each round: with 100 controllers, ids 0 to 63 are read, though the line
// with the count still shows the library's own answer.
constexpr int32_t MAX_IDS = 64;

// A list answer, one "call[i]=record" a line after "call=count", in words. Only what
// identifies a record: its status may change between calls.
template <typename T>
std::string list_answer(const std::string &call, int count, T *array)
{
    std::string out = call + "=" + std::to_string(count) + "\n";
    if (count > 0 && array != nullptr) {
        for (int i = 0; i < count; i++) {
            out += call + "[" + std::to_string(i) + "]=" + identity_words(array[i]) + "\n";
        }
        // Takes over the array and frees it, so a caller that still needs the records must copy
        // them first.
        std::free(array);
    }
    return out;
}

// Every read-only answer, one "call=answer" a line.
std::string answers(const Context &ctx)
{
    const Platform &p = ctx.platform;
    std::string out;
    if (reads_configurations(p)) {
        int32_t n = controller_count(p);
        out += "trsm_get_num_controllers=" + std::to_string(p.trsm_get_num_controllers()) + "\n";
        for (int32_t id = 0; id < n && id < MAX_IDS; id++) {
            controller_config_t *root = nullptr;
            int32_t rc = p.trsm_get_config(id, &root);
            std::vector<TreeBlock> blocks;
            std::string call = "trsm_get_config(" + std::to_string(id) + ")";
            out += call + "=" + std::to_string(rc) + "\n";
            // describe_tree() runs only on a tree in which walk_tree() found no fault. A faulty
            // tree adds no field lines, so it differs from a reference that has them.
            if (root != nullptr && walk_tree(root, alloc_track::heap_known(), blocks).empty()) {
                std::istringstream fields(describe_tree(root));
                for (std::string field; std::getline(fields, field);) {
                    // Each field line repeats the call, so a differing line names the controller
                    // it belongs to.
                    out += call + " " + field + "\n";
                }
            }
            if (root != nullptr) {
                p.trsm_free_config(root);
            }
        }
    }
    if (p.fetch_rsm_tci_portids) {
        tci_portid_t *tcis = nullptr;
        int n = p.fetch_rsm_tci_portids(&tcis);
        std::vector<tci_portid_t> copy;
        if (n > 0 && tcis != nullptr) {
            // Copied before list_answer() frees the array, because the loop below needs the keys
            // and controller ids.
            copy.assign(tcis, tcis + n);
        }
        out += list_answer("fetch_rsm_tci_portids", n, tcis);
        for (const tci_portid_t &t : copy) {
            if (p.get_tci_links) {
                link_kstat_t *links = nullptr;
                int c = p.get_tci_links(t.tci_key, t.controller_id, &links);
                out += list_answer("get_tci_links(" + std::to_string(t.tci_key) + ", " +
                                       std::to_string(t.controller_id) + ")",
                                   c, links);
            }
        }
    }
    if (p.get_all_route_links) {
        link_kstat_t *links = nullptr;
        int c = p.get_all_route_links(&links);
        out += list_answer("get_all_route_links", c, links);
    }
    const char *host = ctx.settings.host.c_str();
    if (p.get_route) {
        route_kstat_t route{};
        int rc = p.get_route(0, host, &route);
        out += "get_route(0)=" + std::to_string(rc) + "\n";
        // The route is read only after a success with a state other than ROUTE_STATE_NONE, and the
        // range check on ntcis bounds the loop over nlinks. Two TCIs with 1 and 3 links give
        // "get_route(0) route=2 TCIs, links 1 3".
        if (rc == 0 && route.route_state != ROUTE_STATE_NONE && route.ntcis >= 0 && route.ntcis <= ROUTE_MAX_TCIS) {
            out += "get_route(0) route=" + std::to_string(route.ntcis) + " TCIs, links";
            for (int i = 0; i < route.ntcis; i++) {
                out += " " + std::to_string(route.nlinks[i]);
            }
            out += "\n";
        }
    }
    if (p.get_route_links) {
        link_kstat_t *links = nullptr;
        int c = p.get_route_links(0, host, &links);
        out += list_answer("get_route_links(0)", c, links);
    }
    return out;
}

// Lives on the stack of read_only_threads(), which joins the workers before it returns. The
// workers only read through ctx and reference; mismatches is atomic, and first is guarded by
// first_taken.
struct Shared {
    const Context *ctx;
    const std::string *reference;
    std::atomic<int> mismatches{0};
    std::string first;  // set once, by the first thread that sees a difference
    std::atomic_flag first_taken = ATOMIC_FLAG_INIT;
};

void *worker(void *arg)
{
    auto *s = static_cast<Shared *>(arg);
    for (int round = 0; round < ROUNDS; round++) {
        std::string seen = answers(*s->ctx);
        if (seen != *s->reference) {
            s->mismatches++;
            // test_and_set() returns false to one caller only, so a single thread writes first and
            // the string needs no lock. It is read after the joins.
            if (!s->first_taken.test_and_set()) {
                s->first = first_difference(*s->reference, seen, "one call at a time answered", "a thread");
            }
        }
    }
    return nullptr;
}

Outcome read_only_threads(const Context &ctx)
{
    int n = ctx.settings.threads;
    if (n <= 0) {
        return skip("--threads N runs the read-only calls from N threads at once");
    }
    step("the answers of one call at a time");
    std::string reference = answers(ctx);
    Shared shared;
    shared.ctx = &ctx;
    shared.reference = &reference;
    step("the read-only calls from " + std::to_string(n) + " threads at once");
    std::vector<pthread_t> threads;
    for (int i = 0; i < n; i++) {
        pthread_t t;
        if (pthread_create(&t, nullptr, worker, &shared) != 0) {
            // No further thread is tried after a failure; those already running are still joined
            // below, since they use shared and reference.
            break;
        }
        threads.push_back(t);
    }
    for (pthread_t t : threads) {
        pthread_join(t, nullptr);
    }
    // Judged before the mismatches: with fewer threads than asked for, the case stays unresolved
    // whatever the started ones saw.
    if (static_cast<int>(threads.size()) < n) {
        return unresolved("only " + std::to_string(threads.size()) + " of " + std::to_string(n) + " threads started");
    }
    if (shared.mismatches > 0) {
        // The total counts rounds, not threads: 4 threads make 40 rounds, and one thread can add
        // up to 10 mismatches.
        return fail(std::to_string(shared.mismatches.load()) + " of " + std::to_string(n * ROUNDS) +
                    " rounds from " + std::to_string(n) +
                    " threads differed from one call at a time; the first: " + shared.first,
                    SECTION_RULES);
    }
    return pass(std::to_string(n) + " threads, " + std::to_string(ROUNDS) +
                " rounds each, gave the answers of one call at a time");
}

} // namespace

void add_thread_cases(std::vector<Case> &cases)
{
    cases.push_back({"threads.read-only",
                     "with --threads N: the read-only calls from N threads at once answer as one at a time, "
                     "and nothing crashes",
                     Needs::BOTH, read_only_threads});
}
