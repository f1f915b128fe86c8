#include "growth.h"

#include <unistd.h>

#include <algorithm>

#include "checks.h"
#include "hygiene.h"
#include "runner.h"

namespace {

// Calls after the warm-up, in two halves: a lasting descriptor or thread is made by the
// warm-up or within the first half; one that still grows in the second, and again over two
// halves more, is one per call.
constexpr int HALF = 4;
// How long growth may take to go away before it counts: a thread that ends soon after its
// call is no leak.
constexpr double SETTLE_SECONDS = 1.0;

// The descriptors and threads now, counted again for up to SETTLE_SECONDS while they are
// more than base's: a helper thread or descriptor of the last calls may be on its way out,
// and growth is what is still there after a while. By the clock: the counts take time of
// their own, which must not widen the allowance.
void count_settled(const int base_fds, const int base_threads, int &fds, int &threads)
{
    fds = hygiene::open_descriptors();
    threads = hygiene::live_threads();
    double deadline = monotonic_seconds() + SETTLE_SECONDS;
    for (double left = SETTLE_SECONDS; (fds > base_fds || threads > base_threads) && left > 0;
         left = deadline - monotonic_seconds()) {
        usleep(static_cast<useconds_t>(std::min(left, 0.05) * 1e6));
        still_here();
        fds = hygiene::open_descriptors();
        threads = hygiene::live_threads();
    }
}

// "" or what went wrong over the probe's calls: a fault of one call, or growth; section
// gets the contract's section of it.
std::string growth(const Probe &probe, std::string &section)
{
    step(probe.name + ", " + std::to_string(1 + 2 * HALF) + " times");
    int calls = 0, planned = 1 + 2 * HALF;
    std::string fault;
    auto make = [&](int n) {
        for (int i = 0; fault.empty() && i < n; i++) {
            calls++;
            fault = probe.call();
        }
        return fault.empty();
    };
    int fds[3], threads[3];
    if (make(1 + HALF)) {
        fds[0] = hygiene::open_descriptors();
        threads[0] = hygiene::live_threads();
        if (make(HALF)) {
            count_settled(fds[0], threads[0], fds[1], threads[1]);
        }
    }
    bool grew_once = fault.empty() && (fds[1] > fds[0] || threads[1] > threads[0]);
    if (grew_once) {
        // Once may be a lasting descriptor or thread made late (by a thread the library
        // started at load, a moment after it), which then stays as it is over more calls;
        // a leak grows again, and what lingers for a while after each call changes.
        planned += 2 * HALF;
        step(probe.name + ", " + std::to_string(2 * HALF) + " times more, to tell a leak from what is made once");
        if (make(2 * HALF)) {
            count_settled(fds[1], threads[1], fds[2], threads[2]);
        }
    }
    if (!fault.empty()) {
        section = probe.section;
        return "at call " + std::to_string(calls) + " of " + std::to_string(planned) + ": " + fault;
    }
    section = "descriptors-and-threads";
    auto grew = [&](const char *what, const int counts[3]) {
        return what + std::string(" grew from ") + std::to_string(counts[0]) + " to " + std::to_string(counts[1]) +
               " over calls " + std::to_string(HALF + 2) + " to " + std::to_string(2 * HALF + 1) + " of " +
               probe.name + ", and were " + std::to_string(counts[2]) + " after calls " +
               std::to_string(2 * HALF + 2) + " to " + std::to_string(4 * HALF + 1) + ", after " +
               std::to_string(HALF + 1) +
               " calls that made whatever lasts (a lasting descriptor, thread or cache is made once; one more per "
               "call is a leak)";
    };
    if (grew_once && fds[1] > fds[0] && fds[2] != fds[1]) {
        return grew("open descriptors", fds);
    }
    if (grew_once && threads[1] > threads[0] && threads[2] != threads[1]) {
        return grew("threads", threads);
    }
    return {};
}

} // namespace

Outcome no_growth(const std::vector<Probe> &probes)
{
    if (hygiene::open_descriptors() < 0 || hygiene::live_threads() < 0) {
        return unsupported("no /proc/self/fd or /proc/self/task to count descriptors and threads in");
    }
    int threads_before = hygiene::live_threads();
    std::vector<std::string> names;
    for (const Probe &p : probes) {
        std::string section;
        std::string fault = growth(p, section);
        if (!fault.empty()) {
            return fail(fault, section);
        }
        names.push_back(p.name);
    }
    if (names.empty()) {
        return unresolved("none of the calls to repeat is exported");
    }
    // A thread a call started may change the process a moment after the call, and after a
    // short case: here it is given the time to, and the case's end judges what it did.
    if (hygiene::live_threads() > threads_before) {
        step("watching for 1 s the threads the calls started");
        sleep_until(monotonic_seconds() + SETTLE_SECONDS);
    }
    return pass(std::to_string(1 + 2 * HALF) + " calls each of " + join(names, 8) +
                ": no more descriptors or threads after the first");
}
