// The door stand-in and the daemon probe, on sockets and files in a temporary folder.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira_door.h"
#include "door_api.h"
#include "door_compat.h"
#include "unique_fd.h"
#include "harness/jvm.h"

extern char **environ;

namespace {

std::string opened(const std::string &path)
{
    return "DIVizira_RSMConfigLocked file " + path + " opened\n";
}

std::string open_failed(const std::string &path)
{
    return "DIVizira_RSMConfigLocked open failed for " + path + "\nDIVizira_RSMConfigLocked is false\n";
}

std::string not_a_door(const std::string &path)
{
    return "DIVizira_RSMConfigLocked " + path + " is not a door\nDIVizira_RSMConfigLocked is false\n";
}

std::string door_errno(const std::string &path, int err)
{
    return "DIVizira_RSMConfigLocked " + path + " errno = " + std::to_string(err) +
           "\nDIVizira_RSMConfigLocked is false\n";
}

const std::string SERVER_EXITED = "DIVizira_RSMConfigLocked vuv_odez server exited\nDIVizira_RSMConfigLocked is false\n";
const std::string IS_TRUE = "DIVizira_RSMConfigLocked is true\n";
const std::string INVALID_ADDRESS = "DIVizira_RSMConfigLocked internal error (info invalid address)\n";

int count_open_fds()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d != nullptr && readdir(d) != nullptr) {
        ++n;
    }
    if (d != nullptr) {
        closedir(d);
    }
    return n;
}

// Fills the connection queue of the socket listening at path (never accepted) until a
// non-blocking connect gets EAGAIN; the connections stay queued while the result lives.
std::vector<UniqueFd> fill_queue(const std::string &path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    std::vector<UniqueFd> queued;
    for (int i = 0; i < 1000; ++i) {
        UniqueFd client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (connect(client.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            EXPECT_EQ(errno, EAGAIN) << strerror(errno);
            return queued;
        }
        queued.push_back(std::move(client));
    }
    ADD_FAILURE() << "the queue of " << path << " never filled";
    return queued;
}

// A socket of the given type bound at path; listening when listen_too.
UniqueFd bind_socket(const std::string &path, int type, bool listen_too)
{
    UniqueFd sock(socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_TRUE(sock);
    EXPECT_EQ(bind(sock.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << path << ": " << strerror(errno);
    if (listen_too) {
        EXPECT_EQ(listen(sock.get(), 4), 0);
    }
    return sock;
}

// What door_info answered: rc, its errno, and di_target when rc is 0.
struct Answer {
    int rc = -1, err = 0;
    pid_t target = 0;
};

// door_info on path in a child process whose user (real, effective, group) is uid, so that
// the sockets' listener, this process, stays apart from the caller.
Answer info_as(uid_t uid, const std::string &path)
{
    int pipe_fds[2];
    EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    UniqueFd reader(pipe_fds[0]), writer(pipe_fds[1]);
    pid_t pid = fork();
    if (pid == 0) {
        Answer a;
        if (setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0) {
            int fd = open(path.c_str(), DOOR_OPEN_FLAGS);
            door_info_t info{};
            a.rc = door_info(fd, &info);
            a.err = errno;
            a.target = info.di_target;
        } else {
            a.err = -errno;  // never an errno of door_info
        }
        _exit(write(writer.get(), &a, sizeof a) == sizeof a ? 0 : 1);
    }
    writer.reset();
    Answer a;
    EXPECT_EQ(read(reader.get(), &a, sizeof a), static_cast<ssize_t>(sizeof a));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return a;
}

// The answers of many probes, by kind.
struct Tally {
    std::atomic<int> server{0};  // live, di_target the daemon's pid
    std::atomic<int> full{0};    // live, di_target unknown (a full queue)
    std::atomic<int> exited{0};  // di_target -1
    std::atomic<int> other{0};   // a failure or another di_target
    int live() const { return server + full; }
};

// Counts into tally the answers of threads threads, each probing the door at path calls
// times through door_info as the probe does (door_info alone: the probe's log lines would
// only flood the test's output).
void probe_from_threads(const std::string &path, int threads, int calls, pid_t server, Tally &tally)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < calls; ++i) {
                UniqueFd fd(open(path.c_str(), DOOR_OPEN_FLAGS));
                door_info_t info{};
                int rc = fd ? door_info(fd.get(), &info) : -1;
                std::atomic<int> &kind = rc != 0                                 ? tally.other
                                         : info.di_target == server              ? tally.server
                                         : info.di_target == DOOR_TARGET_UNKNOWN ? tally.full
                                         : info.di_target == -1                  ? tally.exited
                                                                                 : tally.other;
                ++kind;
            }
        });
    }
    for (std::thread &w : workers) {
        w.join();
    }
}

