#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

#include "alloc_track.h"
#include "hygiene.h"
#include "unique_fd.h"

std::string signal_text(int sig)
{
    const char *abbrev = sigabbrev_np(sig);
    return "killed by signal " + std::to_string(sig) + (abbrev ? std::string(" (SIG") + abbrev + ")" : "");
}

bool write_all(int fd, const char *data, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

namespace {

// What a child writes on its report pipe: frames of a kind letter, the payload's length
// in 8 hex digits, the payload. 'S': the step it is at; 'L': a library it loaded (T or Z,
// then the file); 'O': one it could not open (T or Z, then the linker's error); 'B': a
// platform call begins ("id name"); 'E': it ended ("id"); 'D': a descriptor without
// close-on-exec it fails; 'K': what a library's load changed there (T or Z, then the text),
// outside its load case; 'A': the contract section of the result; 'R': the result letter,
// then the detail; 'X': it now ends with exit(CASE_ENDED).
constexpr char FRAME_KINDS[] = "SLOKBEDARX";
// The letter of each library in the frames L, O and K, and the library of a letter.
constexpr char LIBRARY_TAGS[2] = {'T', 'Z'};
hygiene::Library tagged(char tag)
{
    return tag == LIBRARY_TAGS[hygiene::TRSMCONF] ? hygiene::TRSMCONF : hygiene::ZEZODED;
}
int report_fd = -1;
LibraryFiles to_load;
bool exit_requested = false;
// What a load did in a process other than its load case's: the first seen per library.
LoadFault load_faults[2];
// How a case's process ends once it has sent its result: a library's exit gives another.
constexpr int CASE_ENDED = 86;
constexpr size_t OUTPUT_LIMIT = 64 * 1024;
// The result letters, in the order of enum Result.
constexpr char RESULT_LETTERS[] = {'P', 'W', 'F', 'R', 'U', 'T', 'S'};
static_assert(sizeof RESULT_LETTERS == RESULT_COUNT, "a letter for each result");

// A frame without the heap, for the guards of the platform calls.
void small_frame(char kind, const char *payload)
{
    if (report_fd < 0) {
        return;
    }
    char buf[160];
    size_t len = strnlen(payload, sizeof buf - 10);
    std::snprintf(buf, sizeof buf, "%c%08zx", kind, len);
    std::memcpy(buf + 9, payload, len);
    write_all(report_fd, buf, 9 + len);
}

void frame(char kind, const std::string &payload)
{
    if (report_fd < 0) {
        return;
    }
    char head[10];
    std::snprintf(head, sizeof head, "%c%08zx", kind, payload.size());
    std::string all = std::string(head, 9) + payload;
    write_all(report_fd, all.data(), all.size());
}

void on_ignored_signal(int) {}

// Every Java thread has SIGQUIT blocked (the JVM's signal dispatcher takes it): so does a
// case's process, before it loads the libraries, so that a call that unblocks signals
// changes the mask as it would there.
void block_as_java_thread()
{
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
}

// HotSpot handles SIGPIPE and SIGXFSZ and ignores them, so that a write to a closed pipe or
// past the file size limit fails with an error instead of ending the JVM: so does a case's
// process, before it loads the libraries. With a handler, not SIG_IGN, so that a library's
// SIG_IGN there is still a change.
void handle_as_the_jvm()
{
    struct sigaction sa {};
    sa.sa_handler = on_ignored_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
    sigaction(SIGXFSZ, &sa, nullptr);
}

// Loads one library into p with opener, watched by the hygiene checks, and tells the parent
// its file (frame 'L') or the linker's error ('O'). False on an error.
bool load_one(Platform &p, hygiene::Library which, const std::string &file,
              bool (*opener)(Platform &, const std::string &, std::string &), const Library &loaded)
{
    if (file.empty()) {
        return true;
    }
    std::string error;
    const char tag = LIBRARY_TAGS[which];
    step(hygiene::LOADING[which]);
    if (!hygiene::observe_load(which, [&] { return opener(p, file, error); })) {
        frame('O', tag + error);
        return false;
    }
    frame('L', tag + loaded.path);
    return true;
}

// Loads the libraries the run needs into p, as a JVM loads them once libdivizira is loaded.
bool load(Platform &p)
{
    return load_one(p, hygiene::TRSMCONF, to_load.trsmconf, open_trsmconf, p.trsmconf) &&
           load_one(p, hygiene::ZEZODED, to_load.zezoded, open_zezoded, p.zezoded);
}

[[noreturn]] void child(const Case &c, const Settings &settings, pid_t parent, int report, int output)
{
    setpgid(0, 0);
    block_as_java_thread();
    handle_as_the_jvm();
#ifdef __linux__
    // In a group of its own the case is out of reach of a Ctrl-C meant for the kit: should
    // the kit end first, a case that hangs would go on for ever. It ends with the kit.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(0);
    }
#else
    (void)parent;
#endif
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    ::close(output);
    report_fd = report;
    // Whatever the libraries allocate from their load on is known as the standard heap's.
    alloc_track::know_heap();
    Platform platform;
    if (!load(platform)) {
        _exit(CASE_ENDED);
    }
    for (hygiene::Library which : {hygiene::TRSMCONF, hygiene::ZEZODED}) {
        std::string section, broke = hygiene::load_broke(which, settings, section);
        if (!broke.empty() && c.id != std::string(hygiene::LOAD_CASES[which])) {
            frame('K', LIBRARY_TAGS[which] + section + "\n" + broke);
        }
    }
    step("");
    const Context ctx{platform, settings};
    Outcome o{Result::UNRESOLVED, {}, {}};
    // An exception of the kit's own (out of memory) is not the library's failure.
    // The kit's own probes of the scratch id are not judged: their answer is all they give.
    bool listed = false;
    for (const Case &k : all_cases()) {
        listed |= &k == &c;
    }
    hygiene::case_starts();
    try {
        o = c.run(ctx);
        if (listed) {
            o = hygiene::judge(o, ctx.settings);
        }
    } catch (const LibraryThrew &t) {
        o = fail(std::string(t.function) + " let a C++ exception out" + (t.what.empty() ? "" : " (" + t.what + ")") +
                     " (no C++ exception leaves a function: the caller is C)",
                 "exceptions-and-exits");
    } catch (const std::exception &e) {
        o = unresolved(std::string("the kit's check itself failed: ") + e.what());
    }
    if (!o.section.empty()) {
        frame('A', o.section);
    }
    frame('R', std::string(1, RESULT_LETTERS[static_cast<int>(o.result)]) + o.detail);
    std::fflush(stdout);
    std::fflush(stderr);
    if (exit_requested) {
        step("exit(" + std::to_string(CASE_ENDED) + ")");
        frame('X', "");
        std::exit(CASE_ENDED);
    }
    _exit(CASE_ENDED);
}

Result from_letter(char l)
{
    for (size_t i = 0; i < sizeof RESULT_LETTERS; i++) {
        if (RESULT_LETTERS[i] == l) {
            return static_cast<Result>(i);
        }
    }
    return Result::UNRESOLVED;
}

// What the parent knows of a running case from its frames.
struct Progress {
    std::string last_step;
    bool have_result = false;
    Outcome outcome{Result::UNRESOLVED, {}, {}};
    std::string section;
    Loaded loaded;
    bool could_not_open = false;
    bool exits = false;  // the case's process ends with exit(CASE_ENDED) after its result
    std::string load_faults[2];
    std::map<unsigned, std::pair<std::string, double>> in_flight;  // call id: its name, when it began
    double last_frame = 0;
    // Bytes that are no frame came: something in the child wrote into the pipe, which only
    // the kit's own frames go to. Nothing after them can be trusted.
    bool garbled = false;
};

bool is_frame_head(const std::string &buffer)
{
    if (buffer[0] == '\0' || std::strchr(FRAME_KINDS, buffer[0]) == nullptr) {
        return false;
    }
    for (size_t i = 1; i < 9; i++) {
        if (!std::isxdigit(static_cast<unsigned char>(buffer[i]))) {
            return false;
        }
    }
    return true;
}

// Takes the complete frames off the front of buffer.
void parse_frames(std::string &buffer, Progress &p, double at)
{
    while (!p.garbled && buffer.size() >= 9) {
        if (!is_frame_head(buffer)) {
            p.garbled = true;
            buffer.clear();
            return;
        }
        size_t n = std::strtoul(buffer.substr(1, 8).c_str(), nullptr, 16);
        if (buffer.size() < 9 + n) {
            return;
        }
        std::string payload = buffer.substr(9, n);
        p.last_frame = at;
        if (buffer[0] == 'S') {
            p.last_step = payload;
        } else if (buffer[0] == 'B') {
            size_t space = payload.find(' ');
            p.in_flight[static_cast<unsigned>(std::strtoul(payload.c_str(), nullptr, 10))] = {
                space == std::string::npos ? payload : payload.substr(space + 1), at};
        } else if (buffer[0] == 'E') {
            p.in_flight.erase(static_cast<unsigned>(std::strtoul(payload.c_str(), nullptr, 10)));
        } else if ((buffer[0] == 'L' || buffer[0] == 'O') && !payload.empty()) {
            hygiene::Library which = tagged(payload[0]);
            if (buffer[0] == 'O') {
                p.could_not_open = true;
                p.loaded.error = payload.substr(1);
                p.loaded.error_in = which;
            } else {
                (which == hygiene::TRSMCONF ? p.loaded.trsmconf : p.loaded.zezoded) = payload.substr(1);
            }
        } else if (buffer[0] == 'K' && !payload.empty()) {
            p.load_faults[tagged(payload[0])] = payload.substr(1);
        } else if (buffer[0] == 'X') {
            p.exits = true;
        } else if (buffer[0] == 'D') {
            hygiene::descriptor_reported(payload);
        } else if (buffer[0] == 'A') {
            p.section = payload;
        } else if (buffer[0] == 'R' && !payload.empty()) {
            p.have_result = true;
            p.outcome = Outcome{from_letter(payload[0]), payload.substr(1), {}};
        }
        buffer.erase(0, 9 + n);
    }
}

// The call that has run longest, if one has run longer than limit; else, with no call
// running, the case itself if nothing came from it for longer than limit. "" or what hangs.
std::string hanging(const Progress &p, double at, int limit)
{
    if (p.in_flight.empty()) {
        return at - p.last_frame > limit ? std::string("the case") : std::string{};
    }
    auto oldest = p.in_flight.begin();
    for (auto i = p.in_flight.begin(); i != p.in_flight.end(); ++i) {
        if (i->second.second < oldest->second.second) {
            oldest = i;
        }
    }
    return at - oldest->second.second > limit ? oldest->second.first : std::string{};
}

// Whether the process is stopped (the state T of /proc/PID/stat), not hung.
bool is_stopped(pid_t pid)
{
    char path[64], stat[512] = "";
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    ssize_t n = fd.get() >= 0 ? ::read(fd.get(), stat, sizeof stat - 1) : -1;
    stat[n > 0 ? n : 0] = '\0';
    // "PID (comm) S ...": the state follows the last ')', as comm may hold one.
    const char *close = std::strrchr(stat, ')');
    return close != nullptr && close[1] == ' ' && (close[2] == 'T' || close[2] == 't');
}

// A pipe whose two ends close on exec, each owned by its UniqueFd.
bool make_pipe(UniqueFd &read_end, UniqueFd &write_end)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

} // namespace

