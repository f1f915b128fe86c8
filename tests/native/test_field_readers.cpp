// The field and array readers on a test-only class with a field of every kind: what
// each stores, the lines it logs in order, and the state of its destination on failure.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <vector>

#include <gtest/gtest.h>

#include "harness/jvm.h"
#include "java_names.h"
#include "jni_utils.h"

namespace {

// Drives the JNI field, string and array readers through tables of cases and checks the status,
// the bytes stored, the log lines and the pending exception of each read. A case prepares one Java
// object through the setters of the fixture, and run then calls the reader on a destination filled
// with a known pattern, which shows both what was written and what was left alone. The object is
// shared by the cases of a test, so its fields keep their values from one case to the next.
// Behaviour that does not fit a table, such as references handed out, a string past two gigabytes
// and the number of local references held, has tests of its own.
constexpr const char *CLASS = "ReaderFields";
// Differs from 0x00 and 0xFF, so a reader that stores zeros or a -1 where it should store nothing
// is noticed.
constexpr unsigned char FILL = 0xA5;

std::string nf(const char *field) { return std::string("divizira: Field [") + field + "] NOT Found\n"; }
std::string null_object(const char *field)
{
    return std::string("divizira: Null object, cannot read field [") + field + "]\n";
}
std::string null_value(const char *field) { return std::string("divizira: Field [") + field + "] holds null\n"; }
// The readers name the field in two styles: bracketed gives a line ending in "[i]", suffixed one
// ending in a plain "i". Logs are compared exactly, so each message needs the right one.
std::string bracketed(const char *prefix, const char *field) { return std::string(prefix) + "[" + field + "]\n"; }
std::string suffixed(const char *prefix, const char *field) { return std::string(prefix) + field + "\n"; }

// A destination pre-filled with a pattern, so "untouched" is visible byte by byte.
struct Dest {
    // Room for sixteen 32-bit values, the largest count the tables ask for.
    unsigned char bytes[64];
    Dest() { std::memset(bytes, FILL, sizeof bytes); }
    // Gives the same bytes under the pointer type a reader expects. T only changes the view, and
    // the checks below go on working byte by byte.
    template <typename T>
    T *as() { return reinterpret_cast<T *>(bytes); }
    bool untouched() const
    {
        for (unsigned char b : bytes) {
            if (b != FILL) {
                return false;
            }
        }
        return true;
    }
    // The first n bytes are as given and the rest still hold the pattern.
    bool holds(const std::vector<unsigned char> &expected) const
    {
        for (size_t k = 0; k < sizeof bytes; k++) {
            // With {1} expected, byte 0 must be 1 and bytes 1 to 63 must still be the pattern, so
            // a write past the expected end fails just like a wrong value.
            unsigned char want = k < expected.size() ? expected[k] : FILL;
            if (bytes[k] != want) {
                return false;
            }
        }
        return true;
    }
};

// The bytes of values of type T as this machine stores them: the readers fill records for
// platform libraries of the same machine, in its own byte order (big-endian on s390x).
template <typename T>
std::vector<unsigned char> stored(std::initializer_list<int64_t> values)
{
    // Each value is first cut to the width of T and then copied as raw memory. For example -2 as
    // uint16_t becomes 0xFFFE, which is laid out in whichever byte order the machine uses.
    std::vector<unsigned char> out;
    for (int64_t v : values) {
        T t = static_cast<T>(v);
        unsigned char b[sizeof t];
        std::memcpy(b, &t, sizeof t);
        out.insert(out.end(), b, b + sizeof t);
    }
    return out;
}
// The unsigned types serve signed expectations as well, since a negative number and its unsigned
// conversion have the same bytes: bytes32({-1}) also describes a jint of -1.
std::vector<unsigned char> bytes16(std::initializer_list<int64_t> v) { return stored<uint16_t>(v); }
std::vector<unsigned char> bytes32(std::initializer_list<int64_t> v) { return stored<uint32_t>(v); }
std::vector<unsigned char> bytes64(std::initializer_list<int64_t> v) { return stored<uint64_t>(v); }
// The members are public because the prepare functions of the cases are lambdas outside the class
// that reach them through a Readers reference. The order matters: frame needs env, and obj is a
// local reference created after the frame is in place.
class Readers : public ::testing::Test {
public:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
    jobject obj = new_object(env, CLASS, "()V");

