// Cases of process hygiene that no single call shows: what loading each library did (seen
// in the parent, before any case), and the growth of open descriptors and threads over
// repeated calls. The points each call must keep are checked around every call of every
// case (hygiene.h).
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "hygiene.h"
#include "runner.h"

namespace {

// Calls after the warm-up, in two halves: a lasting descriptor or thread is made by the
// warm-up or within the first half; one that still grows in the second is one per call.
constexpr int HALF = 4;

struct Probe {
    std::string name;
    std::function<void()> call;  // one call, whatever it handed over released
};

// "" or the growth seen over the probe's calls.
std::string growth(const Probe &probe)
{
    step(probe.name + ", " + std::to_string(1 + 2 * HALF) + " times");
    probe.call();
    int fds[2], threads[2];
    for (int half = 0; half < 2; half++) {
        for (int i = 0; i < HALF; i++) {
            probe.call();
        }
        fds[half] = hygiene::open_descriptors();
        threads[half] = hygiene::live_threads();
    }
    auto grew = [&](const char *what, const int counts[2]) {
        return what + std::string(" grew from ") + std::to_string(counts[0]) + " to " + std::to_string(counts[1]) +
               " over calls " + std::to_string(HALF + 2) + " to " + std::to_string(2 * HALF + 1) + " of " +
               probe.name + ", after " + std::to_string(HALF + 1) +
               " calls that made whatever lasts (a lasting descriptor, thread or cache is made once; one more per "
               "call is a leak)";
    };
    if (fds[1] > fds[0]) {
        return grew("open descriptors", fds);
    }
    if (threads[1] > threads[0]) {
        return grew("threads", threads);
    }
    return {};
}

Outcome no_growth(const std::vector<Probe> &probes)
{
    if (hygiene::open_descriptors() < 0 || hygiene::live_threads() < 0) {
        return unsupported("no /proc/self/fd or /proc/self/task to count descriptors and threads in");
    }
    std::vector<std::string> names;
    for (const Probe &p : probes) {
        std::string fault = growth(p);
        if (!fault.empty()) {
            return fail(fault, "descriptors-and-threads");
        }
        names.push_back(p.name);
    }
    if (names.empty()) {
        return unresolved("none of the calls to repeat is exported");
    }
    return pass(std::to_string(1 + 2 * HALF) + " calls each of " + join(names, 8) +
                ": no more descriptors or threads after the first");
}

template <typename T>
void release(int n, T *array)
{
    if (n > 0) {
        std::free(array);
    }
}

Outcome trsmconf_growth(const Context &ctx)
{
    const Platform &p = ctx.platform;
    std::vector<Probe> probes;
    if (p.trsm_get_num_controllers != nullptr) {
        probes.push_back({"trsm_get_num_controllers", [&p] { p.trsm_get_num_controllers(); }});
    }
    if (reads_configurations(p)) {
        std::vector<int32_t> ids = configured_ids(p);
        int32_t id = ids.empty() ? 0 : ids.front();
        probes.push_back({"trsm_get_config(" + std::to_string(id) + ") and trsm_free_config", [&p, id] {
                              controller_config_t *root = nullptr;
                              p.trsm_get_config(id, &root);
                              if (root != nullptr) {
                                  p.trsm_free_config(root);
                              }
                          }});
    }
    return no_growth(probes);
}

Outcome zezoded_growth(const Context &ctx)
{
    const Platform &p = ctx.platform;
    std::vector<Probe> probes;
    tci_portid_t first{0, 0, 0};
    if (p.fetch_rsm_tci_portids != nullptr) {
        tci_portid_t *tcis = nullptr;
        int n = p.fetch_rsm_tci_portids(&tcis);
        if (n > 0 && tcis != nullptr) {
            first = tcis[0];
        }
        release(n, tcis);
        probes.push_back({"fetch_rsm_tci_portids", [&p] {
                              tci_portid_t *a = nullptr;
                              release(p.fetch_rsm_tci_portids(&a), a);
                          }});
    }
    if (p.get_tci_links != nullptr) {
        probes.push_back({"get_tci_links(" + std::to_string(first.tci_key) + ", " +
                              std::to_string(first.controller_id) + ")",
                          [&p, first] {
                              link_kstat_t *a = nullptr;
                              release(p.get_tci_links(first.tci_key, first.controller_id, &a), a);
                          }});
    }
    if (p.get_all_route_links != nullptr) {
        probes.push_back({"get_all_route_links", [&p] {
                              link_kstat_t *a = nullptr;
                              release(p.get_all_route_links(&a), a);
                          }});
    }
    const std::string host = ctx.settings.host;
    int controller = first.controller_id;
    if (p.get_route != nullptr) {
        probes.push_back({"get_route(" + std::to_string(controller) + ", \"" + host + "\")", [&p, controller, host] {
                              route_kstat_t route{};
                              p.get_route(controller, host.c_str(), &route);
                          }});
    }
    if (p.get_route_links != nullptr) {
        probes.push_back({"get_route_links(" + std::to_string(controller) + ", \"" + host + "\")",
                          [&p, controller, host] {
                              link_kstat_t *a = nullptr;
                              release(p.get_route_links(controller, host.c_str(), &a), a);
                          }});
    }
    return no_growth(probes);
}

} // namespace

void add_hygiene_cases(std::vector<Case> &cases)
{
    cases.push_back({"trsmconf.load.process",
                     "loading libtrsmconf.so leaves every signal disposition, the signal mask and the timers as "
                     "they were; what it prints is kept apart from the report",
                     Needs::TRSMCONF,
                     [](const Context &ctx) { return hygiene::load_outcome(hygiene::TRSMCONF, ctx.settings); }});
    cases.push_back({"zezoded.load.process",
                     "loading libzezoded.so leaves every signal disposition, the signal mask and the timers as "
                     "they were; what it prints is kept apart from the report",
                     Needs::ZEZODED,
                     [](const Context &ctx) { return hygiene::load_outcome(hygiene::ZEZODED, ctx.settings); }});
    cases.push_back({"trsmconf.calls.descriptors-and-threads",
                     "repeated read calls of libtrsmconf.so open no more descriptors and start no more threads "
                     "after the first",
                     Needs::TRSMCONF, trsmconf_growth});
    cases.push_back({"zezoded.calls.descriptors-and-threads",
                     "repeated calls of libzezoded.so open no more descriptors and start no more threads after "
                     "the first",
                     Needs::ZEZODED, zezoded_growth});
}
