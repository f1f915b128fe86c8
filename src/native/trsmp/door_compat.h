// Stand-in for the door IPC library on Linux, which has no doors: the daemon's door is
// a Unix-domain stream socket bound at the door path. A platform with real doors uses its
// own <door.h> and does not compile this layer.
#ifndef DIVIZIRA_DOOR_COMPAT_H
#define DIVIZIRA_DOOR_COMPAT_H

#include <sys/types.h>

#include <cstddef>

#include <utility>

// The description of a door; only the server's process id is known here.
struct door_info_t {
    pid_t di_target; // the server's process id, -1 once the server has exited
};
static_assert(offsetof(door_info_t, di_target) == 0, "di_target is the first field");

// Fills info for the door open on fd. Returns 0, or -1 with errno set:
//   EBADF   fd does not refer to a door (not a socket);
//   EFAULT  info is null;
//   other   the failure of the connection to the socket (di_target is not filled).
// A socket that nobody listens on any more (a connection refused) is an exited server:
// 0 with di_target -1. The connection goes through /proc/self/fd/N, so it reaches the
// very file that fd refers to, even if the path was replaced since.
int door_info(int fd, door_info_t *info);

// Owns a descriptor; closes it on every path.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

#endif