    // Finds a field of obj by its exact name and descriptor. The class reference is deleted
    // straight away, as the id does not depend on it while the class stays loaded. The setters use
    // the id unchecked, so they must name fields that exist.
    jfieldID fid(const char *name, const char *sig)
    {
        jclass cls = env->GetObjectClass(obj);
        jfieldID id = env->GetFieldID(cls, name, sig);
        env->DeleteLocalRef(cls);
        return id;
    }
    void set_int(jint v) { env->SetIntField(obj, fid("i", "I"), v); }
    void set_short(jshort v) { env->SetShortField(obj, fid("s", "S"), v); }
    void set_long(jlong v) { env->SetLongField(obj, fid("j", "J"), v); }
    void set_bool(bool v) { env->SetBooleanField(obj, fid("z", "Z"), v ? JNI_TRUE : JNI_FALSE); }
    // A null text stores a null reference, which the readers treat differently from an empty
    // string.
    void set_string(const char *text)
    {
        jstring s = text != nullptr ? jstr(env, text) : nullptr;
        env->SetObjectField(obj, fid("str", "Ljava/lang/String;"), s);
    }
    // Takes UTF-16 units with an explicit length, so a string may contain U+0000, which would end
    // a C string.
    void set_string_units(const std::u16string &units)
    {
        jstring s = env->NewString(reinterpret_cast<const jchar *>(units.data()), static_cast<jsize>(units.size()));
        env->SetObjectField(obj, fid("str", "Ljava/lang/String;"), s);
    }
    // An empty list makes an array of length 0, and only null = true stores a null reference; the
    // values are ignored in that case. The readers answer differently to the two.
    void set_ints(std::initializer_list<jint> values, bool null = false)
    {
        jintArray a = nullptr;
        if (!null) {
            std::vector<jint> v(values);
            a = env->NewIntArray(static_cast<jsize>(v.size()));
            env->SetIntArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
        }
        env->SetObjectField(obj, fid("ints", SIG_INT_ARRAY), a);
    }
    void set_shorts(std::initializer_list<jshort> values)
    {
        std::vector<jshort> v(values);
        jshortArray a = env->NewShortArray(static_cast<jsize>(v.size()));
        env->SetShortArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
        env->SetObjectField(obj, fid("shorts", "[S"), a);
    }
    void set_bools(std::initializer_list<bool> values, bool null = false)
    {
        jbooleanArray a = nullptr;
        if (!null) {
            // A vector of jboolean rather than of bool, because SetBooleanArrayRegion needs
            // contiguous elements behind data() and std::vector<bool> does not offer that.
            std::vector<jboolean> v;
            for (bool b : values) {
                v.push_back(b ? JNI_TRUE : JNI_FALSE);
            }
            a = env->NewBooleanArray(static_cast<jsize>(v.size()));
            env->SetBooleanArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
        }
        env->SetObjectField(obj, fid("bools", "[Z"), a);
    }
};

// One read: how the object is prepared, the call, and what must come of it.
struct Case {
    // Shown by SCOPED_TRACE when a check fails, so it should tell the case apart from its
    // neighbours.
    const char *what;
    std::function<void(Readers &)> prepare;
    // Statuses and lengths are widened to 64 bits here so that readers with different return types
    // fit one table.
    std::function<int64_t(JNIEnv *, jobject, Dest &)> read;
    int64_t result;
    std::vector<unsigned char> stored;  // empty: destination untouched
    std::vector<std::string> log;
    bool null_object = false;           // hand the reader a null object
    bool exception_pending = false;     // a failed lookup leaves NoSuchFieldError
};

// Runs the cases in order on the one object of the fixture. A case without prepare inherits
// whatever the earlier ones stored, which is harmless for the present tables because each such
// case fails before it reads a value.
void run(Readers &t, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare) {
            c.prepare(t);
        }
        Dest dest;
        int64_t result = 0;
        jobject target = c.null_object ? nullptr : t.obj;
        // Only the read is captured; the preparation above stays outside, so the expected log
        // holds the lines of the reader alone.
        Output o = capture([&] { result = c.read(t.env, target, dest); });
        EXPECT_EQ(result, c.result);
        // An empty list demands an untouched destination for successful reads too, as with a count
        // of 0.
        if (c.stored.empty()) {
            EXPECT_TRUE(dest.untouched());
        } else {
            EXPECT_TRUE(dest.holds(c.stored));
        }
        EXPECT_TRUE(LogIs(o.err, c.log));
        // Taking the exception clears it, which the next case relies on: its setters make JNI
        // calls that must not run with an exception pending.
        if (c.exception_pending) {
            EXPECT_FALSE(take_exception(t.env).empty());
        } else {
            EXPECT_TRUE(NoException(t.env));
        }
    }
}

