// Door stand-in over Unix-domain stream sockets (see door_compat.h).
#include "door_compat.h"
#include "unique_fd.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int door_info(int fd, door_info_t *info)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return -1;
    }
    // Anyone who may write to the door's folder can bind a socket there: only one of root or
    // of this process's own user is taken for the daemon's.
    if (!S_ISSOCK(st.st_mode) || (st.st_uid != 0 && st.st_uid != ::geteuid())) {
        errno = EBADF;
        return -1;
    }
    if (info == nullptr) {
        errno = EFAULT;
        return -1;
    }

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d", fd);

    // Non-blocking: a server whose backlog is full answers EAGAIN at once instead of
    // holding the calling Java thread.
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock) {
        return -1;
    }
    if (::connect(sock.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        if (errno == ECONNREFUSED) {
            info->di_target = -1;
            return 0;
        }
        // A full connection queue belongs to a listener, so the server lives; with no
        // connection there is no peer to ask for its process id.
        if (errno == EAGAIN) {
            info->di_target = DOOR_TARGET_UNKNOWN;
            return 0;
        }
        return -1;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(sock.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        return -1;
    }
    info->di_target = cred.pid;
    return 0;
}
