#include "jni_utils.h"

#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "c_memory.h"
#include "java_names.h"
#include "messages.h"
#include "msg_utils.h"
#include "trace_texts.h"

namespace {

// This module's message buffer. One per thread: a native call runs on one thread, so
// "the last message wins" holds within each call whatever other threads do.
thread_local MessageBuffer msg_string;

} // namespace

void throw_exception(JNIEnv *env, const char *class_name, const char *message)
{
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
    }
    LocalRef<jclass> cls(env, env->FindClass(class_name));
    if (cls) {
        env->ThrowNew(cls.get(), message);
    }
}

// ===== Field and array readers =========================================================
//
// Every reader deletes the class reference it looked up, and any reference it fetched
// for itself (a string or array it reads through), before it returns; only get_object
// and get_object_array hand a reference out. A null object, and a null string or
// primitive array where one is read, fail with a line naming the field before any JNI
// call that requires an object. A stretch outside a primitive array is refused before
// the region call, which therefore cannot raise: nothing is checked after it.

namespace {

constexpr char MSG_FIELD_NOT_FOUND[] = "divizira: Field [%s] NOT Found\n";
constexpr char MSG_NULL_OBJECT[] = "divizira: Null object, cannot read field [%s]\n";
constexpr char MSG_NULL_VALUE[] = "divizira: Field [%s] holds null\n";
constexpr char MSG_NO_INT_VALUE[] = "divizira: Could not get int value [%s]\n";
constexpr char MSG_NEGATIVE_UINT16[] = "divizira: negative value in get_uint16_t for field %s\n";
constexpr char MSG_NEGATIVE_UINT32[] = "divizira: negative value in get_uint32_t for field %s\n";
constexpr char MSG_NEGATIVE_UINT64[] = "divizira: negative value in get_uint64_t for field %s\n";
constexpr char MSG_UCHAR_RANGE[] = "divizira: Value out of vaild range for uchar [%s]\n";
constexpr char MSG_ENUM_RANGE[] = "divizira: Value out of vaild range for enum [%s]\n";
constexpr char MSG_NO_ARRAY_OBJECT[] = "divizira: Could not get array object [%s]\n";
constexpr char MSG_NO_STRING_OBJECT[] = "divizira: Could not get string object [%s]\n";
constexpr char MSG_STRING_TOO_SHORT[] = "divizira: Buffer to small to hold string [%s]\n";
constexpr char MSG_NO_INT_ARRAY[] = "divizira: Could not get int array object [%s]\n";
constexpr char MSG_NO_SHORT_ARRAY[] = "divizira: Could not get short array object [%s]\n";
constexpr char MSG_NEGATIVE_UINT32_ARRAY[] = "divizira: negative value in get_uint32_t_array for field %s\n";
constexpr char MSG_ARRAY_TOO_SHORT[] = "divizira: Array [%s] too short, required = %lld, length = %d\n";
constexpr char MSG_BAD_REGION[] = "divizira: Invalid region of array [%s], start = %d count = %d\n";

// A zero-filled scratch buffer of count elements into buffer; false, logged, when it
// cannot be had. A negative count cannot be met; a count of 0 still gets a valid buffer.
template <typename T>
bool scratch_buffer(jsize count, CPtr<T> &buffer)
{
    if (count < 0 || !buffer.allocate(count > 0 ? static_cast<size_t>(count) : 1)) {
        log_into(msg_string, "%s", MSG_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

// The field's ID on obj's class, or null after logging why (null object, no such field).
jfieldID find_field(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    if (obj == nullptr) {
        log_into(msg_string, MSG_NULL_OBJECT, name);
        return nullptr;
    }
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    jfieldID fid = env->GetFieldID(cls.get(), name, sig);
    if (fid == nullptr) {
        log_into(msg_string, MSG_FIELD_NOT_FOUND, name);
    }
    return fid;
}

// Fetches the primitive array of the field into `array` and checks that elements start
// to start + count - 1 lie within it. missing_line (if any) follows get_object's line
// when the field cannot be read.
int fetch_array_region(JNIEnv *env, jobject obj, const char *name, const char *sig, const char *missing_line,
                       jsize start, jsize count, LocalRef<jobject> &array)
{
    if (get_object(env, obj, name, sig, array.out()) != 0) {
        if (missing_line != nullptr) {
            log_into(msg_string, missing_line, name);
        }
        return -1;
    }
    if (!array) {
        log_into(msg_string, MSG_NULL_VALUE, name);
        return -1;
    }
    if (start < 0 || count < 0) {
        log_into(msg_string, MSG_BAD_REGION, name, static_cast<int>(start), static_cast<int>(count));
        return -1;
    }
    jsize length = env->GetArrayLength(static_cast<jarray>(array.get()));
    if (start > length - count) {  // length - count cannot overflow: both are 0 or more
        log_into(msg_string, MSG_ARRAY_TOO_SHORT, name, static_cast<long long>(start) + count,
                 static_cast<int>(length));
        return -1;
    }
    return 0;
}

// Bytes of the modified UTF-8 form of length units from start (0 is two bytes, a
// surrogate three, like any unit from 0x800), counted in 64 bits: a string of more than
// INT32_MAX / 3 units may need more bytes than a jsize holds, and GetStringUTFLength
// answers in a jsize, so it serves only below that.
int64_t modified_utf8_length(JNIEnv *env, jstring text, jsize start, jsize length, jsize total)
{
    if (start == 0 && length == total && total <= INT32_MAX / 3) {
        return env->GetStringUTFLength(text);
    }
    int64_t bytes = 0;
    jchar chunk[64];
    for (jsize done = 0; done < length;) {
        jsize n = length - done < 64 ? length - done : 64;
        env->GetStringRegion(text, start + done, n, chunk);
        for (jsize i = 0; i < n; i++) {
            jchar c = chunk[i];
            bytes += (c != 0 && c < 0x80) ? 1 : (c < 0x800 ? 2 : 3);
        }
        done += n;
    }
    return bytes;
}

// The field readers: look the field up by name and signature, read it with `read`, store it.
template <typename T, typename Read>
int read_field(JNIEnv *env, jobject obj, const char *name, const char *sig, T *dest, Read read)
{
    jfieldID fid = find_field(env, obj, name, sig);
    if (fid == nullptr) {
        return -1;
    }
    *dest = read(fid);
    return 0;
}

// The unsigned readers: the field read as J by `read`, refused with `negative` when below
// 0, else stored in U (a uint16_t keeps the low 16 bits). The 64-bit reader logs every
// value it reads, three times a member: that line is composed without printf.
template <typename U, typename J>
int read_unsigned(JNIEnv *env, jobject obj, const char *name, U *dest, const char *negative,
                  int (*read)(JNIEnv *, jobject, const char *, J *))
{
    J value = 0;
    if (read(env, obj, name, &value) != 0) {
        return -1;
    }
    if constexpr (std::is_same_v<U, uint64_t>) {
        constexpr size_t percent = percent_index(TRACE_UINT64);
        compose_int_at(msg_string, sizeof msg_string, TRACE_UINT64, percent, static_cast<long long>(value));
        log_message(msg_string);
    }
    if (value < 0) {
        log_into(msg_string, negative, name);
        return -1;
    }
    *dest = static_cast<U>(value);
    return 0;
}

// The range readers: an int field within minimum..maximum, else refused with `range`.
int read_ranged(JNIEnv *env, jobject obj, const char *name, jint *dest, jint minimum, jint maximum,
                const char *range)
{
    jint value = 0;
    if (get_int(env, obj, name, &value) != 0) {
        log_into(msg_string, MSG_NO_INT_VALUE, name);
        return -1;
    }
    if (value < minimum || value > maximum) {
        log_into(msg_string, range, name);
        return -1;
    }
    *dest = value;
    return 0;
}

} // namespace

int get_object(JNIEnv *env, jobject obj, const char *name, const char *sig, jobject *dest)
{
    return read_field(env, obj, name, sig, dest, [&](jfieldID f) { return env->GetObjectField(obj, f); });
}

int get_short(JNIEnv *env, jobject obj, const char *name, jshort *dest)
{
    return read_field(env, obj, name, SIG_SHORT, dest, [&](jfieldID f) { return env->GetShortField(obj, f); });
}

int get_int(JNIEnv *env, jobject obj, const char *name, jint *dest)
{
    return read_field(env, obj, name, SIG_INT, dest, [&](jfieldID f) { return env->GetIntField(obj, f); });
}

int get_long(JNIEnv *env, jobject obj, const char *name, jlong *dest)
{
    return read_field(env, obj, name, SIG_LONG, dest, [&](jfieldID f) { return env->GetLongField(obj, f); });
}

int64_t get_int64_t(JNIEnv *env, jobject obj, const char *name, int64_t *dest)
{
    return read_field(env, obj, name, SIG_LONG, dest, [&](jfieldID f) { return env->GetLongField(obj, f); });
}

int get_boolean(JNIEnv *env, jobject obj, const char *name, boolean_t *dest)
{
    return read_field(env, obj, name, SIG_BOOLEAN, dest,
                      [&](jfieldID f) { return env->GetBooleanField(obj, f) != JNI_FALSE ? 1 : 0; });
}

int get_uint16_t(JNIEnv *env, jobject obj, const char *name, uint16_t *dest)
{
    return read_unsigned(env, obj, name, dest, MSG_NEGATIVE_UINT16, get_int);
}

int get_uint32_t(JNIEnv *env, jobject obj, const char *name, uint32_t *dest)
{
    return read_unsigned(env, obj, name, dest, MSG_NEGATIVE_UINT32, get_int);
}

int get_uint64_t(JNIEnv *env, jobject obj, const char *name, uint64_t *dest)
{
    return read_unsigned(env, obj, name, dest, MSG_NEGATIVE_UINT64, get_long);
}

int get_uchar(JNIEnv *env, jobject obj, const char *name, unsigned char *dest)
{
    jint value = 0;
    if (read_ranged(env, obj, name, &value, 0, 255, MSG_UCHAR_RANGE) != 0) {
        return -1;
    }
    *dest = static_cast<unsigned char>(value);
    return 0;
}

int get_enum(JNIEnv *env, jobject obj, const char *name, int *dest, int minimum, int maximum)
{
    return read_ranged(env, obj, name, dest, minimum, maximum, MSG_ENUM_RANGE);
}

int get_object_array(JNIEnv *env, jobject obj, const char *name, const char *sig, jobjectArray *dest)
{
    jobject array = nullptr;
    if (get_object(env, obj, name, sig, &array) != 0) {
        return -1;
    }
    *dest = static_cast<jobjectArray>(array);
    return 0;
}

int get_array_length(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    LocalRef<jobject> array(env);
    if (get_object(env, obj, name, sig, array.out()) != 0) {
        log_into(msg_string, MSG_NO_ARRAY_OBJECT, name);
        return -1;
    }
    if (!array) {
        return 0;
    }
    return env->GetArrayLength(static_cast<jarray>(array.get()));
}

namespace {

// The String held by the field into text; -1, logged, when it cannot be read or is null.
int fetch_string(JNIEnv *env, jobject obj, const char *name, LocalRef<jobject> &text)
{
    if (get_object(env, obj, name, SIG_STRING, text.out()) != 0) {
        log_into(msg_string, MSG_NO_STRING_OBJECT, name);
        return -1;
    }
    if (!text) {
        log_into(msg_string, MSG_NULL_VALUE, name);
        return -1;
    }
    return 0;
}

} // namespace

int get_string_length(JNIEnv *env, jobject obj, const char *name)
{
    LocalRef<jobject> text(env);
    if (fetch_string(env, obj, name, text) != 0) {
        return -1;
    }
    return env->GetStringLength(static_cast<jstring>(text.get()));
}

namespace {

// get_string; with terminate false, the destination already holds zeros where the NUL goes.
int copy_string(JNIEnv *env, jobject obj, const char *name, char *dest, jsize start, jsize length, bool terminate)
{
    LocalRef<jobject> field(env);
    if (fetch_string(env, obj, name, field) != 0) {
        return -1;
    }
    auto text = static_cast<jstring>(field.get());
    jsize n = env->GetStringLength(text);
    // A negative start or length is refused like a stretch past the end (and written so
    // that it cannot overflow), so GetStringUTFRegion never sees a bad region.
    if (start < 0 || length < 0 || start > n - length) {
        log_into(msg_string, MSG_STRING_TOO_SHORT, name);
        return -1;
    }
    if (!terminate) {
        env->GetStringUTFRegion(text, start, length, dest);
        return 0;
    }
    int64_t bytes = modified_utf8_length(env, text, start, length, n);
    env->GetStringUTFRegion(text, start, length, dest);
    dest[bytes] = '\0';
    return 0;
}

} // namespace

int get_string(JNIEnv *env, jobject obj, const char *name, char *dest, jsize start, jsize length)
{
    return copy_string(env, obj, name, dest, start, length, true);
}

// Modified UTF-8 has no zero byte (U+0000 is two bytes), so the zeros after the copy end it.
int get_string_zero_filled(JNIEnv *env, jobject obj, const char *name, char *dest, jsize start, jsize length)
{
    return copy_string(env, obj, name, dest, start, length, false);
}

int get_jint_array(JNIEnv *env, jobject obj, const char *name, jint *dest, jsize start, jsize count)
{
    LocalRef<jobject> array(env);
    if (fetch_array_region(env, obj, name, SIG_INT_ARRAY, MSG_NO_INT_ARRAY, start, count, array) != 0) {
        return -1;
    }
    env->GetIntArrayRegion(static_cast<jintArray>(array.get()), start, count, dest);
    return 0;
}

int get_jshort_array(JNIEnv *env, jobject obj, const char *name, jshort *dest, jsize start, jsize count)
{
    LocalRef<jobject> array(env);
    if (fetch_array_region(env, obj, name, SIG_SHORT_ARRAY, MSG_NO_SHORT_ARRAY, start, count, array) != 0) {
        return -1;
    }
    env->GetShortArrayRegion(static_cast<jshortArray>(array.get()), start, count, dest);
    return 0;
}

namespace {

// The converting int-array readers: count ints from start through a scratch buffer, each
// stored in dest as T in index order while it lies within minimum..maximum; the first
// that does not is refused with `range` and ends the read.
template <typename T>
int read_int_array(JNIEnv *env, jobject obj, const char *name, T *dest, jsize start, jsize count, jint minimum,
                   jint maximum, const char *range)
{
    CPtr<jint> buffer;
    if (!scratch_buffer(count, buffer) || get_jint_array(env, obj, name, buffer.get(), start, count) != 0) {
        return -1;
    }
    for (jsize i = 0; i < count; i++) {
        jint value = buffer[i];
        if (value < minimum || value > maximum) {
            log_into(msg_string, range, name);
            return -1;
        }
        dest[i] = static_cast<T>(value);
    }
    return 0;
}

} // namespace

int get_int_array(JNIEnv *env, jobject obj, const char *name, jint *dest, jsize start, jsize count)
{
    return read_int_array(env, obj, name, dest, start, count, INT32_MIN, INT32_MAX, nullptr);
}

int get_uint32_t_array(JNIEnv *env, jobject obj, const char *name, uint32_t *dest, jsize start, jsize count)
{
    return read_int_array(env, obj, name, dest, start, count, 0, INT32_MAX, MSG_NEGATIVE_UINT32_ARRAY);
}

int get_uchar_array(JNIEnv *env, jobject obj, const char *name, jsize count, unsigned char *dest)
{
    return read_int_array(env, obj, name, dest, 0, count, 0, 255, MSG_UCHAR_RANGE);
}

int get_enum_array(JNIEnv *env, jobject obj, const char *name, jsize count, int minimum, int maximum, int *dest)
{
    if (get_jint_array(env, obj, name, dest, 0, count) != 0) {
        return -1;
    }
    for (jsize i = 0; i < count; i++) {
        if (dest[i] < minimum || dest[i] > maximum) {
            log_into(msg_string, MSG_ENUM_RANGE, name);
            return -1;
        }
    }
    return 0;
}

int get_boolean_t_array(JNIEnv *env, jobject obj, const char *name, jsize count, boolean_t *dest)
{
    CPtr<jboolean> buffer;
    if (!scratch_buffer(count, buffer)) {
        return -1;
    }
    LocalRef<jobject> array(env);
    if (fetch_array_region(env, obj, name, SIG_BOOLEAN_ARRAY, nullptr, 0, count, array) != 0) {
        return -1;
    }
    env->GetBooleanArrayRegion(static_cast<jbooleanArray>(array.get()), 0, count, buffer.get());
    for (jsize i = 0; i < count; i++) {
        dest[i] = buffer[i] != JNI_FALSE ? 1 : 0;
    }
    return 0;
}

// ===== Object and array construction ===================================================

namespace {

constexpr char MSG_NO_OBJECT_CLASS[] = "divizira: Could not find class %s to create object\n";
constexpr char MSG_NO_OBJECT_CTOR[] = "divizira: Could not find method %s with signature %s to create object\n";
constexpr char MSG_NO_OBJECT[] = "divizira: Could not find create object %s\n";
constexpr char MSG_NO_ARRAY_CLASS[] = "divizira: Could not find class %s to create array\n";
constexpr char MSG_NO_ARRAY_CTOR[] = "divizira: Could not find method %s with signature %s to create array\n";
constexpr char MSG_NO_ARRAY[] = "divizira: Could not find create array of %d %s elements\n";
constexpr char MSG_NO_INT_METHOD[] = "divizira: Could not find method [%s]\n";
constexpr char MSG_NO_CALLEE_OBJECT[] = "divizira: Could not find object\n";
constexpr char MSG_NO_METHOD[] = "divizira: Could not find method %s with signature %s\n";

} // namespace

jobject create_jobject(JNIEnv *env, const char *class_name, const char *ctor_name, const char *ctor_sig, ...)
{
    LocalRef<jclass> cls(env, env->FindClass(class_name));
    if (!cls) {
        log_into(msg_string, MSG_NO_OBJECT_CLASS, class_name);
        return nullptr;
    }
    jmethodID ctor = env->GetMethodID(cls.get(), ctor_name, ctor_sig);
    if (ctor == nullptr) {
        log_into(msg_string, MSG_NO_OBJECT_CTOR, ctor_name, ctor_sig);
        return nullptr;
    }
    va_list ap;
    va_start(ap, ctor_sig);
    jobject obj = env->NewObjectV(cls.get(), ctor, ap);
    va_end(ap);
    if (obj == nullptr) {
        log_into(msg_string, MSG_NO_OBJECT, class_name);
    }
    return obj;
}

jobjectArray create_jarray(JNIEnv *env, const char *class_name, const char *ctor_name, const char *ctor_sig,
                           jsize length, jobject initial)
{
    LocalRef<jclass> cls(env, env->FindClass(class_name));
    if (!cls) {
        log_into(msg_string, MSG_NO_ARRAY_CLASS, class_name);
        return nullptr;
    }
    // Only tells that the element class has this constructor; the ID itself is not used.
    if (env->GetMethodID(cls.get(), ctor_name, ctor_sig) == nullptr) {
        log_into(msg_string, MSG_NO_ARRAY_CTOR, ctor_name, ctor_sig);
        return nullptr;
    }
    jobjectArray array = nullptr;
    if (length >= 0) {  // NewObjectArray with a negative length is undefined; fail like a refused allocation
        array = env->NewObjectArray(length, cls.get(), initial);
    }
    if (array == nullptr) {
        log_into(msg_string, MSG_NO_ARRAY, static_cast<int>(length), class_name);
    }
    return array;
}

jobjectArray create_object_array(JNIEnv *env, jsize length, const char *class_name)
{
    LocalRef<jclass> cls(env, env->FindClass(class_name));
    // NewObjectArray with a negative length is undefined: refused, silently like the rest.
    if (!cls || length < 0) {
        return nullptr;
    }
    return env->NewObjectArray(length, cls.get(), nullptr);
}

jintArray new_int_array(JNIEnv *env, const jint *values, jsize length)
{
    jintArray array = env->NewIntArray(length);
    if (array != nullptr && length > 0) {
        env->SetIntArrayRegion(array, 0, length, values);
    }
    return array;
}

// Kept for callers of the toolkit; nothing in the library calls it.
// A null object is refused before any JNI call: GetObjectClass requires one.
int set_int_field(JNIEnv *env, jobject obj, const char *name, jint value)
{
    if (obj == nullptr) {
        return -1;
    }
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    if (!cls) {
        return -1;
    }
    jfieldID fid = env->GetFieldID(cls.get(), name, SIG_INT);
    if (fid == nullptr) {
        return -1;
    }
    env->SetIntField(obj, fid, value);
    return 0;
}

// Kept for callers of the toolkit; nothing in the library calls it.
int set_object_field(JNIEnv *env, jobject obj, const char *name, jobject value)
{
    if (obj == nullptr) {
        return -1;
    }
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    if (!cls) {
        return -1;
    }
    jfieldID fid = env->GetFieldID(cls.get(), name, SIG_OBJECT(CLASS_OBJECT));
    if (fid == nullptr) {
        return -1;
    }
    env->SetObjectField(obj, fid, value);
    return 0;
}

// Kept for callers of the toolkit; nothing in the library calls it.
int call_int_instance_method(JNIEnv *env, jobject obj, const char *name, const char *sig, jint *dest)
{
    if (obj == nullptr) {
        return -1;
    }
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    jmethodID mid = env->GetMethodID(cls.get(), name, sig);
    if (mid == nullptr) {
        log_into(msg_string, MSG_NO_INT_METHOD, name);
        return -1;
    }
    *dest = env->CallIntMethod(obj, mid);
    return 0;
}

// Kept for callers of the toolkit; nothing in the library calls it.
// A null object is refused as "no class" before GetObjectClass, which requires one.
jint call_int_method(JNIEnv *env, jobject obj, const char *name, const char *sig, ...)
{
    LocalRef<jclass> cls(env, obj != nullptr ? env->GetObjectClass(obj) : nullptr);
    if (!cls) {
        log_into(msg_string, MSG_NO_CALLEE_OBJECT);
        return 0;
    }
    jmethodID mid = env->GetMethodID(cls.get(), name, sig);
    if (mid == nullptr) {
        log_into(msg_string, MSG_NO_METHOD, name, sig);
        return 0;
    }
    va_list ap;
    va_start(ap, sig);
    jint result = env->CallIntMethodV(obj, mid, ap);
    va_end(ap);
    return result;
}