TEST_F(Readers, FieldAndRangeCheckingReaders)
{
    // These texts must match the output of the readers letter for letter, including the spelling
    // "vaild".
    const char *neg16 = "divizira: negative value in get_uint16_t for field ";
    const char *neg32 = "divizira: negative value in get_uint32_t for field ";
    const char *neg64 = "divizira: negative value in get_uint64_t for field ";
    const char *uchar = "divizira: Value out of vaild range for uchar ";
    const char *enumr = "divizira: Value out of vaild range for enum ";
    const char *noint = "divizira: Could not get int value ";
    // One int field named i feeds the uchar, enum, uint16 and uint32 readers, so each range check
    // is tried by changing nothing but the stored value. The 64-bit readers use the long field j.
    auto uchar_read = [](JNIEnv *e, jobject o, Dest &d) { return get_uchar(e, o, "i", d.as<unsigned char>()); };
    auto enum_read = [](int lo, int hi) {
        return [lo, hi](JNIEnv *e, jobject o, Dest &d) { return get_enum(e, o, "i", d.as<int>(), lo, hi); };
    };
    auto u16 = [](JNIEnv *e, jobject o, Dest &d) { return get_uint16_t(e, o, "i", d.as<uint16_t>()); };
    auto u32 = [](JNIEnv *e, jobject o, Dest &d) { return get_uint32_t(e, o, "i", d.as<uint32_t>()); };
    auto u64 = [](JNIEnv *e, jobject o, Dest &d) { return get_uint64_t(e, o, "j", d.as<uint64_t>()); };
    auto i64 = [](JNIEnv *e, jobject o, Dest &d) { return get_int64_t(e, o, "j", d.as<int64_t>()); };
    auto boolean = [](JNIEnv *e, jobject o, Dest &d) { return get_boolean(e, o, "z", d.as<boolean_t>()); };
    // i and j build a prepare step from a value: i(256) yields a function that stores 256 in the
    // int field just before the read.
    auto i = [](jint v) { return [v](Readers &t) { t.set_int(v); }; };
    auto j = [](jlong v) { return [v](Readers &t) { t.set_long(v); }; };
    auto one = [](unsigned char b) { return std::vector<unsigned char>{b}; };
    // The limits are tried on both sides: uchar takes 0 and 255 and refuses -1 and 256. The uint16
    // reader refuses only negatives, so 65541, which is 65536 + 5, is cut to 5 and still succeeds.
    // When a lookup fails, the uchar reader adds a line of its own after the first, while the
    // uint32 reader does not. The uint64 reader logs the value before it checks the sign, so even
    // a good read leaves one line, and a refused one leaves two in that order.
    run(*this, {
        {"uchar 0", i(0), uchar_read, 0, one(0), {}},
        {"uchar 255", i(255), uchar_read, 0, one(255), {}},
        {"uchar -1", i(-1), uchar_read, -1, {}, {bracketed(uchar, "i")}},
        {"uchar 256", i(256), uchar_read, -1, {}, {bracketed(uchar, "i")}},
        {"uchar absent field", nullptr, [](JNIEnv *e, jobject o, Dest &d) { return get_uchar(e, o, "nope", d.as<unsigned char>()); },
         -1, {}, {nf("nope"), bracketed(noint, "nope")}, false, true},
        {"uchar null object", nullptr, uchar_read, -1, {}, {null_object("i"), bracketed(noint, "i")}, true},
        {"enum 1..2 takes 1", i(1), enum_read(1, 2), 0, bytes32({1}), {}},
        {"enum 1..2 takes 2", i(2), enum_read(1, 2), 0, bytes32({2}), {}},
        {"enum 1..2 refuses 0", i(0), enum_read(1, 2), -1, {}, {bracketed(enumr, "i")}},
        {"enum 1..2 refuses 3", i(3), enum_read(1, 2), -1, {}, {bracketed(enumr, "i")}},
        {"enum 0..0 takes 0", i(0), enum_read(0, 0), 0, bytes32({0}), {}},
        {"enum 0..0 refuses 1", i(1), enum_read(0, 0), -1, {}, {bracketed(enumr, "i")}},
        {"enum 2..1 refuses everything", i(1), enum_read(2, 1), -1, {}, {bracketed(enumr, "i")}},
        {"uint16 2^16+5 stores 5", i(65541), u16, 0, bytes16({5}), {}},
        {"uint16 -1", i(-1), u16, -1, {}, {suffixed(neg16, "i")}},
        {"uint32 2^31-1", i(2147483647), u32, 0, bytes32({2147483647}), {}},
        {"uint32 -1", i(-1), u32, -1, {}, {suffixed(neg32, "i")}},
        {"uint32 absent field logs one line", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return get_uint32_t(e, o, "nope", d.as<uint32_t>()); }, -1, {}, {nf("nope")},
         false, true},
        {"uint64 -1 traced then refused", j(-1), u64, -1, {},
         {"divizira: get_uint64_t value = -1\n", suffixed(neg64, "j")}},
        {"uint64 0 traced", j(0), u64, 0, bytes64({0}), {"divizira: get_uint64_t value = 0\n"}},
        {"uint64 2^63-1", j(INT64_MAX), u64, 0, bytes64({INT64_MAX}), {"divizira: get_uint64_t value = 9223372036854775807\n"}},
        {"int64 negative as it is", j(-77), i64, 0, bytes64({-77}), {}},
        {"boolean true is 32-bit 1", [](Readers &t) { t.set_bool(true); }, boolean, 0, bytes32({1}), {}},
        {"boolean false is 32-bit 0", [](Readers &t) { t.set_bool(false); }, boolean, 0, bytes32({0}), {}},
        {"short", [](Readers &t) { t.set_short(-2); },
         [](JNIEnv *e, jobject o, Dest &d) { return get_short(e, o, "s", d.as<jshort>()); }, 0, bytes16({-2}), {}},
        {"int", i(-123456), [](JNIEnv *e, jobject o, Dest &d) { return get_int(e, o, "i", d.as<jint>()); }, 0,
         bytes32({-123456}), {}},
        {"long on an int field is not found", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return get_long(e, o, "i", d.as<jlong>()); }, -1, {}, {nf("i")}, false, true},
        {"int on a boxed Integer field is not found", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return get_int(e, o, "boxed", d.as<jint>()); }, -1, {}, {nf("boxed")}, false,
         true},
        {"int64 null object", nullptr, i64, -1, {}, {null_object("j")}, true},
        {"boolean null object", nullptr, boolean, -1, {}, {null_object("z")}, true},
    });
}

