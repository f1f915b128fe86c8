// The library's foundation: log lines, the string helpers, the error convention and the
// two simplest native methods, called as the VM calls them.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"
#include "harness/jvm.h"
#include "msg_utils.h"

namespace {

// The log's write as a test scripts it, on the scripting thread alone: each scripted answer
// takes one call (n > 0 writes the first n bytes, 0 takes nothing, or an error), then every
// call goes to the system. Plain thread-locals: other threads of the JVM write through here.
constexpr int WRITE_EINTR = -1, WRITE_EIO = -2;
constexpr int MAX_ANSWERS = 4;
thread_local bool scripting;
thread_local int answers[MAX_ANSWERS];
thread_local int answer_count, write_calls;

void script_writes(const std::vector<int> &script)
{
    answer_count = 0;
    for (int a : script) {
        answers[answer_count++] = a;
    }
    write_calls = 0;
    scripting = true;
}

void stop_scripting()
{
    scripting = false;
}

} // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    if (scripting && write_calls < answer_count) {
        int a = answers[write_calls++];
        if (a < 0) {
            errno = a == WRITE_EINTR ? EINTR : EIO;
            return -1;
        }
        return static_cast<ssize_t>(syscall(SYS_write, fd, buf, std::min(n, static_cast<size_t>(a))));
    }
    if (scripting) {
        write_calls++;
    }
    return static_cast<ssize_t>(syscall(SYS_write, fd, buf, n));
}

namespace {

class Foundation : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
};

TEST_F(Foundation, LogLineIsTimeTextColonBlankAndTheMessageAsGiven)
{
    struct Case {
        const char *message;
    } cases[] = {{"divizira: out of memory\n"}, {""}, {"%d and %s stay %n literal\n"}, {"first\nsecond\n"}};
    for (const Case &c : cases) {
        Output o = capture([&] { log_message(c.message); });
        EXPECT_TRUE(IsLogLine(o.err, c.message)) << c.message;
        EXPECT_EQ(o.err.size(), 26 + std::string(c.message).size());
        EXPECT_TRUE(o.out.empty());
    }
}

TEST_F(Foundation, LongestMessageMakesALineOf281Characters)
{
    std::string message(255, 'x');
    Output o = capture([&] { log_message(message.c_str()); });
    EXPECT_EQ(o.err.size(), 281u);
    EXPECT_TRUE(IsLogLine(o.err, message));
}

// A line longer than the line buffer is cut at 511 characters; its time text is the clock's
// local time at the call, in ctime's layout.
TEST_F(Foundation, LongerLineIsCutAt511CharactersAfterTheCallsTimeText)
{
    std::string message(600, 'y');
    time_t before = time(nullptr);
    Output o = capture([&] { log_message(message.c_str()); });
    time_t after = time(nullptr);
    ASSERT_EQ(o.err.size(), 511u);
    EXPECT_TRUE(IsLogLine(o.err, message.substr(0, 511 - 26)));
    char at_before[32], at_after[32];
    ASSERT_NE(ctime_r(&before, at_before), nullptr);
    ASSERT_NE(ctime_r(&after, at_after), nullptr);
    std::string stamp = o.err.substr(0, 24);
    EXPECT_TRUE(stamp == std::string(at_before, 24) || stamp == std::string(at_after, 24)) << stamp;
}

// The time text is formatted by hand: it must match asctime for every weekday, month and
// day (padded with a blank below 10), and refuse what has no form in its layout.
TEST_F(Foundation, TimeTextMatchesAsctime)
{
    std::vector<time_t> instants = {0, 86399, 951782400 /* 2000-02-29 */, 4102444799 /* 2099-12-31 23:59:59 */};
    for (time_t t = 1767225600; t < 1767225600 + 3 * 366 * 86400; t += 86400 + 3601) {  // from 2026-01-01
        instants.push_back(t);
    }
    for (time_t t : instants) {
        struct tm utc;
        ASSERT_NE(gmtime_r(&t, &utc), nullptr);
        char expected[32], got[TIME_TEXT_MAX];
        ASSERT_NE(asctime_r(&utc, expected), nullptr);
        ASSERT_EQ(format_time_text(&utc, got), 24u) << t;
        EXPECT_EQ(std::string(got, 24), std::string(expected, 24)) << t;
    }
    struct tm leap_second = {};
    leap_second.tm_sec = 60;
    leap_second.tm_mday = 31;
    leap_second.tm_mon = 11;
    leap_second.tm_year = 2016 - 1900;
    leap_second.tm_wday = 6;
    char expected[32], got[TIME_TEXT_MAX];
    ASSERT_NE(asctime_r(&leap_second, expected), nullptr);
    ASSERT_EQ(format_time_text(&leap_second, got), 24u);
    EXPECT_EQ(std::string(got, 24), std::string(expected, 24));

    struct Refused {
        const char *what;
        int tm_year, mon, wday;
    } refused[] = {{"year past INT_MAX", INT_MAX - 1899, 0, 0}, {"month 12", 2026 - 1900, 12, 0},
                   {"weekday 7", 2026 - 1900, 0, 7}};
    for (const Refused &r : refused) {
        struct tm t = leap_second;
        t.tm_year = r.tm_year;
        t.tm_mon = r.mon;
        t.tm_wday = r.wday;
        EXPECT_EQ(format_time_text(&t, got), 0u) << r.what;
    }
}

