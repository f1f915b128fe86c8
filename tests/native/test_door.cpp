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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

    std::string dir;
    JNIEnv *env = jvm_env();
    NativeFrame frame{env};
};

TEST_F(Door, DoorInfoTellsTheCasesApart)
{
    UniqueFd live = bind_socket(at("live"), SOCK_STREAM, true);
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
        {"live", 0, 0, getpid()},   {"stale", 0, 0, -1},          {"bound", 0, 0, -1},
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
    const char *doord = std::getenv("DIVIZIRA_DOORD");
    if (doord == nullptr) {
        GTEST_SKIP() << "DIVIZIRA_DOORD (the stand-in daemon's path) is not set";
    }
    std::string door = at("rsm/vuv_odez_door"), pidfile = at("doord.pid");
    std::string args[] = {doord, "--pidfile", pidfile, door};
    char *argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, doord, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    bool listening = false;
    for (int i = 0; i < 500 && !listening; ++i) {
        listening = access(pidfile.c_str(), F_OK) == 0;  // written once the socket listens
        if (!listening) {
            usleep(10000);
        }
    }
    if (!listening) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the daemon wrote no pid file within 5 s";
    }

    door_info_t info{};
    int err = 0;
    EXPECT_EQ(info_of(door, &info, &err), 0);
    EXPECT_EQ(info.di_target, pid);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(info_of(door, &info, &err), 0) << "the socket file stays behind";
    EXPECT_EQ(info.di_target, -1);
}

// Every answer of the probe, with its lines; the descriptor is closed on every path.
TEST_F(Door, ProbeLogsItsReasoningAndAnswers)
{
    UniqueFd live = bind_socket(at("live"), SOCK_STREAM, true);
    { UniqueFd closed = bind_socket(at("stale"), SOCK_STREAM, true); }
    UniqueFd datagram = bind_socket(at("dgram"), SOCK_DGRAM, false);
    make_file(at("plain"));
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);

    struct Case {
        const char *name;
        jboolean result;
        std::vector<std::string> lines;
    } cases[] = {
        {"missing", JNI_FALSE, {open_failed(at("missing"))}},
        {"plain", JNI_FALSE, {opened(at("plain")), not_a_door(at("plain"))}},
        {"folder", JNI_FALSE, {opened(at("folder")), not_a_door(at("folder"))}},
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
