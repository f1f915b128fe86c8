// Stand-in for the door IPC library on Linux, which has no doors: the daemon's door is
// a Unix-domain stream socket bound at the door path. A platform with real doors builds
// with DIVIZIRA_DOOR_COMPAT=OFF: its own <door.h> and libdoor take this layer's place.
#ifndef DIVIZIRA_DOOR_COMPAT_H
#define DIVIZIRA_DOOR_COMPAT_H

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>

// How the door file is opened: a read-only open of a socket file fails on Linux (ENXIO),
// so O_PATH; the door is never opened for writing either way. A symbolic link at the path is
// not followed (whoever could plant it could point it at any socket): the descriptor is the
// link's own, and door_info finds no socket there.
constexpr int DOOR_OPEN_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The description of a door; only the server's process id is known here.
struct door_info_t {
    pid_t di_target; // the server's process id, -1 once the server has exited
};
static_assert(offsetof(door_info_t, di_target) == 0, "di_target is the first field");

// di_target of a live server whose process id cannot be learnt: its connection queue is
// full, so no connection is made. 0 is no process's id, and it is not -1, so it answers
// "the server lives".
constexpr pid_t DOOR_TARGET_UNKNOWN = 0;

// Fills info for the door open on fd. Returns 0, or -1 with errno set:
//   EBADF   fd does not refer to a door: not a socket, or a socket file owned by neither
//           root nor this process's effective user;
//   EFAULT  info is null;
//   other   the failure of the connection to the socket (di_target is not filled).
// A socket that accepts the connection is a live server: di_target is its listener's
// process id. Whether it would ever answer cannot be told without a protocol, so a
// listener that never accepts or never answers counts too. A socket whose queue is full
// (EAGAIN) is a live server of DOOR_TARGET_UNKNOWN; one that nobody listens on any more
// (a connection refused) is an exited server, di_target -1. The connection goes through
// /proc/self/fd/N, so it reaches the very file that fd refers to, even if the path was
// replaced since.
int door_info(int fd, door_info_t *info);

#endif