// A -1 that passed through an unsigned 32-bit type would widen to 4294967295 and fail the
// comparison.
TEST_F(Readers, Int64StatusIsSixtyFourBitsWide)
{
    int64_t v = 0;
    int64_t status = 0;
    capture([&] { status = get_int64_t(env, obj, "nope", &v); });
    EXPECT_EQ(status, INT64_C(-1));
    // The name does not exist, so the lookup left an exception that must not outlive the test.
    take_exception(env);
}

TEST_F(Readers, ObjectAndReferenceReaders)
{
    const char *noarray = "divizira: Could not get array object ";
    const char *nostring = "divizira: Could not get string object ";
    // These readers return their answer and have no destination, so the Dest parameter stays
    // unnamed and the stored column is left empty. The lambda keeps bare pointers to name and sig,
    // which works because string literals are passed.
    auto length_of = [](const char *name, const char *sig) {
        return [name, sig](JNIEnv *e, jobject o, Dest &) { return static_cast<int64_t>(get_array_length(e, o, name, sig)); };
    };
    auto string_length = [](JNIEnv *e, jobject o, Dest &) { return static_cast<int64_t>(get_string_length(e, o, "str")); };
    // A null array counts as length 0 without a log line, but a null string is a failure with one.
    // The accented text has 6 UTF-16 units and would take 9 bytes in UTF-8 (1+2+1+1+1+3), so the
    // expected 6 shows which of the two is counted.
    run(*this, {
        {"array length of null is 0, silently", [](Readers &t) { t.set_ints({}, true); }, length_of("ints", SIG_INT_ARRAY), 0, {}, {}},
        {"array length of empty", [](Readers &t) { t.set_ints({}); }, length_of("ints", SIG_INT_ARRAY), 0, {}, {}},
        {"array length of three", [](Readers &t) { t.set_ints({4, 5, 6}); }, length_of("ints", SIG_INT_ARRAY), 3, {}, {}},
        {"array length of another type", nullptr, length_of("ints", "[J"), -1, {}, {nf("ints"), bracketed(noarray, "ints")},
         false, true},
        {"array length on a null object", nullptr, length_of("ints", SIG_INT_ARRAY), -1, {},
         {null_object("ints"), bracketed(noarray, "ints")}, true},
        {"string length in UTF-16 units", [](Readers &t) { t.set_string_units(u"h\u00e9llo\u20ac"); }, string_length, 6, {}, {}},
        {"string length of a null string", [](Readers &t) { t.set_string(nullptr); }, string_length, -1, {},
         {null_value("str")}},
        {"string length of an absent field", nullptr,
         [](JNIEnv *e, jobject o, Dest &) { return static_cast<int64_t>(get_string_length(e, o, "nope")); }, -1, {},
         {nf("nope"), bracketed(nostring, "nope")}, false, true},
    });
}