class Door : public ::testing::Test {
protected:
    void SetUp() override
    {
        // /tmp rather than the build folder: a socket path must fit sun_path (108 bytes).
        char pattern[] = "/tmp/divizira-door.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string at(const char *name) const { return dir + "/" + name; }

    void make_file(const std::string &path)
    {
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a door\n", f);
        std::fclose(f);
    }

    // door_info on a fresh O_PATH descriptor of path.
    int info_of(const std::string &path, door_info_t *info, int *err)
    {
        UniqueFd fd(open(path.c_str(), O_PATH | O_CLOEXEC));
        EXPECT_TRUE(fd) << path;
        errno = 0;
        int rc = door_info(fd.get(), info);
        *err = errno;
        return rc;
    }

    // Starts the stand-in daemon at door; *pid is its process id once it listens, 0 when
    // the test is skipped (no daemon given) or has failed.
    void start_daemon(const std::string &door, pid_t *pid)
    {
        *pid = 0;
        const char *doord = std::getenv("DIVIZIRA_DOORD");
        if (doord == nullptr) {
            GTEST_SKIP() << "DIVIZIRA_DOORD (the stand-in daemon's path) is not set";
        }
        std::string pidfile = at("doord.pid");
        std::string args[] = {doord, "--pidfile", pidfile, door};
        char *argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t spawned = 0;
        int rc = posix_spawn(&spawned, doord, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0) << doord << ": " << strerror(rc);
        for (int i = 0; i < 500; ++i) {
            if (access(pidfile.c_str(), F_OK) == 0) {  // written once the socket listens
                *pid = spawned;
                return;
            }
            usleep(10000);
        }
        kill(spawned, SIGKILL);
        waitpid(spawned, nullptr, 0);
        FAIL() << "the daemon wrote no pid file within 5 s";
    }

    // Stops the daemon with SIGTERM; it must exit with 0.
    void stop_daemon(pid_t pid)
    {
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    std::string dir;
    JNIEnv *env = jvm_env();
    NativeFrame frame{env};
};

TEST_F(Door, DoorInfoTellsTheCasesApart)
{
    // "live" never accepts and never answers: without a protocol, a listener is a server.
    UniqueFd live = bind_socket(at("live"), SOCK_STREAM, true);
    UniqueFd full = bind_socket(at("full"), SOCK_STREAM, true);
    std::vector<UniqueFd> queued = fill_queue(at("full"));
    { UniqueFd closed = bind_socket(at("stale"), SOCK_STREAM, true); }
    UniqueFd unlistened = bind_socket(at("bound"), SOCK_STREAM, false);
    UniqueFd datagram = bind_socket(at("dgram"), SOCK_DGRAM, false);
    make_file(at("plain"));
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);

    struct Case {
        const char *name;
        int rc, err;
        pid_t target;  // when rc is 0
    } cases[] = {
        {"live", 0, 0, getpid()},   {"full", 0, 0, DOOR_TARGET_UNKNOWN},
        {"stale", 0, 0, -1},        {"bound", 0, 0, -1},
        {"plain", -1, EBADF, 0},    {"folder", -1, EBADF, 0},     {"dgram", -1, EPROTOTYPE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        door_info_t info{-2};
        int err = 0;
        EXPECT_EQ(info_of(at(c.name), &info, &err), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(info.di_target, c.target);
        } else {
            EXPECT_EQ(err, c.err);
            EXPECT_EQ(info.di_target, -2) << "left unfilled on failure";
        }
    }
}

TEST_F(Door, NullDescriptionIsAnInvalidAddress)
{
    UniqueFd live = bind_socket(at("live"), SOCK_STREAM, true);
    int err = 0;
    EXPECT_EQ(info_of(at("live"), nullptr, &err), -1);
    EXPECT_EQ(err, EFAULT);
}

TEST_F(Door, ClosedDescriptorIsABadDescriptor)
{
    int fd = open(dir.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
    door_info_t info{};
    EXPECT_EQ(door_info(fd, &info), -1);
    EXPECT_EQ(errno, EBADF);
}

// The probe talks to the file it opened: a door replaced after the open does not count.
TEST_F(Door, ConnectionReachesTheOpenedFile)
{
    UniqueFd live = bind_socket(at("door"), SOCK_STREAM, true);
    UniqueFd fd(open(at("door").c_str(), O_PATH | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(rename(at("door").c_str(), at("moved").c_str()), 0);
    { UniqueFd closed = bind_socket(at("door"), SOCK_STREAM, true); }
    door_info_t info{};
    ASSERT_EQ(door_info(fd.get(), &info), 0);
    EXPECT_EQ(info.di_target, getpid());
}

// The server's process id is the daemon's, not the caller's.
TEST_F(Door, DaemonProgramIsTheServer)
{
    std::string door = at("rsm/vuv_odez_door");
    pid_t pid = 0;
    start_daemon(door, &pid);
    if (pid == 0) {
        return;  // skipped or failed, and said why
    }
    door_info_t info{};
    int err = 0;
    EXPECT_EQ(info_of(door, &info, &err), 0);
    EXPECT_EQ(info.di_target, pid);

    stop_daemon(pid);
    EXPECT_EQ(info_of(door, &info, &err), 0) << "the socket file stays behind";
    EXPECT_EQ(info.di_target, -1);
}

// Probes from many threads at once fill the daemon's connection queue; a full queue still
// has a listener behind it, so every answer is "live" while the daemon runs, and "exited"
// once it has stopped.
TEST_F(Door, EveryProbeFrom32ThreadsFindsTheDaemon)
{
    constexpr int threads = 32, calls = 2000;
    std::string door = at("rsm/vuv_odez_door");
    pid_t pid = 0;
    start_daemon(door, &pid);
    if (pid == 0) {
        return;
    }
    Tally running, stopped;
    probe_from_threads(door, threads, calls, pid, running);
    stop_daemon(pid);
    probe_from_threads(door, threads, calls, pid, stopped);
    std::printf("%d threads x %d probes, daemon running: %d true (%d of the daemon's pid, %d with a full queue), "
                "%d false\n", threads, calls, running.live(), running.server.load(), running.full.load(),
                running.other.load() + running.exited.load());
    std::printf("daemon stopped: %d true, %d false (%d exited)\n", stopped.live(),
                stopped.other.load() + stopped.exited.load(), stopped.exited.load());
    EXPECT_EQ(running.live(), threads * calls);
    EXPECT_EQ(stopped.exited.load(), threads * calls);
}

// Who may bind a socket in the door's folder is not known, so only a socket file of root or
// of the calling user is a door. The probes run in children, as root and as the user nobody.
TEST_F(Door, OnlyASocketOfRootOrOfTheCallerIsADoor)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a socket file another owner needs root";
    }
    constexpr uid_t NOBODY = 65534, OTHER = 65533;
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0) << "the child must reach the sockets";
    UniqueFd root = bind_socket(at("root"), SOCK_STREAM, true);
    UniqueFd nobody = bind_socket(at("nobody"), SOCK_STREAM, true);
    UniqueFd other = bind_socket(at("other"), SOCK_STREAM, true);
    ASSERT_EQ(chmod(at("root").c_str(), 0666), 0);  // as the daemon leaves its door
    ASSERT_EQ(lchown(at("nobody").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(lchown(at("other").c_str(), OTHER, OTHER), 0);

    struct Case {
        const char *name;
        uid_t caller;
        int rc, err;
    } cases[] = {
        {"root", 0, 0, 0},       {"nobody", 0, -1, EBADF},      {"other", 0, -1, EBADF},
        {"root", NOBODY, 0, 0},  {"nobody", NOBODY, 0, 0},      {"other", NOBODY, -1, EBADF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " probed by uid " + std::to_string(c.caller));
        Answer a = info_as(c.caller, at(c.name));
        EXPECT_EQ(a.rc, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(a.target, getpid());
        } else {
            EXPECT_EQ(a.err, c.err);
        }
    }

    jboolean result = JNI_TRUE;
    Output o = capture([&] { result = probe_door(env, at("nobody").c_str()); });
    EXPECT_EQ(result, JNI_FALSE);
    EXPECT_TRUE(LogIs(o.err, {opened(at("nobody")), not_a_door(at("nobody"))}));
}

// Every answer of the probe, with its lines; the descriptor is closed on every path.
TEST_F(Door, ProbeLogsItsReasoningAndAnswers)
{
    UniqueFd live = bind_socket(at("live"), SOCK_STREAM, true);
    UniqueFd full = bind_socket(at("full"), SOCK_STREAM, true);
    std::vector<UniqueFd> queued = fill_queue(at("full"));
    { UniqueFd closed = bind_socket(at("stale"), SOCK_STREAM, true); }
    UniqueFd datagram = bind_socket(at("dgram"), SOCK_DGRAM, false);
    make_file(at("plain"));
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink(at("live").c_str(), at("link").c_str()), 0);  // not followed

    struct Case {
        const char *name;
        jboolean result;
        std::vector<std::string> lines;
    } cases[] = {
        {"full", JNI_TRUE, {opened(at("full")), IS_TRUE}},
        {"missing", JNI_FALSE, {open_failed(at("missing"))}},
        {"plain", JNI_FALSE, {opened(at("plain")), not_a_door(at("plain"))}},
        {"folder", JNI_FALSE, {opened(at("folder")), not_a_door(at("folder"))}},
        {"link", JNI_FALSE, {opened(at("link")), not_a_door(at("link"))}},
        {"stale", JNI_FALSE, {opened(at("stale")), SERVER_EXITED}},
        {"dgram", JNI_FALSE, {opened(at("dgram")), door_errno(at("dgram"), EPROTOTYPE)}},
        {"live", JNI_TRUE, {opened(at("live")), IS_TRUE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int fds = count_open_fds();
        jboolean result = JNI_FALSE;
        Output o = capture([&] { result = probe_door(env, at(c.name).c_str()); });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(LogIs(o.err, c.lines));
        EXPECT_TRUE(o.out.empty());
        EXPECT_TRUE(NoException(env));
        EXPECT_EQ(count_open_fds(), fds);
    }
}

// Outcomes of door_info that a socket cannot be made to give here.
TEST_F(Door, InvalidAddressRaisesAndOtherErrnosAnswerFalse)
{
    const char *path = "/somewhere/door";
    jboolean result = JNI_FALSE;
    Output o = capture([&] { result = answer_door_info(env, path, -1, EFAULT, 0); });
    EXPECT_EQ(result, JNI_TRUE) << "returned beside the pending exception";
    EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", INVALID_ADDRESS));
    EXPECT_TRUE(LogIs(o.err, {INVALID_ADDRESS}));

    o = capture([&] { result = answer_door_info(env, path, -1, EACCES, 0); });
    EXPECT_EQ(result, JNI_FALSE);
    EXPECT_TRUE(LogIs(o.err, {door_errno(path, 13)}));
    EXPECT_TRUE(NoException(env));

    // A process id is an answer, whatever its value, but -1.
    o = capture([&] { result = answer_door_info(env, path, 0, 0, 1); });
    EXPECT_EQ(result, JNI_TRUE);
    EXPECT_TRUE(LogIs(o.err, {IS_TRUE}));
}

// The exported method probes the fixed door path.
TEST_F(Door, RsmConfigLockedProbesTheFixedPath)
{
    EXPECT_STREQ(DOOR_PATH, "/var/hpc/rsm/vuv_odez_door");
    if (access(DOOR_PATH, F_OK) == 0) {
        GTEST_SKIP() << DOOR_PATH << " exists on this machine (covered by the namespace tests)";
    }
    jboolean result = JNI_TRUE;
    Output o = capture([&] { result = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_RSMConfigLocked(env, nullptr); });
    EXPECT_EQ(result, JNI_FALSE);
    EXPECT_TRUE(LogIs(o.err, {open_failed(DOOR_PATH)}));
    EXPECT_TRUE(NoException(env));
}

} // namespace