void load_in_each_case(const LibraryFiles &files)
{
    to_load = files;
}

void exit_at_end()
{
    exit_requested = true;
}

namespace {
// In a case's process: the step it is at, for still_here. Never destroyed: a library's
// thread may call exit() while the case sleeps and resends it, and exit() runs destructors.
std::string &current_step = *new std::string;
}

void step(const std::string &what)
{
    current_step = what;
    frame('S', what);
}

void still_here()
{
    frame('S', current_step);
}

double monotonic_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void sleep_until(double at)
{
    // In slices, each followed by still_here: a wait longer than --timeout is no hang.
    constexpr double SLICE = 0.25;
    for (double now = monotonic_seconds(); now < at; now = monotonic_seconds()) {
        usleep(static_cast<useconds_t>(std::min(at - now, SLICE) * 1e6) + 1);
        still_here();
    }
}

void call_started(unsigned id, const char *name)
{
    char payload[128];
    std::snprintf(payload, sizeof payload, "%u %s", id, name);
    small_frame('B', payload);
}

void call_ended(unsigned id)
{
    char payload[16];
    std::snprintf(payload, sizeof payload, "%u", id);
    small_frame('E', payload);
}

void descriptor_failed(const std::string &name)
{
    frame('D', name);
}

namespace {

// A case's process while it runs: the parent's ends of its pipes, owned here.
struct Running {
    pid_t pid = -1;
    UniqueFd report, output;
    double start = 0;
    CaseReport r;
};

// Starts c in a child process; false (with r.detail) when it could not.
bool spawn(const Case &c, const Settings &settings, Running &run)
{
    run.r = CaseReport{&c, Result::UNRESOLVED, {}, {}, 0, {}, {}};
    UniqueFd report_write, output_write;
    if (!make_pipe(run.report, report_write) || !make_pipe(run.output, output_write)) {
        run.r.detail = std::string("could not make the pipes to a child: ") + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);
    run.start = monotonic_seconds();
    pid_t parent = getpid();
    run.pid = fork();
    if (run.pid < 0) {
        run.r.detail = std::string("could not start a child: ") + std::strerror(errno);
        return false;
    }
    if (run.pid == 0) {
        run.report.reset();
        run.output.reset();
        child(c, settings, parent, report_write.release(), output_write.release());
    }
    setpgid(run.pid, run.pid);
    // Neither pipe is read blocking: a process the library started (and the group kill
    // below may not reach, after setsid) can hold their write ends long after the case.
    fcntl(run.report.get(), F_SETFL, O_NONBLOCK);
    fcntl(run.output.get(), F_SETFL, O_NONBLOCK);
    return true;
}

// Reads what a running case's process sends until it ends or hangs, and judges how it ended.
CaseReport collect(Running &run, int timeout_seconds)
{
    CaseReport &r = run.r;
    const pid_t pid = run.pid;
    const double start = run.start;
    const int report = run.report.get(), output = run.output.get();
    std::string buffer, hung;
    Progress progress;
    progress.last_frame = monotonic_seconds();
    bool report_open = true, output_open = true, timed_out = false, stopped = false;
    int status = 0;
    while (true) {
        pollfd fds[2] = {{report_open ? report : -1, POLLIN, 0}, {output_open ? output : -1, POLLIN, 0}};
        ::poll(fds, 2, 50);
        char chunk[4096];
        if (report_open && (fds[0].revents & (POLLIN | POLLHUP))) {
            ssize_t n = ::read(report, chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, static_cast<size_t>(n));
                parse_frames(buffer, progress, monotonic_seconds());
            } else if (n == 0) {
                report_open = false;
            }
        }
        if (output_open && (fds[1].revents & (POLLIN | POLLHUP))) {
            ssize_t n = ::read(output, chunk, sizeof chunk);
            if (n > 0) {
                if (r.output.size() < OUTPUT_LIMIT) {
                    r.output.append(chunk, static_cast<size_t>(n));
                }
            } else if (n == 0) {
                output_open = false;
            }
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        hung = hanging(progress, monotonic_seconds(), timeout_seconds);
        if (!hung.empty()) {
            timed_out = true;
            stopped = is_stopped(pid);
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    // What the child wrote just before it ended.
    char chunk[4096];
    ssize_t n;
    while (report_open && (n = ::read(report, chunk, sizeof chunk)) > 0) {
        buffer.append(chunk, static_cast<size_t>(n));
    }
    parse_frames(buffer, progress, monotonic_seconds());
    while (output_open && (n = ::read(output, chunk, sizeof chunk)) > 0 && r.output.size() < OUTPUT_LIMIT) {
        r.output.append(chunk, static_cast<size_t>(n));
    }
    // Whatever the library left running in the child's group goes too.
    kill(-pid, SIGKILL);
    r.seconds = monotonic_seconds() - start;

    const std::string &last_step = progress.last_step;
    std::string where = last_step.empty() ? "" : " at the step \"" + last_step + "\"";
    if (timed_out && progress.exits) {
        r.result = Result::FAIL;
        r.detail = "exit() did not end the case's process within " + std::to_string(timeout_seconds) +
                   " s: what a library left to run at exit (an atexit handler, a destructor) waits";
        r.section = "exceptions-and-exits";
    } else if (timed_out && stopped) {
        r.result = Result::FAIL;
        r.detail = "the case's process was stopped (SIGSTOP, SIGTSTP)" + where +
                   ", and did not go on within " + std::to_string(timeout_seconds) +
                   " s: a library that stops its process stops the JVM";
        r.section = "exceptions-and-exits";
    } else if (timed_out && last_step.rfind("loading ", 0) == 0 && progress.in_flight.empty()) {
        r.result = Result::FAIL;
        r.detail = last_step + " did not end within " + std::to_string(timeout_seconds) +
                   " s (a hang, or a load slower than --timeout: a JVM's thread waits for a load as for a call)";
        r.section = "answer-time";
    } else if (timed_out) {
        r.result = Result::FAIL;
        r.detail = (hung == "the case" ? "the case did not go on" : hung + " did not answer") + " within " +
                   std::to_string(timeout_seconds) + " s" + where + " (a hang: the contract's calls return)";
        r.section = "answer-time";
    } else if (progress.garbled) {
        r.result = Result::FAIL;
        r.detail = "the case's report to the kit was overwritten" + where +
                   ": something in the case's process wrote into the kit's own pipe (a library writing to a "
                   "descriptor it did not open)";
        r.section = "descriptors-and-threads";
    } else if (WIFSIGNALED(status)) {
        r.result = Result::FAIL;
        r.detail = "the case's process was " + signal_text(WTERMSIG(status)) + where;
        r.section = "exceptions-and-exits";
    } else if (progress.could_not_open) {
        r.detail = "could not open a library: " + progress.loaded.error;
    } else if (!progress.have_result && WIFEXITED(status) && WEXITSTATUS(status) == CASE_ENDED) {
        r.result = Result::FAIL;
        r.detail = "the case ended" + where +
                   ", but its report never reached the kit: something in the case's process closed or replaced the "
                   "kit's own pipe (a library closing a descriptor it did not open, or dup2 over it)";
        r.section = "descriptors-and-threads";
    } else if (!progress.have_result) {
        r.result = Result::FAIL;
        r.detail = "the case's process exited with status " + std::to_string(WEXITSTATUS(status)) + where +
                   " before the case ended (a library ended the process, in a function or a thread of its own)";
        r.section = "exceptions-and-exits";
    } else if (progress.exits && !(WIFEXITED(status) && WEXITSTATUS(status) == CASE_ENDED)) {
        std::string how = WIFEXITED(status) ? "ended it with status " + std::to_string(WEXITSTATUS(status))
                                            : "left it " + signal_text(WTERMSIG(status));
        r.result = Result::FAIL;
        r.detail = "exit(" + std::to_string(CASE_ENDED) + ") in the case's process, which loaded the libraries, " +
                   how +
                   ": what a library left to run at exit (an atexit handler, a destructor) changed how the "
                   "process ends" +
                   (is_failure(progress.outcome.result) ? "; the case itself: " + progress.outcome.detail : "");
        r.section = "exceptions-and-exits";
    } else {
        r.result = progress.outcome.result;
        r.detail = progress.outcome.detail;
        r.section = progress.section;
    }
    r.loaded = progress.loaded;
    for (int which = 0; which < 2; which++) {
        const std::string &k = progress.load_faults[which];
        size_t newline = k.find('\n');
        if (newline != std::string::npos && load_faults[which].text.empty()) {
            load_faults[which] = {r.c->id, k.substr(newline + 1), k.substr(0, newline)};
        }
    }
    return r;
}

} // namespace

CaseReport run_case(const Case &c, const Settings &settings, int timeout_seconds)
{
    Running run;
    if (!spawn(c, settings, run)) {
        return run.r;
    }
    return collect(run, timeout_seconds);
}

const LoadFault &load_fault_seen(hygiene::Library which)
{
    return load_faults[which];
}
