#include "hygiene.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "report.h"
#include "runner.h"

namespace hygiene {

namespace {

constexpr const char *TIMER_NAMES[3] = {"ITIMER_REAL (alarm, setitimer)", "ITIMER_VIRTUAL", "ITIMER_PROF"};
constexpr int TIMER_WHICH[3] = {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF};
constexpr const char *TIMER_SIGNALS[3] = {"SIGALRM", "SIGVTALRM", "SIGPROF"};
// The signals HotSpot handles itself (see docs/platform.md#signal-dispositions).
constexpr int JVM_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGQUIT, SIGUSR2,
                               SIGPIPE, SIGXFSZ, SIGHUP, SIGINT, SIGTERM};
constexpr size_t LOAD_OUTPUT_LIMIT = 64 * 1024;
constexpr const char *LIBRARY_NAMES[2] = {"libtrsmconf.so", "libzezoded.so"};
// Who changed the process, as findings keep it (texts of static storage), besides LOADING.
constexpr const char *LOAD_THREAD[2] = {"a thread that loading libtrsmconf.so started",
                                        "a thread that loading libzezoded.so started"};

// Signals as bits: signal s is bit s-1 (NSIG is 65 on Linux).
using SignalSet = uint64_t;
static_assert(NSIG - 1 <= 64, "every signal has a bit");

// What the guards of one process saw: the first call that broke each point, and the
// slowest call. Static storage, written under a spin lock: a guard allocates nothing.
struct Findings {
    const char *disposition_call = nullptr;
    SignalSet dispositions = 0;
    SignalSet same_handler = 0;  // of those, the ones whose handler stayed: flags or mask changed
    const char *mask_call = nullptr;
    SignalSet blocked = 0, unblocked = 0;
    const char *fp_call = nullptr;
    const char *timer_call = nullptr;
    int timers = 0;  // bit i: TIMER_WHICH[i]
    const char *posix_call = nullptr;
    int posix_id = -1;
    const char *slow_call = nullptr;
    double slow_seconds = 0;
    bool concurrent = false;  // a call was made at once with others
};

Findings in_calls;
ProcessState at_case_start;
Findings at_load[2];
// The descriptors of the case's process before it loaded a library (none loaded: not taken).
std::set<int> before_libraries;
// The descriptors without close-on-exec that a case has failed already, by what they are
// (descriptor_key); the parent learns each from the case's report (descriptor_reported),
// and the later cases' processes inherit the set.
std::set<std::string> reported_descriptors;
bool libraries_loaded = false;
std::string load_output[2];    // the first LOAD_OUTPUT_LIMIT bytes of it
long load_written[2];          // all of it, in bytes
double load_seconds[2];
// The process once the libraries were loaded (what loading changed put back), and when.
ProcessState after_loads;
double loads_ended = 0;
// The threads each library started while it was loaded.
int threads_from_load[2];
// How long the load case watches what those threads do (the step's text says 1 s).
constexpr double LOAD_THREADS_SECONDS = 1.0;
std::atomic_flag findings_lock = ATOMIC_FLAG_INIT;
// Guards the two counts below, and the comparison of a call made alone: a call that starts
// while that comparison reads and puts back the process-wide state would have its changes
// taken for the other's (system() in one thread ignoring SIGINT, seen as the change of a
// call that had just ended in another).
std::mutex calls_lock;
unsigned call_ids = 0;
int calls_in_flight = 0;

struct Locked {
    Locked()
    {
        while (findings_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Locked() { findings_lock.clear(std::memory_order_release); }
};

SignalSet bit(int sig)
{
    return SignalSet{1} << (sig - 1);
}

// The signals the C library keeps for itself, between the kernel's first real-time signal
// and the first it hands out (32 and 33 with glibc); its sigaction refuses them.
bool c_library_signal(int sig)
{
    return sig >= __SIGRTMIN && sig < SIGRTMIN;
}

bool armed(const timeval &t)
{
    return t.tv_sec != 0 || t.tv_usec != 0;
}

// The ids of the process's POSIX timers from /proc/self/timers; -1 where it cannot be read.
int posix_timer_ids(int *ids, int max, bool *to_thread = nullptr)
{
    int fd = ::open("/proc/self/timers", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char buf[8192];
    size_t used = 0;
    ssize_t n;
    while (used < sizeof buf - 1 && (n = ::read(fd, buf + used, sizeof buf - 1 - used)) > 0) {
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    buf[used] = '\0';
    // A timer that notifies nobody (SIGEV_NONE), or the C library's helper thread by its own
    // signal (SIGEV_THREAD), sends no signal the JVM would take: only the others are listed.
    int count = 0;
    bool signals = false;
    for (char *line = buf; line != nullptr && *line != '\0' && count < max;) {
        if (std::strncmp(line, "ID: ", 4) == 0) {
            count += signals ? 1 : 0;
            if (count == max) {
                break;
            }
            ids[count] = std::atoi(line + 4);
            if (to_thread != nullptr) {
                to_thread[count] = false;
            }
            signals = true;
        } else if (std::strncmp(line, "signal: ", 8) == 0) {
            int sig = std::atoi(line + 8);
            signals = signals && !c_library_signal(sig);
        } else if (std::strncmp(line, "notify: none", 12) == 0) {
            signals = false;
        } else if (std::strncmp(line, "notify: signal/tid.", 19) == 0 && to_thread != nullptr && count < max) {
            to_thread[count] = true;
        }
        char *end = std::strchr(line, '\n');
        line = end != nullptr ? end + 1 : nullptr;
    }
    return count + (signals && count < max ? 1 : 0);
}

// The kernel's call by the kernel's timer id, which is what /proc shows: 1 armed, 0 not,
// -1 when the id cannot be read (qemu-user gives the program ids of its own).
int posix_timer_armed(int id)
{
    itimerspec its{};
    if (syscall(SYS_timer_gettime, id, &its) != 0) {
        return -1;
    }
    return its.it_value.tv_sec != 0 || its.it_value.tv_nsec != 0 ? 1 : 0;
}

void disarm_posix_timer(int id)
{
    itimerspec zero{};
    syscall(SYS_timer_settime, id, 0, &zero, nullptr);
}

// The kernel's sigset, as rt_sigaction takes it: one bit a signal.
constexpr size_t KERNEL_SIGSET_BYTES = (NSIG - 1) / 8;

bool kernel_action(int sig, KernelAction &a)
{
    a = KernelAction{};
    return syscall(SYS_rt_sigaction, sig, nullptr, &a, KERNEL_SIGSET_BYTES) == 0;
}

// The C library sets the handlers of its own signals when it first needs them (the first
// pthread_create, the first pthread_cancel), so a call may leave one of its handlers there;
// any other change is the library's. The handler is the record's first word on every
// architecture the kit is built for.
bool c_library_handler(const KernelAction &a)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(a.words[0]), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const char *slash = std::strrchr(info.dli_fname, '/');
    return std::strncmp(slash != nullptr ? slash + 1 : info.dli_fname, "libc.so", 7) == 0;
}

void take(ProcessState &s)
{
    s.nreserved = 0;
    for (int sig = 1; sig < NSIG; sig++) {
        s.have[sig] = sigaction(sig, nullptr, &s.actions[sig]) == 0;
        if (!s.have[sig] && c_library_signal(sig) && s.nreserved < MAX_RESERVED_SIGNALS &&
            kernel_action(sig, s.reserved[s.nreserved])) {
            s.reserved_sig[s.nreserved++] = sig;
        }
    }
    pthread_sigmask(SIG_BLOCK, nullptr, &s.mask);
    s.fp = read_fp_control();
    for (int i = 0; i < 3; i++) {
        getitimer(TIMER_WHICH[i], &s.timers[i]);
    }
    int n = posix_timer_ids(s.posix_ids, MAX_POSIX_TIMERS);
    s.nposix = n < 0 ? 0 : n;
    for (int i = 0; i < s.nposix; i++) {
        s.posix_armed[i] = posix_timer_armed(s.posix_ids[i]);
    }
}

// The C library's sigaction adds SA_RESTORER to every disposition it sets, so a library
// that saves a default disposition and puts it back leaves that flag behind: it is the C
// library's, not the disposition's (the kernel's value, which <signal.h> does not give).
#if defined(__linux__)
constexpr int IGNORED_FLAGS = 0x04000000;
#else
constexpr int IGNORED_FLAGS = 0;
#endif

bool same_action(const struct sigaction &a, const struct sigaction &b)
{
    if (a.sa_handler != b.sa_handler || (a.sa_flags & ~IGNORED_FLAGS) != (b.sa_flags & ~IGNORED_FLAGS)) {
        return false;
    }
    for (int sig = 1; sig < NSIG; sig++) {
        if (sigismember(&a.sa_mask, sig) != sigismember(&b.sa_mask, sig)) {
            return false;
        }
    }
    return true;
}

// Compares the state now with before, records what who changed in f and puts it back.
// With mask_only, the process-wide state (dispositions, timers) is left alone: calls made
// at once see each other's changes there, and a library may change one for a moment and put
// it back (system() ignores SIGINT and SIGQUIT while it waits), so judging or putting it
// back around one of them would be wrong; the case's end judges what stayed.
void compare(const ProcessState &before, const char *who, Findings &f, bool mask_only = false)
{
    SignalSet changed = 0, same_handler = 0;
    for (int sig = 1; !mask_only && sig < NSIG; sig++) {
        struct sigaction now_action;
        if (!before.have[sig] || sigaction(sig, nullptr, &now_action) != 0) {
            continue;
        }
        if (!same_action(before.actions[sig], now_action)) {
            changed |= bit(sig);
            if (now_action.sa_handler == before.actions[sig].sa_handler) {
                same_handler |= bit(sig);
            }
            sigaction(sig, &before.actions[sig], nullptr);
        }
    }
    for (int i = 0; !mask_only && i < before.nreserved; i++) {
        KernelAction now_action;
        const KernelAction &was = before.reserved[i];
        if (!kernel_action(before.reserved_sig[i], now_action) ||
            std::memcmp(&was, &now_action, sizeof now_action) == 0 || c_library_handler(now_action)) {
            continue;
        }
        changed |= bit(before.reserved_sig[i]);
        if (now_action.words[0] == was.words[0]) {
            same_handler |= bit(before.reserved_sig[i]);
        }
        syscall(SYS_rt_sigaction, before.reserved_sig[i], &was, nullptr, KERNEL_SIGSET_BYTES);
    }
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    SignalSet blocked = 0, unblocked = 0;
    for (int sig = 1; sig < NSIG; sig++) {
        int was = sigismember(&before.mask, sig), is = sigismember(&mask, sig);
        if (is == 1 && was == 0) {
            blocked |= bit(sig);
        } else if (is == 0 && was == 1) {
            unblocked |= bit(sig);
        }
    }
    if (blocked != 0 || unblocked != 0) {
        pthread_sigmask(SIG_SETMASK, &before.mask, nullptr);
    }
    bool fp_changed = read_fp_control() != before.fp;
    if (fp_changed) {
        write_fp_control(before.fp);
    }
    int timers = 0;
    for (int i = 0; !mask_only && i < 3; i++) {
        itimerval t;
        if (getitimer(TIMER_WHICH[i], &t) == 0 && armed(t.it_value) && !armed(before.timers[i].it_value)) {
            timers |= 1 << i;
            itimerval off{};
            setitimer(TIMER_WHICH[i], &off, nullptr);
        }
    }
    int ids[MAX_POSIX_TIMERS];
    bool to_thread[MAX_POSIX_TIMERS];
    int n = mask_only ? 0 : posix_timer_ids(ids, MAX_POSIX_TIMERS, to_thread);
    int posix_id = -1;
    for (int i = 0; i < n; i++) {
        int was = 0;  // a timer made by the call was not armed before it
        for (int j = 0; j < before.nposix; j++) {
            if (before.posix_ids[j] == ids[i]) {
                was = before.posix_armed[j];
            }
        }
        // A timer that cannot be read is taken as armed when the call made it; unless it
        // signals a thread (the C library's SIGEV_THREAD), whose signal the emulator that
        // hides the timers shows by a number of its own, so that it cannot be told apart.
        int armed_now = posix_timer_armed(ids[i]);
        if (was == 0 && (armed_now == 1 || (armed_now == -1 && !to_thread[i]))) {
            posix_id = ids[i];
            disarm_posix_timer(ids[i]);
        }
    }
    if (changed == 0 && blocked == 0 && unblocked == 0 && !fp_changed && timers == 0 && posix_id < 0) {
        return;
    }
    Locked lock;
    if (changed != 0 && f.disposition_call == nullptr) {
        f.disposition_call = who;
        f.dispositions = changed;
        f.same_handler = same_handler;
    }
    if ((blocked != 0 || unblocked != 0) && f.mask_call == nullptr) {
        f.mask_call = who;
        f.blocked = blocked;
        f.unblocked = unblocked;
    }
    if (fp_changed && f.fp_call == nullptr) {
        f.fp_call = who;
    }
    if (timers != 0 && f.timer_call == nullptr) {
        f.timer_call = who;
        f.timers = timers;
    }
    if (posix_id >= 0 && f.posix_call == nullptr) {
        f.posix_call = who;
        f.posix_id = posix_id;
    }
}

std::string signal_name(int sig)
{
    const char *abbrev = sigabbrev_np(sig);
    if (abbrev != nullptr) {
        return std::string("SIG") + abbrev;
    }
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
        return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
    }
    return "signal " + std::to_string(sig);
}

std::string signal_names(SignalSet set, size_t limit)
{
    std::string out;
    size_t shown = 0, total = 0;
    for (int sig = 1; sig < NSIG; sig++) {
        if (set & bit(sig)) {
            if (shown < limit) {
                out += (shown ? ", " : "") + signal_name(sig);
                shown++;
            }
            total++;
        }
    }
    if (total > shown) {
        out += " and " + std::to_string(total - shown) + " more";
    }
    return out;
}

SignalSet jvm_signals()
{
    SignalSet s = 0;
    for (int sig : JVM_SIGNALS) {
        s |= bit(sig);
    }
    return s;
}

// The broken points in f, each naming who, and the notes; section: the first broken point's.
struct Judgement {
    std::string failure, notes, section;
    void broken(const std::string &text, const char *anchor)
    {
        failure += (failure.empty() ? "" : "; ") + text;
        if (section.empty()) {
            section = anchor;
        }
    }
    void note(const std::string &text) { notes += (notes.empty() ? "" : "; ") + text; }
};

SignalSet c_library_signals()
{
    SignalSet set = 0;
    for (int sig = 1; sig < NSIG; sig++) {
        set |= c_library_signal(sig) ? bit(sig) : 0;
    }
    return set;
}

Judgement judge_findings(const Findings &f, const Settings &settings)
{
    Judgement j;
    if (f.disposition_call != nullptr) {
        std::string text = std::string(f.disposition_call) + " changed the disposition of " +
                           signal_names(f.dispositions, 8);
        if (f.same_handler != 0) {
            text += f.same_handler == f.dispositions
                        ? std::string(" (its flags or signal mask; the handler stayed)")
                        : " (of " + signal_names(f.same_handler, 8) + " only its flags or signal mask)";
        }
        SignalSet owned = f.dispositions & jvm_signals();
        if (owned != 0) {
            text += " (the JVM owns " + signal_names(owned, 8) +
                    ": a handler over its own makes it die later, far from the cause)";
        }
        if ((f.dispositions & c_library_signals()) != 0) {
            j.broken(text + " (the C library keeps " + signal_names(f.dispositions & c_library_signals(), 8) +
                         " for itself, for thread cancellation and set*id across threads, and signal chaining "
                         "does not cover it)",
                     "signal-dispositions");
        } else if (settings.signal_chaining) {
            j.note(text + "; allowed with --signal-chaining: the JVM must run with "
                          "LD_PRELOAD=$JAVA_HOME/lib/libjsig.so");
        } else {
            j.broken(text + "; a library that needs signal handlers runs beside the JVM only with signal chaining: "
                            "preload HotSpot's libjsig (LD_PRELOAD=$JAVA_HOME/lib/libjsig.so) and tell the kit "
                            "with --signal-chaining",
                     "signal-dispositions");
        }
    }
    if (f.mask_call != nullptr) {
        std::string text = std::string(f.mask_call) + " left the calling thread's signal mask changed:";
        if (f.blocked != 0) {
            text += " blocked " + signal_names(f.blocked, 6);
        }
        if (f.unblocked != 0) {
            text += std::string(f.blocked ? ";" : "") + " unblocked " + signal_names(f.unblocked, 6);
        }
        j.broken(text + (f.blocked != 0 ? " (a Java thread that blocks the JVM's signals dies at its next implicit "
                                          "null check or safepoint)"
                                        : " (a Java thread keeps SIGQUIT blocked for the JVM's signal dispatcher)"),
                 "signal-mask");
    }
    if (f.fp_call != nullptr) {
        j.broken(std::string(f.fp_call) +
                     " left the calling thread's floating-point control changed (rounding, flush-to-zero or "
                     "traps): the Java code that runs next on the thread computes other results (a library "
                     "linked with -ffast-math sets flush-to-zero when it is loaded)",
                 "floating-point-control");
    }
    if (f.timer_call != nullptr) {
        for (int i = 0; i < 3; i++) {
            if (f.timers & (1 << i)) {
                j.broken(std::string(f.timer_call) + " left the interval timer " + TIMER_NAMES[i] +
                             " armed (its " + TIMER_SIGNALS[i] + " would end the JVM)",
                         "timers");
            }
        }
    }
    if (f.posix_call != nullptr) {
        j.broken(std::string(f.posix_call) + " left the POSIX timer " + std::to_string(f.posix_id) +
                     " (timer_create) armed (its signal would end the JVM)",
                 "timers");
    }
    return j;
}

// The least of a few counts of the entries of a /proc directory, 5 ms apart.
int count_entries(const char *dir, int rounds = 4)
{
    int least = -1;
    for (int round = 0; round < rounds; round++) {
        if (round > 0) {
            usleep(5000);
        }
        DIR *d = opendir(dir);
        if (d == nullptr) {
            return -1;
        }
        int n = 0;
        while (dirent *e = readdir(d)) {
            n += e->d_name[0] != '.';
        }
        closedir(d);
        n -= std::strcmp(dir, "/proc/self/fd") == 0;  // the directory's own descriptor
        least = least < 0 || n < least ? n : least;
    }
    return least;
}

// The open descriptors of this process.
std::set<int> descriptors()
{
    std::set<int> fds;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr) {
        return fds;
    }
    int own = dirfd(d);
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) {
            fds.insert(std::atoi(e->d_name));
        }
    }
    closedir(d);
    return fds;
}

