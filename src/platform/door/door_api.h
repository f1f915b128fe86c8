// The door interface of the daemon probe: where the door file is, how the probe opens it,
// and door_info from the platform's own <door.h> and libdoor, or from door_compat.h where
// there are no doors. Shared by RSMConfigLocked() and the conformance kit, so that both
// probe the door alike.
#ifndef DIVIZIRA_DOOR_API_H
#define DIVIZIRA_DOOR_API_H

#if DIVIZIRA_DOOR_COMPAT
#include "door_compat.h"
#else
#include <door.h>
#include <fcntl.h>
constexpr int DOOR_OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;  // a link at the path is not followed
#endif

// The RSM daemon's door file.
constexpr const char *DOOR_PATH = "/var/hpc/rsm/vuv_odez_door";

#endif
