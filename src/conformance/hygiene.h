// Process hygiene around the platform calls: every call the kit makes goes through a
// CallGuard (platform.cpp wraps each looked-up function in one), which compares the signal
// dispositions, the calling thread's mask and the timers before and after the call, puts
// back what the call changed (so that the case goes on and the next call is judged on its
// own), times the call and tells the parent when it starts and ends (runner.cpp: the time
// limit holds per call). A call made while others are in flight is judged on its mask only;
// the process-wide state is judged at the case's end. The loading of each library in a
// case's process is watched the same way, with its standard output and error captured.
#ifndef CONFORMANCE_HYGIENE_H
#define CONFORMANCE_HYGIENE_H

#include <signal.h>
#include <sys/time.h>

#include <functional>
#include <string>

#include "cases.h"
#include "fp_control.h"

namespace hygiene {

// The contract's time within which a call should answer.
constexpr double ANSWER_SECONDS = 1.0;

// What a call must leave as it was. POSIX timers by the kernel's id, with whether each is
// armed (1), not (0), or cannot be read by that id (-1: under an emulator, which maps ids).
constexpr int MAX_POSIX_TIMERS = 64;
// The signals below SIGRTMIN that sigaction refuses are the C library's own (32 and 33 with
// glibc: thread cancellation, set*id across threads); their dispositions are read from the
// kernel directly, as the kernel's record (larger than any architecture's).
constexpr int MAX_RESERVED_SIGNALS = 4;
struct KernelAction {
    unsigned long words[8];
};
struct ProcessState {
    struct sigaction actions[NSIG];
    bool have[NSIG];                 // sigaction could read the signal's disposition
    KernelAction reserved[MAX_RESERVED_SIGNALS];
    int reserved_sig[MAX_RESERVED_SIGNALS];
    int nreserved;
    sigset_t mask;                   // the calling thread's
    FpControl fp;                    // the calling thread's
    itimerval timers[3];             // ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF
    int posix_ids[MAX_POSIX_TIMERS];
    int posix_armed[MAX_POSIX_TIMERS];
    int nposix;
};

// Around one platform call; allocates nothing, so that it may run while the allocation
// accounting records. name is the function's name, of static storage.
class CallGuard {
public:
    explicit CallGuard(const char *name);
    ~CallGuard();
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;

private:
    const char *name_;
    unsigned id_ = 0;
    bool overlapped_ = false;  // another call was in flight when it started
    double start_;
    ProcessState before_;
};

// In a case's process, before the case: the state its end is compared with, so that a
// change made outside any call (by a thread of the library) is seen too.
void case_starts();

// The case's outcome, judged again with what the guards saw in this process: a broken
// point of hygiene is a FAIL naming the call, a slow call turns a PASS into a WARN, and
// notes (changed dispositions with --signal-chaining) are added to the detail.
Outcome judge(Outcome o, const Settings &settings);

// Which library a load is of, the step (and who in the findings) of its load, and the case
// that judges it.
enum Library { TRSMCONF, ZEZODED };
constexpr const char *LOADING[2] = {"loading libtrsmconf.so", "loading libzezoded.so"};
constexpr const char *LOAD_CASES[2] = {"trsmconf.load.process", "zezoded.load.process"};

// Opens a library (opener does it) with the process's standard output and error captured,
// and compares the process's signal dispositions, mask and timers before and after,
// putting back what the load changed. What was seen is kept for load_outcome.
bool observe_load(Library which, const std::function<bool()> &opener);
// What loading the library changed in this process, in words, or "" when it changed nothing
// (or only what settings allow); section: the contract's section of it.
std::string load_broke(Library which, const Settings &settings, std::string &section);
// What the load of the library did, as a case's outcome, and what the threads it started
// then did within a second of the load; what it printed goes to this process's standard
// output, which the runner captures as the case's output.
Outcome load_outcome(Library which, const Settings &settings);

// The descriptors and threads of this process, counted in /proc/self; -1 where there is
// no /proc. The least of a few counts a few milliseconds apart, so that a thread on its
// way out is not counted.
int open_descriptors();
int live_threads();
// A descriptor without close-on-exec is judged at every case's end against the descriptors
// the process had before it loaded the libraries. In the parent: a case has failed that
// descriptor (its key: what it is, "/dev/null", "socket:"); later cases note it.
void descriptor_reported(const std::string &key);

// Whether the POSIX timers of the process can be seen (/proc/self/timers).
bool posix_timers_visible();

} // namespace hygiene

#endif