TEST_F(Readers, ObjectReaderHandsOutTheReferenceOrNull)
{
    // Starting from a real reference proves that the null was written: a field holding null is a
    // success with status 0, not an error.
    jobject got = obj;  // anything non-null
    capture([&] { EXPECT_EQ(get_object(env, obj, "o", "Ljava/lang/Object;", &got), 0); });
    EXPECT_EQ(got, nullptr);

    jobject value = new_object(env, CLASS, "()V");
    env->SetObjectField(obj, fid("o", "Ljava/lang/Object;"), value);
    capture([&] { EXPECT_EQ(get_object(env, obj, "o", "Ljava/lang/Object;", &got), 0); });
    EXPECT_TRUE(env->IsSameObject(got, value));
    // The reader hands the caller a local reference of its own, separate from value, and the
    // caller has to delete it.
    env->DeleteLocalRef(got);

    jobjectArray array = nullptr;
    // A marker address that is only compared and must not be handed to JNI, since it refers to no
    // object.
    jobject untouched = reinterpret_cast<jobject>(0x1);
    jobject dest = untouched;
    // A lookup matches the declared descriptor exactly, so asking for a String in a field declared
    // as Object fails, and dest must keep its marker.
    Output o = capture([&] { EXPECT_EQ(get_object(env, obj, "o", "Ljava/lang/String;", &dest), -1); });
    EXPECT_EQ(dest, untouched);
    EXPECT_TRUE(LogIs(o.err, {nf("o")}));
    take_exception(env);
    // The null object is noticed before any lookup, so the log has the null object line and no
    // "NOT Found" line.
    o = capture([&] { EXPECT_EQ(get_object_array(env, nullptr, "o", SIG_INT_ARRAY, &array), -1); });
    EXPECT_TRUE(LogIs(o.err, {null_object("o")}));
    EXPECT_EQ(array, nullptr);
}

TEST_F(Readers, StringCopies)
{
    const char *small = "divizira: Buffer to small to hold string [str]\n";
    // start and length count UTF-16 units, while the destination receives modified UTF-8, which
    // may take more bytes than units.
    auto copy = [](jsize start, jsize length) {
        return [start, length](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_string(e, o, "str", d.as<char>(), start, length)); };
    };
    // The units are captured by value because the lambda runs later, inside run.
    auto text = [](std::u16string units) { return [units](Readers &t) { t.set_string_units(units); }; };
    auto bytes = [](const std::string &s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    // Expected bytes include the terminating NUL: "alpha.beta" has 10 characters and is compared
    // as 11 bytes. The four units a, U+0000, é and € become 1+2+2+3 bytes plus the NUL, so 9. The
    // stretch from unit 2 with length 2 takes é and € and leaves out z, giving 2+3+1 = 6. Explicit
    // lengths on the literals keep the embedded U+0000 from ending them early. A region outside
    // the string, negative or too long, gets the same "to small" line.
    run(*this, {
        {"whole ASCII string", text(u"alpha.beta"), copy(0, 10), 0, bytes(std::string("alpha.beta", 11)), {}},
        {"one unit more than the string", text(u"alpha.beta"), copy(0, 11), -1, {}, {small}},
        {"empty string, length 0", text(u""), copy(0, 0), 0, {0}, {}},
        {"whole modified UTF-8: NUL is C0 80, \u00e9 two bytes, \u20ac three", text(std::u16string(u"a\u0000\u00e9\u20ac", 4)), copy(0, 4), 0,
         bytes(std::string("a\xC0\x80\xC3\xA9\xE2\x82\xAC\0", 9)), {}},
        {"a stretch from unit 2: the NUL follows its bytes", text(std::u16string(u"a\u0000\u00e9\u20acz", 5)), copy(2, 2), 0,
         bytes(std::string("\xC3\xA9\xE2\x82\xAC\0", 6)), {}},
        {"negative start", text(u"abc"), copy(-1, 2), -1, {}, {small}},
        {"null string", [](Readers &t) { t.set_string(nullptr); }, copy(0, 0), -1, {}, {null_value("str")}},
        {"null object", nullptr, copy(0, 0), -1, {}, {null_object("str"), "divizira: Could not get string object [str]\n"},
         true},
    });
}

