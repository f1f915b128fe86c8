// The module's shared helpers and the two simplest native methods.
#include "divizira.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "java_names.h"
#include "jni_utils.h"
#include "msg_utils.h"

namespace {

constexpr const char *VERSION = "version 0.1";
constexpr const char *MSG_VERSION = "DIVizira_version %s\n";
constexpr const char *MSG_NAME_TOO_LONG = "divizira: name length too long, given = %d max = %d";

} // namespace

thread_local MessageBuffer msg_string;

void compose(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    compose_into(msg_string, format, ap);
    va_end(ap);
}

void log_buffer(const char *cause)
{
    if (cause != nullptr) {
        log_message(cause);
    }
    log_message(msg_string);
}

void raise_buffer(JNIEnv *env)
{
    throw_exception(env, CLASS_EXCEPTION, msg_string);
}

void log_text(const char *text)
{
    compose("%s", text);
    log_buffer();
}

void fail(JNIEnv *env, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    compose_into(msg_string, format, ap);
    va_end(ap);
    log_buffer();
    raise_buffer(env);
}

void fail_text(JNIEnv *env, const char *text)
{
    log_text(text);
    raise_buffer(env);
}

void fail_composed(JNIEnv *env, const char *cause)
{
    log_buffer(cause);
    raise_buffer(env);
}

void fail_with_suffix(JNIEnv *env, const char *suffix_format, ...)
{
    size_t length = std::strlen(msg_string);
    va_list ap;
    va_start(ap, suffix_format);
    std::vsnprintf(msg_string + length, sizeof msg_string - length, suffix_format, ap);
    va_end(ap);
    log_buffer();
    raise_buffer(env);
}

namespace {

// Whether text takes fewer than max UTF-16 units and fewer than max bytes of modified UTF-8.
// A text that does not is refused: logged and raised. units and bytes: its two lengths.
bool fits(JNIEnv *env, jstring text, int max, jsize *units, jsize *bytes)
{
    jsize n = env->GetStringLength(text);
    jsize given = n;
    if (n < max) {
        jsize b = env->GetStringUTFLength(text);
        if (b < max) {
            *units = n;
            *bytes = b;
            return true;
        }
        given = b;
    }
    fail(env, MSG_NAME_TOO_LONG, static_cast<int>(given), max);
    return false;
}

bool is_high_surrogate(jchar u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool is_low_surrogate(jchar u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Writes units as UTF-8 at out and returns the bytes written: a surrogate pair as its
// 4-byte sequence, every other unit (an unpaired surrogate too) as its 1- to 3-byte one.
// Never more bytes than modified UTF-8 takes for the same units.
size_t encode_utf8(const jchar *units, jsize count, char *out)
{
    auto *o = reinterpret_cast<unsigned char *>(out);
    size_t k = 0;
    for (jsize i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (is_high_surrogate(units[i]) && i + 1 < count && is_low_surrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        if (c < 0x80) {
            o[k++] = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            o[k++] = static_cast<unsigned char>(0xC0 | (c >> 6));
            o[k++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            o[k++] = static_cast<unsigned char>(0xE0 | (c >> 12));
            o[k++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            o[k++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            o[k++] = static_cast<unsigned char>(0xF0 | (c >> 18));
            o[k++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            o[k++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            o[k++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return k;
}

// Units read from the Java string at a time: a bounded stack block, wiped after use, since
// the text may be a password.
constexpr jsize UTF8_CHUNK_UNITS = 128;
static_assert(UTF8_CHUNK_UNITS > 1, "a block must hold a whole surrogate pair");

} // namespace

char *jstring_to_string(JNIEnv *env, jstring text, char *destination, int max)
{
    if (text == nullptr) {
        if (max > 0) {
            destination[0] = '\0';
        }
        return destination;
    }
    jsize n = 0, b = 0;
    if (!fits(env, text, max, &n, &b)) {
        return nullptr;
    }
    env->GetStringUTFRegion(text, 0, n, destination);
    destination[b] = '\0';
    return destination;
}

int jstring_to_utf8(JNIEnv *env, jstring text, char *destination, int max)
{
    if (text == nullptr) {
        if (max > 0) {
            destination[0] = '\0';
        }
        return 0;
    }
    jsize n = 0, b = 0;
    if (!fits(env, text, max, &n, &b)) {
        return -1;
    }
    jchar units[UTF8_CHUNK_UNITS];
    size_t written = 0;
    for (jsize start = 0; start < n;) {
        jsize count = std::min(UTF8_CHUNK_UNITS, n - start);
        env->GetStringRegion(text, start, count, units);
        // A pair that the block's end splits is read whole with the next block.
        if (start + count < n && is_high_surrogate(units[count - 1])) {
            --count;
        }
        written += encode_utf8(units, count, destination + written);
        start += count;
    }
    explicit_bzero(units, sizeof units);
    destination[written] = '\0';
    return static_cast<int>(written);
}

void trim_period(char *text)
{
    char *dot = std::strchr(text, '.');
    if (dot != nullptr) {
        *dot = '\0';
    }
}

JNIEXPORT jstring JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_version(JNIEnv *env, jclass)
{
    log_into(msg_string, MSG_VERSION, VERSION);
    return env->NewStringUTF(VERSION);
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_logMessage(JNIEnv *env, jclass,
                                                                                        jstring text)
{
    // A refused text leaves the refusal in the buffer, which is then logged a second time.
    jstring_to_string(env, text, msg_string, MSG_STRING_SIZE);
    log_buffer();
}
