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

// The settings crypt_rn was called with, in order, and the byte lengths of the phrases.
std::vector<std::string> crypt_settings;
std::vector<size_t> crypt_phrase_lengths;

// U+1F600 as a Java text holds it (a surrogate pair, modified UTF-8) and as passwd hashes it.
const std::string SMILE_MODIFIED = "\xED\xA0\xBD\xED\xB8\x80";
const std::string SMILE_UTF8 = "\xF0\x9F\x98\x80";

} // namespace

extern "C" char *crypt_rn(const char *phrase, const char *setting, void *data, int size)
{
    using Crypt = char *(*)(const char *, const char *, void *, int);
    static Crypt real = reinterpret_cast<Crypt>(dlsym(RTLD_NEXT, "crypt_rn"));
    crypt_settings.push_back(setting);
    crypt_phrase_lengths.push_back(std::strlen(phrase));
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
        shadow.hashes["smile"] = make_hash("$y$", ("p" + SMILE_UTF8 + "ss").c_str());
        shadow.hashes["r" + SMILE_UTF8 + "t"] = make_hash("$6$", "x");
        shadow.hashes["lone"] = make_hash("$6$", "a\xED\xA0\xBD" "b");
        shadow.hashes["cut"] = make_hash("$6$", "correct");
        shadow.hashes["empty"] = "";
        shadow.hashes["locked"] = "!";
        shadow.hashes["locked-hash"] = "!" + shadow.hashes["sha"];
        shadow.null_hash["nullhash"] = true;
    }

    // validateUser with Java strings made from these texts; fails on any log or exception.
    jboolean validate(jstring user, jstring password)
    {
        crypt_settings.clear();
        crypt_phrase_lengths.clear();
        jboolean result = JNI_FALSE;
        Output o = capture([&] {
            result = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_validateUser(env, nullptr, user, password);
        });
        EXPECT_TRUE(o.err.empty()) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_TRUE(NoException(env));
        return result;
    }
    // The texts in modified UTF-8, as a Java string holds them.
    jboolean validate(const std::string &user, const std::string &password)
    {
        return validate(jstr(env, user), jstr(env, password));
    }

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
        // Plain UTF-8 to the lookup and to crypt: a supplementary character as its 4-byte
        // sequence, an unpaired surrogate as modified UTF-8 gives it.
        {"smile", "p\xED\xA0\xBD\xED\xB8\x80ss", JNI_TRUE},
        {"smile", "pss", JNI_FALSE},
        {"r\xED\xA0\xBD\xED\xB8\x80t", "x", JNI_TRUE},
        {"lone", "a\xED\xA0\xBD" "b", JNI_TRUE},
        // U+0000 (C0 80 in a Java text) is never in a valid text, and never cuts one short.
        {"cut", "correct\xC0\x80horse", JNI_FALSE},
        {"cut", "correct", JNI_TRUE},
        {"sha\xC0\x80", "correct horse", JNI_FALSE},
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

// A long text is copied in blocks of units; a pair on a block's edge stays one character.
TEST_F(ValidateUser, ACharacterOnABlockEdgeOfTheCopyStaysWhole)
{
    for (const char *lead : {"", "x"}) {
        SCOPED_TRACE(std::string("lead \"") + lead + "\"");
        std::string java = lead, plain = lead;
        for (int i = 0; i < 100; ++i) {  // 200 units, 400 bytes: within crypt's limit
            java += SMILE_MODIFIED;
            plain += SMILE_UTF8;
        }
        shadow.hashes["many"] = make_hash("$6$", plain.c_str());
        EXPECT_EQ(validate("many", java), JNI_TRUE);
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
        std::string piece;  // a character in modified UTF-8, repeated
        int count;
        bool user_side;     // the long text is the user name (else the password)
        int refused_given;  // 0: accepted
    } cases[] = {
        {"user name of 2047 units", "u", 2047, true, 0},
        {"user name of 2048 units", "u", 2048, true, 2048},
        {"user name of 1024 two-byte units", "\xC3\xA9", 1024, true, 2048},
        {"user name of 683 three-byte units", "\xE2\x82\xAC", 683, true, 2049},
        // Counted in modified UTF-8 (6 bytes each), though plain UTF-8 takes 4.
        {"user name of 341 supplementary characters", SMILE_MODIFIED, 341, true, 0},
        {"user name of 342 supplementary characters", SMILE_MODIFIED, 342, true, 2052},
        {"password of 2047 units", "p", 2047, false, 0},
        {"password of 2048 units", "p", 2048, false, 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shadow.calls = 0;
        std::string text;
        for (int i = 0; i < c.count; ++i) {
            text += c.piece;
        }
        jstring longer = jstr(env, text);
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
        {"cut", "correct\xC0\x80horse", JNI_FALSE, {dummy}},
        {"sha\xC0\x80", "correct horse", JNI_FALSE, {dummy}},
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

// crypt refuses passphrases of CRYPT_MAX_PASSPHRASE_SIZE (512) bytes or more at once, under
// any setting. Such a password never matches, for a known user or an unknown one alike, and
// its cut to 511 bytes is hashed with the dummy, so that it costs a full hash as well.
TEST_F(ValidateUser, APasswordThatCryptRefusesIsFalseAfterAFullHash)
{
    std::string longest(CRYPT_MAX_PASSPHRASE_SIZE - 1, 'x');
    shadow.hashes["long"] = make_hash("$y$", longest.c_str());
    EXPECT_EQ(validate("long", longest), JNI_TRUE);
    EXPECT_EQ(crypt_phrase_lengths, std::vector<size_t>{longest.size()});

    struct Case {
        const char *user;
        size_t length;
    } cases[] = {{"long", 512}, {"long", 600}, {"nobody", 512}, {"nobody", 2047}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.length));
        EXPECT_EQ(validate(c.user, std::string(c.length, 'x')), JNI_FALSE);
        EXPECT_EQ(crypt_settings, std::vector<std::string>{DUMMY_HASH_SETTING});
        EXPECT_EQ(crypt_phrase_lengths, std::vector<size_t>{longest.size()});
    }
}

} // namespace
