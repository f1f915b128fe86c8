// The module's shared helpers and the two simplest native methods.
#include "divizira.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "jni_utils.h"
#include "msg_utils.h"

namespace {

constexpr const char *VERSION = "version 0.1";

} // namespace

thread_local char msg_string[MSG_STRING_SIZE];

void compose(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(msg_string, sizeof msg_string, format, ap);
    va_end(ap);
}

void log_buffer()
{
    log_message(msg_string);
}

void raise_buffer(JNIEnv *env)
{
    throw_exception(env, EXCEPTION_CLASS, msg_string);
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
    compose("divizira: name length too long, given = %d max = %d", static_cast<int>(given), max);
    log_buffer();
    raise_buffer(env);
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
    compose("DIVizira_version %s\n", VERSION);
    log_buffer();
    return env->NewStringUTF(VERSION);
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_logMessage(JNIEnv *env, jclass,
                                                                                        jstring text)
{
    // A refused text leaves the refusal in the buffer, which is then logged a second time.
    jstring_to_string(env, text, msg_string, MSG_STRING_SIZE);
    log_buffer();
}
