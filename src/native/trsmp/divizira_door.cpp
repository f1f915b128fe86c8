// Daemon probe and user validation.
#include "divizira_door.h"

#include <crypt.h>
#include <fcntl.h>
#include <shadow.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"
#include "unique_fd.h"
#if DIVIZIRA_DOOR_COMPAT
#include "door_compat.h"
#else
#include <door.h>
constexpr int DOOR_OPEN_FLAGS = O_RDONLY | O_CLOEXEC;
#endif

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

// A zero-filled heap buffer that is wiped before it is released, for texts that hold
// secrets (hashes, the crypt state).
class WipedBuffer {
public:
    WipedBuffer() = default;
    ~WipedBuffer() { reset(); }
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;

    // Replaces the buffer with a new zero-filled one of size bytes; false when out of memory.
    bool allocate(size_t size)
    {
        reset();
        data_ = std::calloc(1, size);
        size_ = data_ != nullptr ? size : 0;
        return data_ != nullptr;
    }
    void *data() const { return data_; }
    size_t size() const { return size_; }

private:
    void reset()
    {
        if (data_ != nullptr) {
            explicit_bzero(data_, size_);
            std::free(data_);
        }
        data_ = nullptr;
        size_ = 0;
    }

    void *data_ = nullptr;
    size_t size_ = 0;
};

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
bool lookup_shadow(const char *user, spwd *entry, WipedBuffer &buffer)
{
    for (size_t size = SPWD_BUFFER_START; size <= SPWD_BUFFER_CAP; size *= 2) {
        if (!buffer.allocate(size)) {
            return false;
        }
        spwd *result = nullptr;
        int rc = getspnam_r(user, entry, static_cast<char *>(buffer.data()), buffer.size(), &result);
        if (rc != ERANGE) {
            return rc == 0 && result != nullptr;
        }
    }
    return false;
}

bool password_matches(const char *password, const char *stored)
{
    WipedBuffer state;
    if (!state.allocate(sizeof(crypt_data))) {
        return false;
    }
    const char *hashed = crypt_rn(password, stored, state.data(), static_cast<int>(state.size()));
    return hashed != nullptr && std::strcmp(hashed, stored) == 0;
}

} // namespace

jboolean answer_door_info(JNIEnv *env, const char *path, int rc, int err, int target)
{
    if (rc < 0) {
        if (err == EBADF) {
            compose(MSG_NOT_A_DOOR, path);
            log_buffer();
            return JNI_FALSE;
        }
        if (err == EFAULT) {
            compose("%s", MSG_INVALID_ADDRESS);
            log_buffer();
            raise_buffer(env);
            return JNI_TRUE;
        }
        compose(MSG_DOOR_ERRNO, path, err);
        log_buffer();
        return JNI_FALSE;
    }
    if (target == -1) {
        compose("%s", MSG_SERVER_EXITED);
        log_buffer();
        return JNI_FALSE;
    }
    compose("%s", MSG_IS_TRUE);
    log_buffer();
    return JNI_TRUE;
}

jboolean probe_door(JNIEnv *env, const char *path)
{
    int rc, err;
    door_info_t info{};
    {
        UniqueFd door(::open(path, DOOR_OPEN_FLAGS));
        if (!door) {
            compose(MSG_OPEN_FAILED, path);
            log_buffer();
            return JNI_FALSE;
        }
        compose(MSG_OPENED, path);
        log_buffer();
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
    WipedBuffer texts;
    if (!lookup_shadow(creds.user, &entry, texts)) {
        return JNI_FALSE;
    }
    // An account without a stored hash is never validated, whatever the password.
    if (entry.sp_pwdp == nullptr || entry.sp_pwdp[0] == '\0') {
        return JNI_FALSE;
    }
    return password_matches(creds.password, entry.sp_pwdp) ? JNI_TRUE : JNI_FALSE;
}
