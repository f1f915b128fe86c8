// Daemon probe.
#include "divizira_door.h"

#include <fcntl.h>

#include <cerrno>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"
#include "door_api.h"
#include "unique_fd.h"

namespace {

// Opens the door file, asks door_info about it and turns the result into a Java boolean, logging
// the reasons on the way. The JNI entry only supplies DOOR_PATH; probe_door makes the system calls
// and passes their plain results on. The decision rests on those values alone, so answer_door_info
// needs no open descriptor.
constexpr const char *MSG_OPEN_FAILED =
    "DIVizira_RSMConfigLocked open failed for %s\nDIVizira_RSMConfigLocked is false\n";
constexpr const char *MSG_OPENED = "DIVizira_RSMConfigLocked file %s opened\n";
constexpr const char *MSG_NOT_A_DOOR = "DIVizira_RSMConfigLocked %s is not a door\nDIVizira_RSMConfigLocked is false\n";
constexpr const char *MSG_INVALID_ADDRESS = "DIVizira_RSMConfigLocked internal error (info invalid address)\n";
constexpr const char *MSG_DOOR_ERRNO = "DIVizira_RSMConfigLocked %s errno = %d\nDIVizira_RSMConfigLocked is false\n";
constexpr const char *MSG_SERVER_EXITED =
    "DIVizira_RSMConfigLocked vuv_odez server exited\nDIVizira_RSMConfigLocked is false\n";
constexpr const char *MSG_IS_TRUE = "DIVizira_RSMConfigLocked is true\n";

} // namespace

jboolean answer_door_info(JNIEnv *env, const char *path, int rc, int err, int target)
{
    // Tested before target, which door_info has not filled in on failure: with rc -1 and err
    // EBADF, target is still the 0 from probe_door, which would otherwise pass for a live server.
    if (rc < 0) {
        if (err == EBADF) {
            log_into(msg_string, MSG_NOT_A_DOOR, path);
            return JNI_FALSE;
        }
        if (err == EFAULT) {
            fail_text(env, MSG_INVALID_ADDRESS);
            // The pending exception reaches the Java caller in place of this value.
            return JNI_TRUE;
        }
        log_into(msg_string, MSG_DOOR_ERRNO, path, err);
        return JNI_FALSE;
    }
    if (target == -1) {
        log_text(MSG_SERVER_EXITED);
        return JNI_FALSE;
    }
    log_text(MSG_IS_TRUE);
    return JNI_TRUE;
}

jboolean probe_door(JNIEnv *env, const char *path)
{
    int rc, err;
    door_info_t info{};
    {
        UniqueFd door(::open(path, DOOR_OPEN_FLAGS));
        if (!door) {
            log_into(msg_string, MSG_OPEN_FAILED, path);
            return JNI_FALSE;
        }
        log_into(msg_string, MSG_OPENED, path);
        rc = door_info(door.get(), &info);
        // Copied inside the scope because closing the descriptor may overwrite errno; it has
        // meaning only when rc is negative.
        err = errno;
    } // the descriptor is closed before the answer is given
    return answer_door_info(env, path, rc, err, info.di_target);
}

JNIEXPORT jboolean JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_RSMConfigLocked(JNIEnv *env, jclass)
{
    return probe_door(env, DOOR_PATH);
}