// What a descriptor is, the same in every process: its target without the inode of a socket
// or pipe ("socket:"), or its number where it has none. Each process of the run loads the
// libraries anew, so the same descriptor may get another number or inode there.
std::string descriptor_key(int fd, const char *target)
{
    if (*target == '\0') {
        return "descriptor " + std::to_string(fd);
    }
    std::string t = target;
    return t.substr(0, t.find('['));
}

// The first descriptor not in before that lacks close-on-exec and whose key is not in skip,
// named "descriptor N (its target)", or ""; key gets its key.
std::string descriptor_without_cloexec(const std::set<int> &before, const std::set<std::string> &skip,
                                       std::string &key)
{
    for (int fd : descriptors()) {
        int flags = fcntl(fd, F_GETFD);
        // The standard streams are the runner's to replace in a case's process.
        if (fd > STDERR_FILENO && before.count(fd) == 0 && flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            char target[256] = "";
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            ssize_t n = readlink(link, target, sizeof target - 1);
            target[n > 0 ? n : 0] = '\0';
            key = descriptor_key(fd, target);
            if (skip.count(key) == 0) {
                return "descriptor " + std::to_string(fd) + (n > 0 ? std::string(" (") + target + ")" : "");
            }
        }
    }
    return {};
}

} // namespace