// A year outside 1000 to 9999 is printed as ctime prints it. ctime_r does so for the years
// of four characters at most, on clocks that localtime_r reads; beyond, its 26-byte buffer
// is too short, and asctime, whose buffer is not, shows the layout.
TEST_F(Foundation, TimeTextOfOtherYearsIsCtimesLayout)
{
    for (int year : {999, 100, 10, 1, 0, -1, -999}) {
        struct tm civil = {};
        civil.tm_year = year - 1900;
        civil.tm_mon = 6;
        civil.tm_mday = 4;
        civil.tm_hour = 12;
        time_t instant = timegm(&civil);
        struct tm local;
        ASSERT_NE(localtime_r(&instant, &local), nullptr) << year;
        char expected[32], got[TIME_TEXT_MAX];
        ASSERT_NE(ctime_r(&instant, expected), nullptr) << year;
        size_t n = format_time_text(&local, got);
        EXPECT_EQ(std::string(got, n) + "\n", std::string(expected)) << year;
    }
    for (int year : {-1000, 10000, 99999, INT_MIN + 1900, INT_MAX}) {
        struct tm t = {};
        t.tm_year = year - 1900;
        t.tm_mday = 31;
        t.tm_mon = 11;
        t.tm_wday = 2;
        const char *expected = asctime(&t);
        ASSERT_NE(expected, nullptr) << year;
        char got[TIME_TEXT_MAX];
        size_t n = format_time_text(&t, got);
        EXPECT_EQ(std::string(got, n) + "\n", std::string(expected)) << year;
    }
}

// A write that takes nothing ends the line like an error does; a short write goes on with
// the rest, and one interrupted by a signal is tried again.
TEST_F(Foundation, WriteThatTakesNothingEndsTheLine)
{
    struct Case {
        const char *what;
        std::vector<int> answers;  // scripted write results, then the system's
        int calls;                 // writes the line took
        size_t written;            // bytes of the line that reached the log (SIZE_MAX: all)
    } cases[] = {
        {"nothing taken", {0}, 1, 0},
        {"nothing taken after a short write", {10, 0}, 2, 10},
        {"an error", {WRITE_EIO}, 1, 0},
        {"interrupted, then written", {WRITE_EINTR}, 2, SIZE_MAX},
        {"short, then the rest", {7}, 2, SIZE_MAX},
    };
    const std::string message = "divizira: out of memory\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Output o = capture([&] {
            script_writes(c.answers);
            log_message(message.c_str());
            stop_scripting();
        });
        EXPECT_EQ(write_calls, c.calls);
        if (c.written == SIZE_MAX) {
            EXPECT_TRUE(IsLogLine(o.err, message)) << o.err;
        } else {
            EXPECT_EQ(o.err.size(), c.written) << o.err;
        }
    }
}

// The library's integer lines are composed without printf: the same text as snprintf
// gives, cut the same way, for every value the field types can hold.
TEST_F(Foundation, ComposeIntMatchesSnprintf)
{
    struct Format {
        const char *text;
        bool wide;  // "%lld": any long long; "%d": any int
    } formats[] = {{"get NetMember Object Array %d \n", false}, {"\tstatus         = %d\n", false},
                   {"%d", false}, {"divizira: get_uint64_t value = %lld\n", true}, {"no conversion\n", true}};
    const long long values[] = {0, 7, -1, INT_MAX, INT_MIN, 1099511627776, LLONG_MAX, LLONG_MIN};
    const size_t sizes[] = {256, 40, 29, 5, 1};
    for (const Format &f : formats) {
        for (long long value : values) {
            if (!f.wide && (value < INT_MIN || value > INT_MAX)) {
                continue;
            }
            for (size_t size : sizes) {
                char expected[256], got[256];
                if (std::strchr(f.text, '%') == nullptr) {
                    std::snprintf(expected, size, "%s", f.text);
                } else if (f.wide) {
                    std::snprintf(expected, size, f.text, value);
                } else {
                    std::snprintf(expected, size, f.text, static_cast<int>(value));
                }
                std::memset(got, '#', sizeof got);
                EXPECT_EQ(compose_int(got, size, f.text, value), std::strlen(expected));
                EXPECT_STREQ(got, expected) << f.text << " " << value << " " << size;
            }
        }
    }
}

