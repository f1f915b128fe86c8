// validateUser against a scripted shadow database: this executable's getspnam_r takes the
// place of the C library's, and the hashes are made by the system's crypt, which this
// executable's crypt_rn passes every call on to, noting the setting.
#include <crypt.h>
#include <dlfcn.h>
#include <shadow.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira_users.h"
#include "harness/jvm.h"

namespace {

struct FakeShadow {
    // user -> stored hash; an entry without a hash holds a null sp_pwdp.
    std::map<std::string, std::string> hashes;
    std::map<std::string, bool> null_hash;
    int lookup_error = 0;      // returned by every lookup when set
    size_t needs_bytes = 0;    // a smaller buffer gives ERANGE
    int calls = 0;
    size_t largest_buffer = 0;
} shadow;

std::string make_hash(const char *prefix, const char *password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    EXPECT_NE(crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting), nullptr) << prefix;
    crypt_data data{};
    const char *hash = crypt_rn(password, setting, &data, sizeof data);
    EXPECT_NE(hash, nullptr) << prefix;
    return hash != nullptr ? hash : "";
}

// The settings crypt_rn was called with, in order.
std::vector<std::string> crypt_settings;

} // namespace

extern "C" char *crypt_rn(const char *phrase, const char *setting, void *data, int size)
{
    using Crypt = char *(*)(const char *, const char *, void *, int);
    static Crypt real = reinterpret_cast<Crypt>(dlsym(RTLD_NEXT, "crypt_rn"));
    crypt_settings.push_back(setting);
    return real(phrase, setting, data, size);
}

extern "C" int getspnam_r(const char *name, struct spwd *entry, char *buf, size_t size, struct spwd **result)
{
    ++shadow.calls;
    shadow.largest_buffer = std::max(shadow.largest_buffer, size);
    *result = nullptr;
    if (shadow.lookup_error != 0) {
        return shadow.lookup_error;
    }
    auto it = shadow.hashes.find(name);
    bool null_hash = shadow.null_hash.count(name) != 0;
    if (it == shadow.hashes.end() && !null_hash) {
        return 0;  // no entry
    }
    std::string hash = null_hash ? "" : it->second;
    size_t needed = std::strlen(name) + hash.size() + 2;
    if (size < needed || size < shadow.needs_bytes) {
        return ERANGE;
    }
    std::memset(entry, 0, sizeof *entry);
    std::memcpy(buf, name, std::strlen(name) + 1);
    entry->sp_namp = buf;
    if (!null_hash) {
        char *stored = buf + std::strlen(name) + 1;
        std::memcpy(stored, hash.c_str(), hash.size() + 1);
        entry->sp_pwdp = stored;
    }
    *result = entry;
    return 0;
}

namespace {

class ValidateUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        shadow = FakeShadow{};
        shadow.hashes["sha"] = make_hash("$6$", "correct horse");
        shadow.hashes["yes"] = make_hash("$y$", "battery staple");
        shadow.hashes["utf"] = make_hash("$6$", "p\xC3\xA4sswort");
        shadow.hashes["empty"] = "";
        shadow.hashes["locked"] = "!";
        shadow.hashes["locked-hash"] = "!" + shadow.hashes["sha"];
        shadow.null_hash["nullhash"] = true;
    }

    // validateUser with Java strings made from these texts; fails on any log or exception.
    jboolean validate(jstring user, jstring password)
    {
        crypt_settings.clear();
        jboolean result = JNI_FALSE;
        Output o = capture([&] {
            result = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_validateUser(env, nullptr, user, password);
        });
        EXPECT_TRUE(o.err.empty()) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_TRUE(NoException(env));
        return result;
    }
    jboolean validate(const char *user, const char *password) { return validate(jstr(env, user), jstr(env, password)); }

    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
};