void descriptor_reported(const std::string &key)
{
    reported_descriptors.insert(key);
}

CallGuard::CallGuard(const char *name) : name_(name)
{
    {
        std::lock_guard<std::mutex> lock(calls_lock);
        id_ = ++call_ids;
        overlapped_ = calls_in_flight++ > 0;
    }
    take(before_);
    call_started(id_, name_);
    start_ = monotonic_seconds();
}

CallGuard::~CallGuard()
{
    double took = monotonic_seconds() - start_;
    call_ended(id_);
    std::unique_lock<std::mutex> lock(calls_lock);
    // Alone from start to end: no other call was in flight or started meanwhile.
    bool alone = !overlapped_ && calls_in_flight == 1 && call_ids == id_;
    if (alone) {
        compare(before_, name_, in_calls);
    } else {
        lock.unlock();
        compare(before_, name_, in_calls, true);
        {
            Locked findings;
            in_calls.concurrent = true;
        }
        lock.lock();
    }
    calls_in_flight--;
    lock.unlock();
    if (took > ANSWER_SECONDS) {
        Locked lock;
        if (took > in_calls.slow_seconds) {
            in_calls.slow_call = name_;
            in_calls.slow_seconds = took;
        }
    }
}

void case_starts()
{
    take(at_case_start);
}

