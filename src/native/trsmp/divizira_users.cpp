// User validation against the shadow database.
#include "divizira_users.h"

#include <crypt.h>
#include <shadow.h>

#include <cerrno>
#include <cstring>

#include "c_memory.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"

namespace {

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
// that a call for an unknown user costs what a call for a known one does. crypt refuses a
// passphrase of CRYPT_MAX_PASSPHRASE_SIZE bytes or more at once, under any setting; such a
// password is cut in place to the longest that crypt takes and hashed with the dummy, so
// that it costs a full hash too. It never matches.
bool password_matches(char *password, const char *stored)
{
    WipedPtr<crypt_data> state;
    if (!state.allocate(1)) {
        return false;
    }
    constexpr int size = static_cast<int>(sizeof(crypt_data));
    if (std::strlen(password) >= CRYPT_MAX_PASSPHRASE_SIZE) {
        password[CRYPT_MAX_PASSPHRASE_SIZE - 1] = '\0';
        crypt_rn(password, DUMMY_HASH_SETTING, state.get(), size);
        return false;
    }
    const char *hashed = stored != nullptr ? crypt_rn(password, stored, state.get(), size) : nullptr;
    if (hashed == nullptr) {
        crypt_rn(password, DUMMY_HASH_SETTING, state.get(), size);
        return false;
    }
    return same_hash(hashed, stored);
}

// Whether a copy of jstring_to_utf8 (count bytes) holds a NUL before its end: the Java text
// held U+0000, which no user name or password of the shadow database holds.
bool holds_nul(const char *text, int count)
{
    return std::strlen(text) != static_cast<size_t>(count);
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

JNIEXPORT jboolean JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_validateUser(JNIEnv *env, jclass,
                                                                                          jstring user,
                                                                                          jstring password)
{
    // The C library's texts are plain UTF-8, as passwd hashed them; the limits count as for
    // every other text of the library.
    Credentials creds;
    int user_bytes = jstring_to_utf8(env, user, creds.user, USER_BUFFER_SIZE);
    if (user_bytes < 0) {
        return JNI_FALSE;
    }
    int password_bytes = jstring_to_utf8(env, password, creds.password, USER_BUFFER_SIZE);
    if (password_bytes < 0) {
        return JNI_FALSE;
    }
    spwd entry{};
    WipedPtr<char> texts;
    // No entry, a failed lookup, an account without a stored hash and a text that holds
    // U+0000 are never validated, whatever the password; the password is hashed all the same.
    const char *stored = nullptr;
    bool plain = !holds_nul(creds.user, user_bytes) && !holds_nul(creds.password, password_bytes);
    if (plain && lookup_shadow(creds.user, &entry, texts) && entry.sp_pwdp != nullptr && entry.sp_pwdp[0] != '\0') {
        stored = entry.sp_pwdp;
    }
    return password_matches(creds.password, stored) ? JNI_TRUE : JNI_FALSE;
}
