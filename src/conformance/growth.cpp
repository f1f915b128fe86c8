#include "growth.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <thread>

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

// One call of the probe, in a thread of its own that has ended when it returns: what a
// library keeps for each calling thread must go with the thread, since a JVM's threads come
// and go. What the call threw is thrown here.
Finding call_in_own_thread(const Probe &probe)
{
    Finding fault;
    std::exception_ptr thrown;
    std::thread caller([&] {
        try {
            fault = probe.call();
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    caller.join();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    return fault;
}

// "" or what went wrong over the probe's calls: a fault of one call, or growth; section
// gets the contract's section of it. With own_threads, each call is made in a new thread.
std::string growth(const Probe &probe, bool own_threads, std::string &section)
{
    const std::string calls_text = own_threads ? " (each call in a new thread, ended after it)" : "";
    step(probe.name + ", " + std::to_string(1 + 2 * HALF) + " times" + calls_text);
    int calls = 0, planned = 1 + 2 * HALF;
    Finding fault;
    auto make = [&](int n) {
        for (int i = 0; fault.fault.empty() && i < n; i++) {
            calls++;
            fault = own_threads ? call_in_own_thread(probe) : probe.call();
        }
        return fault.fault.empty();
    };
    int fds[3], threads[3];
    if (make(1 + HALF)) {
        fds[0] = hygiene::open_descriptors();
        threads[0] = hygiene::live_threads();
        if (make(HALF)) {
            count_settled(fds[0], threads[0], fds[1], threads[1]);
        }
    }
    bool grew_once = fault.fault.empty() && (fds[1] > fds[0] || threads[1] > threads[0]);
    if (grew_once) {
        // Once may be a lasting descriptor or thread made late (by a thread the library
        // started at load, a moment after it), which then stays as it is over more calls;
        // a leak grows again, and what lingers for a while after each call changes.
        planned += 2 * HALF;
        step(probe.name + ", " + std::to_string(2 * HALF) + " times more, to tell a leak from what is made once" +
             calls_text);
        if (make(2 * HALF)) {
            count_settled(fds[1], threads[1], fds[2], threads[2]);
        }
    }
    if (!fault.fault.empty()) {
        section = fault.section.empty() ? probe.section : fault.section;
        return "at call " + std::to_string(calls) + " of " + std::to_string(planned) + calls_text + ": " + fault.fault;
    }
    section = "descriptors-and-threads";
    auto grew = [&](const char *what, const int counts[3]) {
        return what + std::string(" grew from ") + std::to_string(counts[0]) + " to " + std::to_string(counts[1]) +
               " over calls " + std::to_string(HALF + 2) + " to " + std::to_string(2 * HALF + 1) + " of " +
               probe.name + calls_text + ", and were " + std::to_string(counts[2]) + " after calls " +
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
    for (bool own_threads : {false, true}) {
        for (const Probe &p : probes) {
            std::string section;
            std::string fault = growth(p, own_threads, section);
            if (!fault.empty()) {
                return fail(fault, section);
            }
            if (!own_threads) {
                names.push_back(p.name);
            }
        }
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
                ", then as many each in a new thread: no more descriptors or threads after the first");
}