// A string whose modified UTF-8 form needs more than INT32_MAX bytes: units of U+20AC,
// three bytes each, one unit past INT32_MAX / 3. The JVM would need gigabytes for such a
// string, so the JNI string functions are swapped, for this thread and this call only, for
// ones that describe it, and GetStringUTFLength answers what its jsize count wraps to.
namespace huge {
// 2147483647 / 3 is 715827882 in whole numbers, so UNITS is 715827883.
constexpr jsize UNITS = INT32_MAX / 3 + 1;
// Widened before the multiplication, as the product 2147483649 no longer fits an int.
constexpr int64_t BYTES = int64_t{UNITS} * 3;
jsize JNICALL length(JNIEnv *, jstring) { return UNITS; }
// Goes through uint32_t to cut the count to 32 bits: 2147483649 becomes -2147483647 as a jsize, so
// a reader that trusts this number puts the NUL in the wrong place.
jsize JNICALL utf_length(JNIEnv *, jstring) { return static_cast<jsize>(static_cast<uint32_t>(BYTES)); }
// Fills exactly the n units asked for, whatever the start, so the caller's buffer must have room
// for n.
void JNICALL region(JNIEnv *, jstring, jsize, jsize n, jchar *buf) { std::fill(buf, buf + n, jchar{0x20AC}); }
// Writes a single character however much is requested, which keeps the rest of the reserved
// destination untouched.
void JNICALL utf_region(JNIEnv *, jstring, jsize, jsize, char *buf) { std::memcpy(buf, "\xE2\x82\xAC", 3); }
} // namespace huge

// The terminating NUL lands after the last byte, counted in 64 bits. The destination is
// reserved address space: only its first page and the page of the NUL are touched.
TEST_F(Readers, StringPastTwoGigabytesIsTerminatedAfterItsLastByte)
{
    // Has to run while the real functions are in place. The field must hold some string, or the
    // reader would stop at the null value before asking for a length.
    set_string("stands for the huge one");
    // One byte more than the text, for the NUL at index huge::BYTES.
    size_t size = static_cast<size_t>(huge::BYTES) + 1;
    void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *dest = static_cast<char *>(map);
    // Anonymous memory reads as zero, so without this mark the NUL checked below would seem to be
    // there even if it had not been written.
    dest[huge::BYTES] = 'x';
    // A copy of the whole table, so every function that is not replaced, such as the field lookup,
    // still reaches the JVM.
    JNINativeInterface_ table = *env->functions;
    table.GetStringLength = huge::length;
    table.GetStringUTFLength = huge::utf_length;
    table.GetStringRegion = huge::region;
    table.GetStringUTFRegion = huge::utf_region;
    const JNINativeInterface_ *real = env->functions;
    // Between here and the restore every JNI call on env uses the local table. Nothing that may
    // leave the function belongs in between, or env would be left pointing at a dead stack object.
    env->functions = &table;
    int rc = get_string(env, obj, "str", dest, 0, huge::UNITS);
    env->functions = real;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(std::memcmp(dest, "\xE2\x82\xAC", 3), 0);
    // Index 2147483649 lies directly after the last three-byte character and is out of reach of a
    // 32-bit signed count.
    EXPECT_EQ(dest[huge::BYTES], '\0');
    munmap(map, size);
}

