// The door interface of the daemon probe, and how the probe opens the door file: the
// platform's own <door.h> and libdoor, or door_compat.h where there are no doors. Shared
// by RSMConfigLocked() and the conformance kit, so that both probe the door alike.
#ifndef DIVIZIRA_DOOR_API_H
#define DIVIZIRA_DOOR_API_H

#if DIVIZIRA_DOOR_COMPAT
#include "door_compat.h"
#else
#include <door.h>
#include <fcntl.h>
constexpr int DOOR_OPEN_FLAGS = O_RDONLY | O_CLOEXEC;
#endif

#endif
