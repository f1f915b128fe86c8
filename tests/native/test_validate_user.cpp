// validateUser against a scripted shadow database: this executable's getspnam_r takes the
// place of the C library's, and the hashes are made by the system's crypt.
#include <crypt.h>
#include <shadow.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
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

} // namespace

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

// crypt refuses passphrases of 512 bytes or more: no result, so false.
TEST_F(ValidateUser, APasswordThatCryptRefusesIsFalse)
{
    std::string longer(600, 'x');
    shadow.hashes["long"] = shadow.hashes["sha"];
    EXPECT_EQ(validate("long", longer.c_str()), JNI_FALSE);
}

} // namespace
