// Daemon probe and user validation.
#include "divizira_door.h"

#include <crypt.h>
#include <fcntl.h>
#include <shadow.h>

#include <cerrno>
#include <cstring>

#include "c_memory.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"
#include "door_api.h"
#include "unique_fd.h"

namespace {

constexpr const char *MSG_OPEN_FAILED =
    "DIVizira_RSMConfigLocked open failed for %s\nDIVizira_RSMConfigLocked is false\n";
constexpr const char *MSG_OPENED = "DIVizira_RSMConfigLocked file %s opened\n";
constexpr const char *MSG_NOT_A_DOOR = "DIVizira_RSMConfigLocked %s is not a door\nDIVizira_RSMConfigLocked is false\n";
constexpr const char *MSG_INVALID_ADDRESS = "DIVizira_RSMConfigLocked internal error (info invalid address)\n";
constexpr const char *MSG_DOOR_ERRNO = "DIVizira_RSMConfigLocked %s errno = %d\nDIVizira_RSMConfigLocked is false\n";
constexpr const char *MSG_SERVER_EXITED =
    "DIVizira_RSMConfigLocked vuv_odez server exited\nDIVizira_RSMConfigLocked is false\n";
constexpr const char *MSG_IS_TRUE = "DIVizira_RSMConfigLocked is true\n";

// The shadow entry's text buffer starts at this size and doubles on ERANGE up to the cap.
constexpr size_t SPWD_BUFFER_START = 1024;
constexpr size_t SPWD_BUFFER_CAP = size_t{1} << 20;

// The user name and password of one validateUser call, wiped on every way out.
struct Credentials {
    char user[USER_BUFFER_SIZE] = {};
    char password[USER_BUFFER_SIZE] = {};

    Credentials() = default;
    Credentials(const Credentials &) = delete;
    Credentials &operator=(const Credentials &) = delete;
    ~Credentials()
    {
        explicit_bzero(user, sizeof user);
        explicit_bzero(password, sizeof password);
    }
};

// The stored hash of user into the entry, its texts in buffer. False when there is no
// entry or the lookup failed.
bool lookup_shadow(const char *user, spwd *entry, WipedPtr<char> &buffer)
{
    for (size_t size = SPWD_BUFFER_START; size <= SPWD_BUFFER_CAP; size *= 2) {
        if (!buffer.allocate(size)) {
            return false;
        }
        spwd *result = nullptr;
        int rc = getspnam_r(user, entry, buffer.get(), buffer.size(), &result);
        if (rc != ERANGE) {
            return rc == 0 && result != nullptr;
        }
    }
    return false;
}

// Hashes the password once: with the stored hash as the setting, or, when there is none
// that crypt takes (stored null, a locked or unknown form), with the dummy setting, so
// that a call for an unknown user costs what a call for a known one does.
bool password_matches(const char *password, const char *stored)
{
    WipedPtr<crypt_data> state;
    if (!state.allocate(1)) {
        return false;
    }
    constexpr int size = static_cast<int>(sizeof(crypt_data));
    const char *hashed = stored != nullptr ? crypt_rn(password, stored, state.get(), size) : nullptr;
    if (hashed == nullptr) {
        crypt_rn(password, DUMMY_HASH_SETTING, state.get(), size);
        return false;
    }
    return same_hash(hashed, stored);
}

} // namespace

bool same_hash(const char *computed, const char *stored)
{
    size_t n = std::strlen(computed);
    size_t m = std::strlen(stored);
    unsigned char differ = n != m ? 1 : 0;
    for (size_t i = 0; i < n && i < m; i++) {
        differ |= static_cast<unsigned char>(computed[i] ^ stored[i]);
    }
    return differ == 0;
}

jboolean answer_door_info(JNIEnv *env, const char *path, int rc, int err, int target)
{
    if (rc < 0) {
        if (err == EBADF) {
            log_into(msg_string, MSG_NOT_A_DOOR, path);
            return JNI_FALSE;
        }
        if (err == EFAULT) {
            fail_text(env, MSG_INVALID_ADDRESS);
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
        err = errno;
    } // the descriptor is closed before the answer is given
    return answer_door_info(env, path, rc, err, info.di_target);
}

JNIEXPORT jboolean JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_RSMConfigLocked(JNIEnv *env, jclass)
{
    return probe_door(env, DOOR_PATH);
}

JNIEXPORT jboolean JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_validateUser(JNIEnv *env, jclass,
                                                                                          jstring user,
                                                                                          jstring password)
{
    Credentials creds;
    if (jstring_to_string(env, user, creds.user, USER_BUFFER_SIZE) == nullptr ||
        jstring_to_string(env, password, creds.password, USER_BUFFER_SIZE) == nullptr) {
        return JNI_FALSE;
    }
    spwd entry{};
    WipedPtr<char> texts;
    // No entry, a failed lookup and an account without a stored hash are never validated,
    // whatever the password; the password is hashed all the same.
    const char *stored = nullptr;
    if (lookup_shadow(creds.user, &entry, texts) && entry.sp_pwdp != nullptr && entry.sp_pwdp[0] != '\0') {
        stored = entry.sp_pwdp;
    }
    return password_matches(creds.password, stored) ? JNI_TRUE : JNI_FALSE;
}