Outcome judge(Outcome o, const Settings &settings)
{
    // What stayed changed at the end: a call made at once with others, or a thread of the library.
    const char *who = in_calls.concurrent ? "one of the calls made at once from several threads"
                                          : "a thread of the library, between calls,";
    compare(at_case_start, who, in_calls);
    Judgement j;
    const char *slow_call;
    double slow_seconds;
    {
        Locked lock;
        j = judge_findings(in_calls, settings);
        slow_call = in_calls.slow_call;
        slow_seconds = in_calls.slow_seconds;
    }
    // A descriptor without close-on-exec fails the first case that finds it; each later case
    // that finds it again (made at load, or by the same first call) says so in a note.
    if (libraries_loaded) {
        std::string key, fd = descriptor_without_cloexec(before_libraries, reported_descriptors, key);
        if (!fd.empty()) {
            descriptor_failed(key);
            j.broken("a descriptor the libraries opened: " + fd +
                         " is open without close-on-exec (O_CLOEXEC, SOCK_CLOEXEC): every program the application "
                         "runs inherits it",
                     "descriptors-and-threads");
        } else if (!(fd = descriptor_without_cloexec(before_libraries, {}, key)).empty()) {
            j.note(fd + " is open without close-on-exec, as an earlier case failed");
        }
    }
    if (!j.failure.empty()) {
        if (o.result == Result::FAIL) {
            o.detail += "; and " + j.failure;
        } else {
            o = fail(j.failure + (o.detail.empty() ? "" : "; the case itself: " + o.detail), j.section);
        }
    } else if (slow_call != nullptr) {
        std::string text = "the slowest call, " + std::string(slow_call) + ", answered after " +
                           seconds_text(slow_seconds) + " s (the contract asks for an answer within 1 s; a slower "
                           "call is legal but holds a Java thread)";
        if (o.result == Result::PASS) {
            o = warn(text + (o.detail.empty() ? "" : "; " + o.detail), "answer-time");
        } else {
            j.note(text);
        }
    }
    if (!j.notes.empty()) {
        o.detail += (o.detail.empty() ? "note: " : "; note: ") + j.notes;
    }
    return o;
}