TEST_F(Readers, ArrayReaders)
{
    const char *noint = "divizira: Could not get int array object ";
    const char *noshort = "divizira: Could not get short array object ";
    const std::string uchar = "divizira: Value out of vaild range for uchar [ints]\n";
    const std::string enumr = "divizira: Value out of vaild range for enum [ints]\n";
    const std::string neg = "divizira: negative value in get_uint32_t_array for field ints\n";
    const std::string oom = "divizira: out of memory\n";
    // Capturing an initializer_list does not copy its elements. They live until the full
    // expression that calls run ends, so the cases have to be written inside that call; a table
    // stored in a variable first would leave the prepare steps with dangling lists.
    auto ints = [](std::initializer_list<jint> v) { return [v](Readers &t) { t.set_ints(v); }; };
    auto null_ints = [](Readers &t) { t.set_ints({}, true); };
    auto bools = [](std::initializer_list<bool> v) { return [v](Readers &t) { t.set_bools(v); }; };
    // The wrappers bind count, start and range and cast the status to 64 bits. The readers differ
    // in where they take the destination and the count, so the argument order has to be checked
    // for each.
    auto uchar_array = [](jsize n) {
        return [n](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_uchar_array(e, o, "ints", n, d.as<unsigned char>())); };
    };
    auto u32_array = [](jsize start, jsize n) {
        return [start, n](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_uint32_t_array(e, o, "ints", d.as<uint32_t>(), start, n)); };
    };
    auto int_array = [](jsize start, jsize n) {
        return [start, n](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_int_array(e, o, "ints", d.as<jint>(), start, n)); };
    };
    auto jint_array = [](jsize start, jsize n) {
        return [start, n](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_jint_array(e, o, "ints", d.as<jint>(), start, n)); };
    };
    auto enum_array = [](jsize n, int lo, int hi) {
        return [n, lo, hi](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_enum_array(e, o, "ints", n, lo, hi, d.as<int>())); };
    };
    auto bool_array = [](jsize n) {
        return [n](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_boolean_t_array(e, o, "bools", n, d.as<boolean_t>())); };
    };
    auto short_array = [](jsize start, jsize n) {
        return [start, n](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_jshort_array(e, o, "shorts", d.as<jshort>(), start, n)); };
    };
    // required is start + count, kept in 64 bits because the sum of two large jsize values does
    // not fit 32.
    auto too_short = [](const char *field, long long required, int length) {
        return std::string("divizira: Array [") + field + "] too short, required = " + std::to_string(required) +
               ", length = " + std::to_string(length) + "\n";
    };
    // Range checks differ in what they leave behind. The uchar reader stops at 300 with only the 1
    // stored, and the uint32 reader stops at -1 after 7 and 8, but the enum reader stores all of
    // {0, 5, 1} and still returns -1. Elements before start are not judged, so -5 does no harm
    // when reading from 1. Length is checked before anything is stored: start 2 plus count 2
    // requires 4, and an array of 3 is refused. In the overflow case 2147483647 + 2147483647 must
    // be reported as 4294967294.
    run(*this, {
        {"uchar array {1, 300, 2}: first stored, rest untouched", ints({1, 300, 2}), uchar_array(3), -1, {1}, {uchar}},
        {"uchar array of 3 from a longer array", ints({0, 255, 7, 999}), uchar_array(3), 0, {0, 255, 7}, {}},
        {"uint32 array {7, 8, -1, 9}", ints({7, 8, -1, 9}), u32_array(0, 4), -1, bytes32({7, 8}), {neg}},
        {"uint32 array from start 1", ints({-5, 8, 9}), u32_array(1, 2), 0, bytes32({8, 9}), {}},
        {"enum array 0..2 on {0, 5, 1} stores all", ints({0, 5, 1}), enum_array(3, 0, 2), -1, bytes32({0, 5, 1}), {enumr}},
        {"enum array in range", ints({1, 2}), enum_array(2, 1, 2), 0, bytes32({1, 2}), {}},
        {"int array copies", ints({-1, 0, 1}), int_array(0, 3), 0, bytes32({-1, 0, 1}), {}},
        {"jint array stretch", ints({10, 20, 30, 40}), jint_array(1, 2), 0, bytes32({20, 30}), {}},
        {"boolean array {true, false}", bools({true, false}), bool_array(2), 0, bytes32({1, 0}), {}},
        {"short array", [](Readers &t) { t.set_shorts({-1, 300}); }, short_array(0, 2), 0, bytes16({-1, 300}), {}},
        {"count 0 stores nothing", ints({}), uchar_array(0), 0, {}, {}},
        {"count 0 boolean", bools({}), bool_array(0), 0, {}, {}},
        {"buffered reader, count -1: out of memory, no lookup", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_uchar_array(e, o, "nope", -1, d.as<unsigned char>())); },
         -1, {}, {oom}},
        {"boolean reader, count -1: out of memory, no lookup", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_boolean_t_array(e, o, "nope", -1, d.as<boolean_t>())); },
         -1, {}, {oom}},
        {"int array absent", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_int_array(e, o, "nope", d.as<jint>(), 0, 1)); }, -1,
         {}, {nf("nope"), bracketed(noint, "nope")}, false, true},
        {"enum array on a boolean[] field is absent", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_enum_array(e, o, "bools", 1, 0, 1, d.as<int>())); },
         -1, {}, {nf("bools"), bracketed(noint, "bools")}, false, true},
        {"short array absent", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_jshort_array(e, o, "nope", d.as<jshort>(), 0, 1)); },
         -1, {}, {nf("nope"), bracketed(noshort, "nope")}, false, true},
        {"boolean array absent: only the lookup line", nullptr,
         [](JNIEnv *e, jobject o, Dest &d) { return static_cast<int64_t>(get_boolean_t_array(e, o, "nope", 1, d.as<boolean_t>())); },
         -1, {}, {nf("nope")}, false, true},
        // The mends: null arrays, short arrays and bad stretches fail cleanly, no exception.
        {"null int array, count 0", null_ints, int_array(0, 0), -1, {}, {null_value("ints")}},
        {"null int array, fixed count", null_ints, uchar_array(16), -1, {}, {null_value("ints")}},
        {"null boolean array", [](Readers &t) { t.set_bools({}, true); }, bool_array(16), -1, {}, {null_value("bools")}},
        {"uchar array shorter than its count", ints({1, 2, 3}), uchar_array(4), -1, {}, {too_short("ints", 4, 3)}},
        {"uint32 array ending past the end", ints({1, 2, 3}), u32_array(2, 2), -1, {}, {too_short("ints", 4, 3)}},
        {"boolean array shorter than its count", bools({true}), bool_array(16), -1, {}, {too_short("bools", 16, 1)}},
        {"enum array shorter: destination untouched", ints({1}), enum_array(2, 0, 9), -1, {}, {too_short("ints", 2, 1)}},
        {"jint array, negative start", ints({1, 2}), jint_array(-1, 1), -1, {},
         {"divizira: Invalid region of array [ints], start = -1 count = 1\n"}},
        {"jint array, negative count", ints({1, 2}), jint_array(0, -1), -1, {},
         {"divizira: Invalid region of array [ints], start = 0 count = -1\n"}},
        {"jint array, start past a huge count cannot overflow", ints({1, 2}), jint_array(2147483647, 2147483647), -1, {},
         {too_short("ints", 4294967294LL, 2)}},
        {"array reader on a null object", nullptr, uchar_array(1), -1, {},
         {null_object("ints"), bracketed(noint, "ints")}, true},
    });
}