TEST_F(ValidateUser, AcceptsOnlyTheRightPasswordOfAnAccountWithAHash)
{
    struct Case {
        const char *user, *password;
        jboolean result;
    } cases[] = {
        {"sha", "correct horse", JNI_TRUE},
        {"sha", "correct horsf", JNI_FALSE},
        {"sha", "correct horse ", JNI_FALSE},
        {"sha", "", JNI_FALSE},
        {"yes", "battery staple", JNI_TRUE},
        {"yes", "correct horse", JNI_FALSE},
        {"utf", "p\xC3\xA4sswort", JNI_TRUE},  // a Java text beyond ASCII reaches crypt as UTF-8
        {"utf", "passwort", JNI_FALSE},
        {"empty", "", JNI_FALSE},
        {"empty", "anything", JNI_FALSE},
        {"nullhash", "", JNI_FALSE},
        {"locked", "!", JNI_FALSE},
        {"locked", "", JNI_FALSE},
        {"locked-hash", "correct horse", JNI_FALSE},
        {"nobody", "correct horse", JNI_FALSE},
        {"", "", JNI_FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        EXPECT_EQ(validate(c.user, c.password), c.result);
    }
}

TEST_F(ValidateUser, HashOfAnotherUserDoesNotCount)
{
    shadow.hashes["twin"] = shadow.hashes["sha"];
    EXPECT_EQ(validate("twin", "correct horse"), JNI_TRUE);
    EXPECT_EQ(validate("yes", "correct horse"), JNI_FALSE);
}

TEST_F(ValidateUser, NullStringsAreEmptyTexts)
{
    shadow.hashes[""] = make_hash("$6$", "");
    EXPECT_EQ(validate(nullptr, jstr(env, "")), JNI_TRUE);
    EXPECT_EQ(validate(jstr(env, "sha"), nullptr), JNI_FALSE);
}

TEST_F(ValidateUser, AFailedLookupIsFalse)
{
    shadow.lookup_error = EACCES;
    EXPECT_EQ(validate("sha", "correct horse"), JNI_FALSE);
    EXPECT_EQ(shadow.calls, 1);
}

TEST_F(ValidateUser, TheEntryBufferGrowsUntilTheEntryFits)
{
    shadow.needs_bytes = 20000;
    EXPECT_EQ(validate("sha", "correct horse"), JNI_TRUE);
    EXPECT_GE(shadow.largest_buffer, 20000u);
    EXPECT_GT(shadow.calls, 1);

    // An entry that never fits ends in false, after a bounded number of tries.
    shadow = FakeShadow{};
    shadow.hashes["sha"] = make_hash("$6$", "correct horse");
    shadow.needs_bytes = size_t{1} << 40;
    EXPECT_EQ(validate("sha", "correct horse"), JNI_FALSE);
    EXPECT_LT(shadow.calls, 20);
}

// The longest accepted texts are looked up; one unit or byte more is refused before any
// lookup, logged and raised.
TEST_F(ValidateUser, TextsOf2048UnitsOrBytesAreRefusedBeforeTheLookup)
{
    struct Case {
        const char *what;
        jchar unit;
        int units;
        bool user_side;     // the long text is the user name (else the password)
        int refused_given;  // 0: accepted
    } cases[] = {
        {"user name of 2047 units", 'u', 2047, true, 0},
        {"user name of 2048 units", 'u', 2048, true, 2048},
        {"user name of 1024 two-byte units", 0x00e9, 1024, true, 2048},
        {"user name of 683 three-byte units", 0x20ac, 683, true, 2049},
        {"password of 2047 units", 'p', 2047, false, 0},
        {"password of 2048 units", 'p', 2048, false, 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shadow.calls = 0;
        jstring longer = repeat(env, c.unit, c.units);
        jstring other = jstr(env, c.user_side ? "correct horse" : "sha");
        jstring user = c.user_side ? longer : other;
        jstring password = c.user_side ? other : longer;
        jboolean result = JNI_TRUE;
        Output o = capture([&] {
            result = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_validateUser(env, nullptr, user, password);
        });
        EXPECT_EQ(result, JNI_FALSE);
        if (c.refused_given == 0) {
            EXPECT_TRUE(NoException(env));
            EXPECT_TRUE(o.err.empty()) << o.err;
            EXPECT_EQ(shadow.calls, 1);
        } else {
            std::string refusal = name_too_long(c.refused_given, 2048);
            EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", refusal));
            EXPECT_TRUE(LogIs(o.err, {refusal}));
            EXPECT_EQ(shadow.calls, 0);
        }
        env->DeleteLocalRef(longer);
        env->DeleteLocalRef(other);
    }
}

// Every call that looks a user up hashes the password once: with the stored hash when crypt
// takes it, else with the dummy setting (after crypt refused what was stored), so that a
// miss costs what a check does. Texts refused before the lookup hash nothing.
TEST_F(ValidateUser, ThePasswordIsHashedOnceWithTheStoredOrTheDummySetting)
{
    const std::string dummy = DUMMY_HASH_SETTING;
    struct Case {
        const char *user, *password;
        jboolean result;
        std::vector<std::string> settings;
    } cases[] = {
        {"sha", "correct horse", JNI_TRUE, {shadow.hashes["sha"]}},
        {"sha", "wrong", JNI_FALSE, {shadow.hashes["sha"]}},
        {"yes", "battery staple", JNI_TRUE, {shadow.hashes["yes"]}},
        {"nobody", "correct horse", JNI_FALSE, {dummy}},
        {"empty", "", JNI_FALSE, {dummy}},
        {"nullhash", "x", JNI_FALSE, {dummy}},
        {"locked", "!", JNI_FALSE, {"!", dummy}},
        {"locked-hash", "correct horse", JNI_FALSE, {shadow.hashes["locked-hash"], dummy}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(validate(c.user, c.password), c.result);
        EXPECT_EQ(crypt_settings, c.settings);
    }
    shadow.lookup_error = EIO;
    EXPECT_EQ(validate("sha", "correct horse"), JNI_FALSE);
    EXPECT_EQ(crypt_settings, std::vector<std::string>{dummy});

    // The dummy is a setting crypt takes, so the dummy hash costs a real hash's work.
    crypt_data data{};
    const char *hash = crypt_rn("correct horse", DUMMY_HASH_SETTING, &data, sizeof data);
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(std::string(hash).rfind(dummy + "$", 0), 0u) << hash;
}

TEST(SameHash, EqualOnlyForTheSameTextOfTheSameLength)
{
    struct Case {
        const char *computed, *stored;
        bool same;
    } cases[] = {
        {"$6$salt$abcdef", "$6$salt$abcdef", true}, {"", "", true},
        {"$6$salt$abcdef", "X6$salt$abcdef", false}, {"$6$salt$abcdef", "$6$salt$abcdeX", false},
        {"$6$salt$abcdef", "$6$salt$abcde", false}, {"$6$salt$abcde", "$6$salt$abcdef", false},
        {"abc", "", false}, {"", "abc", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(same_hash(c.computed, c.stored), c.same) << c.computed << " / " << c.stored;
    }
}

// crypt refuses passphrases of 512 bytes or more: no result, so false.
TEST_F(ValidateUser, APasswordThatCryptRefusesIsFalse)
{
    std::string longer(600, 'x');
    shadow.hashes["long"] = shadow.hashes["sha"];
    EXPECT_EQ(validate("long", longer.c_str()), JNI_FALSE);
}

} // namespace