bool observe_load(Library which, const std::function<bool()> &opener)
{
    if (!libraries_loaded) {
        before_libraries = descriptors();
        libraries_loaded = true;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    FILE *capture = std::tmpfile();
    int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
    bool redirected = capture != nullptr && saved_out >= 0 && saved_err >= 0;
    if (redirected) {
        dup2(fileno(capture), STDOUT_FILENO);
        dup2(fileno(capture), STDERR_FILENO);
    }
    ProcessState before;
    take(before);
    // Counted once, not the least of a few: this runs before every case, and a thread that
    // is gone already only makes the load case watch the process 1 s for nothing.
    int threads_before = count_entries("/proc/self/task", 1);
    double started = monotonic_seconds();
    bool ok = opener();
    load_seconds[which] = monotonic_seconds() - started;
    threads_from_load[which] = std::max(0, count_entries("/proc/self/task", 1) - threads_before);
    std::fflush(stdout);
    std::fflush(stderr);
    compare(before, LOADING[which], at_load[which]);
    take(after_loads);
    loads_ended = monotonic_seconds();
    if (redirected) {
        dup2(saved_out, STDOUT_FILENO);
        dup2(saved_err, STDERR_FILENO);
    }
    if (saved_out >= 0) {
        ::close(saved_out);
    }
    if (saved_err >= 0) {
        ::close(saved_err);
    }
    if (capture != nullptr) {
        std::fseek(capture, 0, SEEK_END);
        load_written[which] = std::ftell(capture);
        std::rewind(capture);
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, capture)) > 0 && load_output[which].size() < LOAD_OUTPUT_LIMIT) {
            load_output[which].append(chunk, n);
        }
        std::fclose(capture);
    }
    return ok;
}