// Every reader deletes what it looked up: thousands of reads inside a frame of 16 stay
// silent under -Xcheck:jni.
TEST_F(Readers, ReadersKeepLocalReferencesBounded)
{
    // The data is chosen so that every read below succeeds; a failure would log a line and break
    // the final check.
    set_ints({1, 2, 3, 4});
    set_bools({true, false});
    set_string("alpha");
    set_shorts({1});
    Output o = capture([&] {
        // Holds far fewer references than the loop has rounds: a reader that left one behind per
        // call would pile up 500.
        NativeFrame inner(env, 16);
        // "alpha" needs 6 bytes with its NUL.
        char text[8];
        unsigned char bytes[4];
        boolean_t flags[2];
        jint values[4];
        jshort shorts[1];
        uint32_t u[4];
        // The uint64 reader cannot join this loop, as it logs the value even when it succeeds.
        for (int k = 0; k < 500; k++) {
            jint v;
            boolean_t b;
            get_int(env, obj, "i", &v);
            get_boolean(env, obj, "z", &b);
            get_array_length(env, obj, "ints", SIG_INT_ARRAY);
            get_string_length(env, obj, "str");
            get_string(env, obj, "str", text, 0, 5);
            get_uchar_array(env, obj, "ints", 4, bytes);
            get_uint32_t_array(env, obj, "ints", u, 0, 4);
            get_int_array(env, obj, "ints", values, 0, 4);
            get_boolean_t_array(env, obj, "bools", 2, flags);
            get_jshort_array(env, obj, "shorts", shorts, 0, 1);
            // The elements 1 to 4 lie inside 0..9, so the range check stays quiet.
            get_enum_array(env, obj, "ints", 4, 0, 9, values);
        }
    });
    EXPECT_TRUE(o.err.empty()) << o.err;
}

} // namespace
