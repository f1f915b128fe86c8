// Stand-in RSM daemon. Binds a Unix-domain stream socket at the door path, accepts and
// closes connections until SIGTERM or SIGINT. The socket file is left behind on exit
// unless --unlink-on-exit is given, as a crashed daemon leaves its door: the probe then
// reports an exited server.
//
// usage: vuv_odez_doord [--unlink-on-exit] [--pidfile FILE] PATH
// Prints its process id on standard output once it serves the socket.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "door_api.h"
#include "unique_fd.h"

namespace {

constexpr const char *PROGRAM = "vuv_odez_doord";
// Anyone may ask whether the daemon runs: connecting needs write permission on the socket.
// bind creates the file with this mode less the umask, and on Linux nothing but the umask
// at bind sets it without naming the path again (fchmod on a socket leaves the file alone).
constexpr mode_t DOOR_UMASK = 0111;  // 0777 & ~0111 = 0666

volatile sig_atomic_t stop_requested = 0;

void on_stop(int)
{
    stop_requested = 1;
}

int fail(const char *what, const std::string &path)
{
    std::fprintf(stderr, "%s: %s %s: %s\n", PROGRAM, what, path.c_str(), std::strerror(errno));
    return -1;
}

// mkdir -p of the folders above path.
int make_parents(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            return fail("cannot create", dir);
        }
    }
    return 0;
}

bool fill_address(const std::string &path, sockaddr_un *addr)
{
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) {
        return false;
    }
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when path is the door of a server that exited, as RSMConfigLocked() sees it: a
// socket file that nobody listens on, owned by root or by this daemon's user. A link, any
// other file or a door owned by someone else is never taken over.
bool is_stale_socket(const sockaddr_un &addr)
{
    UniqueFd door(::open(addr.sun_path, DOOR_OPEN_FLAGS));
    door_info_t info{};
    return door && door_info(door.get(), &info) == 0 && info.di_target == -1;
}

// bind under DOOR_UMASK, so the socket file is born with its mode.
int bind_open_to_all(int sock, const sockaddr_un &addr)
{
    mode_t old = ::umask(DOOR_UMASK);
    int rc = ::bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    ::umask(old);  // never fails, and leaves bind's errno alone
    return rc;
}

int bind_door(int sock, const std::string &path)
{
    sockaddr_un addr;
    if (!fill_address(path, &addr)) {
        errno = ENAMETOOLONG;
        return fail("cannot bind", path);
    }
    if (bind_open_to_all(sock, addr) == 0) {
        return 0;
    }
    // A stale door of an earlier run is replaced; a live one or any other file is not, and
    // is reported as the address in use, not by the errno the probe of it ended with.
    if (errno == EADDRINUSE) {
        if (!is_stale_socket(addr)) {
            errno = EADDRINUSE;
        } else if (::unlink(addr.sun_path) == 0 && bind_open_to_all(sock, addr) == 0) {
            return 0;
        }
    }
    return fail("cannot bind", path);
}

int write_pidfile(const std::string &pidfile)
{
    FILE *f = std::fopen(pidfile.c_str(), "w");
    if (f == nullptr) {
        return fail("cannot write", pidfile);
    }
    std::fprintf(f, "%ld\n", static_cast<long>(::getpid()));
    return std::fclose(f) == 0 ? 0 : fail("cannot write", pidfile);
}

// Accepts and closes connections until a stop signal arrives. The signals are blocked
// outside ppoll, so one that arrives between the check and the wait is not lost.
int serve(int sock, const sigset_t &wait_mask)
{
    pollfd pfd{sock, POLLIN, 0};
    while (!stop_requested) {
        int n = ::ppoll(&pfd, 1, nullptr, &wait_mask);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror(PROGRAM);
            return -1;
        }
        int conn = ::accept4(sock, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn >= 0) {
            ::close(conn);
        }
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: %s [--unlink-on-exit] [--pidfile FILE] PATH\n", PROGRAM);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    bool unlink_on_exit = false;
    std::string pidfile, path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--unlink-on-exit") {
            unlink_on_exit = true;
        } else if (arg == "--pidfile" && i + 1 < argc) {
            pidfile = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            path = arg;
        } else {
            return usage();
        }
    }
    if (path.empty()) {
        return usage();
    }

    sigset_t stop_signals, wait_mask;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
    sigdelset(&wait_mask, SIGTERM);
    sigdelset(&wait_mask, SIGINT);
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    if (make_parents(path) != 0) {
        return 1;
    }
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock) {
        std::perror(PROGRAM);
        return 1;
    }
    if (bind_door(sock.get(), path) != 0) {
        return 1;
    }
    // The longest queue the system allows: probes that find it full would take the daemon
    // for gone.
    if (::listen(sock.get(), SOMAXCONN) != 0) {
        fail("cannot listen on", path);
        ::unlink(path.c_str());
        return 1;
    }
    if (!pidfile.empty() && write_pidfile(pidfile) != 0) {
        ::unlink(path.c_str());
        return 1;
    }
    std::printf("%ld\n", static_cast<long>(::getpid()));
    std::fflush(stdout);

    int rc = serve(sock.get(), wait_mask);
    if (unlink_on_exit) {
        ::unlink(path.c_str());
    }
    if (!pidfile.empty()) {
        ::unlink(pidfile.c_str());
    }
    return rc == 0 ? 0 : 1;
}