std::string load_broke(Library which, const Settings &settings, std::string &section)
{
    Judgement j = judge_findings(at_load[which], settings);
    section = j.section;
    return j.failure;
}

Outcome load_outcome(Library which, const Settings &settings)
{
    const char *name = LIBRARY_NAMES[which];
    if (int threads = threads_from_load[which]; threads > 0) {
        // What such a thread does a moment later is as much the load's as what the load did.
        step("watching for 1 s the threads that loading " + std::string(name) + " started (" +
             std::to_string(threads) + ")");
        sleep_until(loads_ended + LOAD_THREADS_SECONDS);
        compare(after_loads, LOAD_THREAD[which], at_load[which]);
    }
    Judgement j = judge_findings(at_load[which], settings);
    std::string detail = j.failure;
    const std::string &printed = load_output[which];
    std::string notes = j.notes;
    if (!printed.empty()) {
        std::fwrite(printed.data(), 1, printed.size(), stdout);
        notes += (notes.empty() ? "" : "; ") + std::to_string(load_written[which]) +
                 " bytes written to standard output "
                 "or error while it was loaded (allowed, but standard output belongs to the application; shown as "
                 "this case's output, apart from the report" +
                 (load_written[which] > static_cast<long>(printed.size())
                      ? ", its first " + std::to_string(printed.size()) + " bytes)"
                      : std::string(")"));
        // The capture takes what any thread writes: the first library's threads run on.
        if (which == 1 && threads_from_load[0] > 0) {
            notes += std::string("; ") + LOAD_THREAD[0] + " was running then and may have written some of it";
        }
    }
    if (!posix_timers_visible()) {
        notes += (notes.empty() ? "" : "; ") +
                 std::string("POSIX timers unsupported here: no /proc/self/timers, so timer_create is not checked");
    }
    if (!detail.empty()) {
        return fail(detail + (notes.empty() ? "" : "; note: " + notes), j.section);
    }
    if (load_seconds[which] > ANSWER_SECONDS) {
        return warn(std::string("loading ") + name + " took " + seconds_text(load_seconds[which]) +
                        " s (legal, but every process of the kit's run loads it, and a JVM's thread waits for it)" +
                        (notes.empty() ? "" : "; note: " + notes),
                    "answer-time");
    }
    return pass(std::string("loading ") + name + " left " +
                (j.notes.empty() ? "the signal dispositions, " : "") + "the signal mask and the timers as they were" +
                (notes.empty() ? "" : "; note: " + notes));
}

int open_descriptors()
{
    return count_entries("/proc/self/fd");
}

int live_threads()
{
    return count_entries("/proc/self/task");
}

bool posix_timers_visible()
{
    return access("/proc/self/timers", R_OK) == 0;
}

} // namespace hygiene