TEST_F(Foundation, TrimPeriodCutsAtTheFirstPeriod)
{
    struct Case {
        const char *in, *out;
    } cases[] = {{"alpha.beta.gamma", "alpha"}, {"alpha", "alpha"}, {".hidden", ""}, {"", ""}, {"a.", "a"}};
    for (const Case &c : cases) {
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.in);
        trim_period(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST_F(Foundation, VersionLogsAndReturnsTheVersionText)
{
    jstring v = nullptr;
    Output o = capture([&] { v = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_version(env, nullptr); });
    EXPECT_TRUE(NoException(env));
    EXPECT_EQ(from_jstring(env, v), "version 0.1");
    EXPECT_TRUE(LogIs(o.err, {"DIVizira_version version 0.1\n"}));
}

// logMessage copies through jstring_to_string with a limit of 256: the bound is strict in
// UTF-16 units and in modified-UTF-8 bytes, and a refused text is logged twice and raised.
TEST_F(Foundation, LogMessageBoundariesInUnitsAndBytes)
{
    struct Case {
        const char *what;
        jchar unit;
        int units;
        int refused_given;  // 0: accepted
    } cases[] = {
        {"255 ASCII units", 'a', 255, 0},
        {"256 ASCII units", 'a', 256, 256},
        {"127 two-byte units (254 bytes)", 0x00e9, 127, 0},
        {"128 two-byte units (256 bytes)", 0x00e9, 128, 256},
        {"85 three-byte units (255 bytes)", 0x20ac, 85, 0},
        {"86 three-byte units (258 bytes)", 0x20ac, 86, 258},
        {"empty text", 'a', 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        jstring text = repeat(env, c.unit, c.units);
        std::string expected = from_jstring(env, text);
        Output o = capture([&] { Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_logMessage(env, nullptr, text); });
        if (c.refused_given == 0) {
            EXPECT_TRUE(NoException(env));
            EXPECT_TRUE(LogIs(o.err, {expected}));
        } else {
            std::string refusal = name_too_long(c.refused_given, 256);
            EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", refusal));
            EXPECT_TRUE(LogIs(o.err, {refusal, refusal}));
        }
        env->DeleteLocalRef(text);
    }
}

TEST_F(Foundation, NullTextIsCopiedAsEmpty)
{
    char dest[8] = "xxxxxxx";
    Output o = capture([&] { EXPECT_EQ(jstring_to_string(env, nullptr, dest, sizeof dest), dest); });
    EXPECT_STREQ(dest, "");
    EXPECT_TRUE(o.err.empty());
    EXPECT_TRUE(NoException(env));
}

TEST_F(Foundation, RefusedCopyLeavesTheDestinationUntouched)
{
    char dest[26];
    std::memset(dest, '#', sizeof dest);
    jstring name = repeat(env, 'h', 25);
    Output o = capture([&] { EXPECT_EQ(jstring_to_string(env, name, dest, 25), nullptr); });
    EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", name_too_long(25, 25)));
    EXPECT_TRUE(LogIs(o.err, {name_too_long(25, 25)}));
    EXPECT_TRUE(std::all_of(dest, dest + sizeof dest, [](char ch) { return ch == '#'; }));
}

TEST_F(Foundation, CopyStoresModifiedUtf8AndTheNul)
{
    char dest[16];
    std::memset(dest, '#', sizeof dest);
    const jchar units[] = {'a', 0, 0x00e9};  // NUL becomes C0 80 in modified UTF-8
    jstring text = env->NewString(units, 3);
    EXPECT_EQ(jstring_to_string(env, text, dest, 16), dest);
    EXPECT_EQ(std::string(dest, 6), std::string("a\xC0\x80\xC3\xA9\0", 6));
    EXPECT_TRUE(NoException(env));
}

// A native method raising its own exception replaces one that a failed JNI call left
// pending, so Java always receives the method's own message.
TEST_F(Foundation, RaiseReplacesAPendingException)
{
    env->FindClass("no/such/Class");
    ASSERT_TRUE(env->ExceptionCheck());
    compose("divizira: the method's own message\n");
    raise_buffer(env);
    EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", "divizira: the method's own message\n"));
}

TEST_F(Foundation, ComposeCutsToTheBuffer)
{
    std::string longer(400, 'z');
    compose("%s", longer.c_str());
    EXPECT_EQ(std::strlen(msg_string), 255u);
}

} // namespace
