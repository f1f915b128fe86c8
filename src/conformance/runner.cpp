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

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "unique_fd.h"

namespace {

// What a child writes on its report pipe: frames of a kind letter, the payload's length
// in 8 hex digits, the payload. 'S': the step it is at; 'A': the anchor of the contract's
// section a FAIL names (before its 'R'); 'R': the result letter, then the detail.
int report_fd = -1;
constexpr size_t OUTPUT_LIMIT = 64 * 1024;
// The result letters, in the order of enum Result.
constexpr char RESULT_LETTERS[] = {'P', 'W', 'F', 'R', 'U', 'T', 'S'};
static_assert(sizeof RESULT_LETTERS == RESULT_COUNT, "a letter for each result");

void write_all(int fd, const char *data, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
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

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

[[noreturn]] void child(const Case &c, const Context &ctx, pid_t parent, int report, int output)
{
    setpgid(0, 0);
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
    Outcome o{Result::UNRESOLVED, {}, {}};
    // An exception of the kit's own (out of memory) is not the library's failure.
    try {
        o = c.run(ctx);
    } catch (const std::exception &e) {
        o = unresolved(std::string("the kit's check itself failed: ") + e.what());
    }
    if (!o.section.empty()) {
        frame('A', o.section);
    }
    frame('R', std::string(1, RESULT_LETTERS[static_cast<int>(o.result)]) + o.detail);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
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

// Takes the complete frames off the front of buffer.
void parse_frames(std::string &buffer, std::string &last_step, bool &have_result, Outcome &outcome)
{
    while (buffer.size() >= 9) {
        size_t n = std::strtoul(buffer.substr(1, 8).c_str(), nullptr, 16);
        if (buffer.size() < 9 + n) {
            return;
        }
        std::string payload = buffer.substr(9, n);
        if (buffer[0] == 'S') {
            last_step = payload;
        } else if (buffer[0] == 'A') {
            outcome.section = payload;
        } else if (buffer[0] == 'R' && !payload.empty()) {
            have_result = true;
            outcome.result = from_letter(payload[0]);
            outcome.detail = payload.substr(1);
        }
        buffer.erase(0, 9 + n);
    }
}

std::string signal_text(int sig)
{
    const char *abbrev = sigabbrev_np(sig);
    return "killed by signal " + std::to_string(sig) + (abbrev ? std::string(" (SIG") + abbrev + ")" : "");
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

void step(const std::string &what)
{
    frame('S', what);
}

CaseReport run_case(const Case &c, const Context &ctx, int timeout_seconds)
{
    CaseReport r{&c, Result::UNRESOLVED, {}, {}, {}, 0};
    // The parent's ends are owned here, so that every way out of this function closes them.
    UniqueFd report_read, report_write, output_read, output_write;
    if (!make_pipe(report_read, report_write) || !make_pipe(output_read, output_write)) {
        r.detail = std::string("could not make the pipes to a child: ") + std::strerror(errno);
        return r;
    }
    std::fflush(nullptr);
    double start = now();
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        r.detail = std::string("could not start a child: ") + std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        report_read.reset();
        output_read.reset();
        child(c, ctx, parent, report_write.release(), output_write.release());
    }
    setpgid(pid, pid);
    report_write.reset();
    output_write.reset();
    const int report = report_read.get(), output = output_read.get();
    // Neither pipe is read blocking: a process the library started (and the group kill
    // below may not reach, after setsid) can hold their write ends long after the case.
    fcntl(report, F_SETFL, O_NONBLOCK);
    fcntl(output, F_SETFL, O_NONBLOCK);

    std::string buffer, last_step;
    bool have_result = false, report_open = true, output_open = true, timed_out = false;
    Outcome outcome{Result::UNRESOLVED, {}, {}};
    int status = 0;
    double deadline = start + timeout_seconds;
    while (true) {
        pollfd fds[2] = {{report_open ? report : -1, POLLIN, 0}, {output_open ? output : -1, POLLIN, 0}};
        ::poll(fds, 2, 50);
        char chunk[4096];
        if (report_open && (fds[0].revents & (POLLIN | POLLHUP))) {
            ssize_t n = ::read(report, chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, static_cast<size_t>(n));
                parse_frames(buffer, last_step, have_result, outcome);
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
        if (now() > deadline) {
            timed_out = true;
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
    parse_frames(buffer, last_step, have_result, outcome);
    while (output_open && (n = ::read(output, chunk, sizeof chunk)) > 0 && r.output.size() < OUTPUT_LIMIT) {
        r.output.append(chunk, static_cast<size_t>(n));
    }
    // Whatever the library left running in the child's group goes too.
    kill(-pid, SIGKILL);
    r.seconds = now() - start;

    std::string where = last_step.empty() ? "" : " at the step \"" + last_step + "\"";
    if (timed_out) {
        r.result = Result::FAIL;
        r.detail = "did not finish within " + std::to_string(timeout_seconds) + " s" + where +
                   " (a hang: the contract's calls return)";
        r.section = "answer-time";
    } else if (WIFSIGNALED(status)) {
        r.result = Result::FAIL;
        r.detail = "the case's process was " + signal_text(WTERMSIG(status)) + where;
        r.section = "exceptions-and-exits";
    } else if (!have_result) {
        r.result = Result::FAIL;
        r.detail = "the case's process exited with status " + std::to_string(WEXITSTATUS(status)) + where +
                   " before the case ended (a library function ended the process)";
        r.section = "exceptions-and-exits";
    } else {
        r.result = outcome.result;
        r.detail = outcome.detail;
        r.section = outcome.section;
    }
    return r;
}
