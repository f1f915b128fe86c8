// The module's shared helpers and the two simplest native methods.
#include "divizira.h"

#include <cstdarg>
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

char *jstring_to_string(JNIEnv *env, jstring text, char *destination, int max)
{
    if (text == nullptr) {
        if (max > 0) {
            destination[0] = '\0';
        }
        return destination;
    }
    jsize n = env->GetStringLength(text);
    jsize given = n;
    if (n < max) {
        jsize b = env->GetStringUTFLength(text);
        if (b < max) {
            env->GetStringUTFRegion(text, 0, n, destination);
            destination[b] = '\0';
            return destination;
        }
        given = b;
    }
    fail(env, MSG_NAME_TOO_LONG, static_cast<int>(given), max);
    return nullptr;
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
