// Runs one case in a child process of its own with a time limit: the child loads the
// libraries under test itself (the kit's own process never does), so that what they do at
// load, in threads of their own and at exit stays in that child; a crash or a hang there
// ends it, becomes the case's FAIL naming the signal or the timeout, and the run goes on.
#ifndef CONFORMANCE_RUNNER_H
#define CONFORMANCE_RUNNER_H

#include <signal.h>

#include <string>

#include "cases.h"
#include "hygiene.h"

// The files of the libraries each case's process loads, "" for one the run needs not.
struct LibraryFiles {
    std::string trsmconf;
    std::string zezoded;
};

// What a case's process loaded: the file the dynamic linker took for each library, or the
// error of the one it could not open (which library by error_in).
struct Loaded {
    std::string trsmconf, zezoded;
    std::string error;
    hygiene::Library error_in = hygiene::TRSMCONF;
};

struct CaseReport {
    const Case *c;
    Result result;
    std::string detail;
    std::string output;   // what the child wrote to standard output and error
    double seconds;
    std::string section;  // the contract's section a FAIL or WARN is against, or ""
    Loaded loaded;
};

// What loading a library changed in a process of the run other than its load case's.
struct LoadFault {
    std::string where;  // the id of the case or step whose process it was
    std::string text;
    std::string section;
};

// Before the first run_case: which libraries every case's process loads.
void load_in_each_case(const LibraryFiles &files);

CaseReport run_case(const Case &c, const Settings &settings, int timeout_seconds);

// The first load fault seen outside the load case of which, or one with an empty text.
const LoadFault &load_fault_seen(hygiene::Library which);

// The case with its setup and cleanup hooks (cases.h), each through run_case (hooks.cpp).
CaseReport run_with_hooks(const Case &c, const Settings &settings, int timeout_seconds);


// Inside a case: once it has sent its result, its process ends with exit() and a status of
// the kit's, as a JVM's does at System.exit, and the parent judges how it ended: what the
// libraries left to run at exit must not change that.
void exit_at_end();

// Inside a case: names the step it is at, so that a crash or a hang is reported with it.
void step(const std::string &what);

// "killed by signal 6 (SIGABRT)".
std::string signal_text(int sig);

// Writes all of data to fd, again after EINTR; false on an error or a write of nothing.
bool write_all(int fd, const char *data, size_t n);

// Seconds on the monotonic clock: the time limits and the timing of each call.
double monotonic_seconds();
// Sleeps until the monotonic clock reads at, telling the parent meanwhile that the case is
// still at its step (still_here), so that a wait of the case's own is no hang.
void sleep_until(double at);
void still_here();

// Inside a case: a platform call starts or ends (the CallGuard of hygiene.h says so). The
// time limit holds per call: a hang is a call that does not end within it. Allocates nothing.
void call_started(unsigned id, const char *name);
void call_ended(unsigned id);
// Inside a case: it fails this descriptor for lacking close-on-exec (hygiene.h); the parent
// remembers it, so that the later cases do not fail it again.
void descriptor_failed(const std::string &key);

#endif
