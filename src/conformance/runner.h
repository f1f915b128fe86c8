// Runs one case in a child process of its own with a time limit: a crash or a hang in a
// library under test ends that child, becomes the case's FAIL naming the signal or the
// timeout, and the run goes on.
#ifndef CONFORMANCE_RUNNER_H
#define CONFORMANCE_RUNNER_H

#include <signal.h>

#include <string>

#include "cases.h"

struct CaseReport {
    const Case *c;
    Result result;
    std::string detail;
    std::string output;   // what the child wrote to standard output and error
    double seconds;
    std::string section;  // the contract's section a FAIL or WARN is against, or ""
};

CaseReport run_case(const Case &c, const Context &ctx, int timeout_seconds);

// The case with its setup and cleanup hooks (cases.h), each through run_case (hooks.cpp).
CaseReport run_with_hooks(const Case &c, const Context &ctx, int timeout_seconds);

// Every Java thread has SIGQUIT blocked (the JVM's signal dispatcher takes it): so does
// the thread that loads the libraries and each case's process, so that a call that
// unblocks signals changes the mask as it would there. The mask before, into old if given.
void block_as_java_thread(sigset_t *old = nullptr);

// HotSpot handles SIGPIPE and SIGXFSZ and ignores them, so that a write to a closed pipe or
// past the file size limit fails with an error instead of ending the JVM: so does the kit,
// before it loads the libraries, and each case's process after it. With a handler, not
// SIG_IGN, so that a library's SIG_IGN there is still a change.
void handle_as_the_jvm();

// Inside a case: names the step it is at, so that a crash or a hang is reported with it.
void step(const std::string &what);

// "killed by signal 6 (SIGABRT)".
std::string signal_text(int sig);

// Writes all of data to fd, again after EINTR; false on an error or a write of nothing.
bool write_all(int fd, const char *data, size_t n);

// Seconds on the monotonic clock: the time limits and the timing of each call.
double monotonic_seconds();

// Inside a case: a platform call starts or ends (the CallGuard of hygiene.h says so). The
// time limit holds per call: a hang is a call that does not end within it. Allocates nothing.
void call_started(unsigned id, const char *name);
void call_ended(unsigned id);
// Inside a case: it fails this descriptor for lacking close-on-exec (hygiene.h); the parent
// remembers it, so that the later cases do not fail it again.
void descriptor_failed(const std::string &name);

#endif
