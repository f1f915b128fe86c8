// The read-only calls from several threads at once (--threads N): every thread must see the
// answers that one call at a time gives, and nothing may crash.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "runner.h"
#include "tree.h"

namespace {

constexpr int ROUNDS = 10;
constexpr int32_t MAX_IDS = 64;

std::string hex_of(const void *data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const unsigned char *b = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < n; i++) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

template <typename T>
std::string list_answer(int count, T *array)
{
    std::string out = std::to_string(count);
    if (count > 0 && array != nullptr) {
        out += ":" + hex_of(array, static_cast<size_t>(count) * sizeof(T));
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
            std::string tree = root != nullptr && walk_tree(root, false, blocks).empty() ? describe_tree(root) : "";
            out += "trsm_get_config(" + std::to_string(id) + ")=" + std::to_string(rc) + ":" +
                   hex_of(tree.data(), tree.size()) + "\n";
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
            copy.assign(tcis, tcis + n);
        }
        out += "fetch_rsm_tci_portids=" + list_answer(n, tcis) + "\n";
        for (const tci_portid_t &t : copy) {
            if (p.get_tci_links) {
                link_kstat_t *links = nullptr;
                int c = p.get_tci_links(t.tci_key, t.controller_id, &links);
                out += "get_tci_links(" + std::to_string(t.tci_key) + ")=" + list_answer(c, links) + "\n";
            }
        }
    }
    if (p.get_all_route_links) {
        link_kstat_t *links = nullptr;
        int c = p.get_all_route_links(&links);
        out += "get_all_route_links=" + list_answer(c, links) + "\n";
    }
    const char *host = ctx.settings.host.c_str();
    if (p.get_route) {
        route_kstat_t route{};
        int rc = p.get_route(0, host, &route);
        out += "get_route(0)=" + std::to_string(rc) + (rc == 0 ? ":" + hex_of(&route, sizeof route) : "") + "\n";
    }
    if (p.get_route_links) {
        link_kstat_t *links = nullptr;
        int c = p.get_route_links(0, host, &links);
        out += "get_route_links(0)=" + list_answer(c, links) + "\n";
    }
    return out;
}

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
            if (!s->first_taken.test_and_set()) {
                std::string diff = first_difference(*s->reference, seen);
                s->first = diff.substr(0, 200);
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
            break;
        }
        threads.push_back(t);
    }
    for (pthread_t t : threads) {
        pthread_join(t, nullptr);
    }
    if (static_cast<int>(threads.size()) < n) {
        return unresolved("only " + std::to_string(threads.size()) + " of " + std::to_string(n) + " threads started");
    }
    if (shared.mismatches > 0) {
        return fail(std::to_string(shared.mismatches.load()) + " of " + std::to_string(n * ROUNDS) +
                    " rounds from " + std::to_string(n) +
                    " threads differed from one call at a time; the first at " + shared.first,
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
