#include "jni_utils.h"

#include <cstdarg>
#include <cstdio>

#include "messages.h"
#include "msg_utils.h"

namespace {

// This module's message buffer. One per thread: a native call runs on one thread, so
// "the last message wins" holds within each call whatever other threads do.
thread_local char msg_string[MSG_STRING_SIZE];

__attribute__((format(printf, 1, 2))) void compose_and_log(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(msg_string, sizeof msg_string, format, ap);
    va_end(ap);
    log_message(msg_string);
}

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
// (see jni_utils.h for the interface)

// ===== Object and array construction ===================================================

jobject create_jobject(JNIEnv *env, const char *class_name, const char *ctor_name, const char *ctor_sig, ...)
{
    LocalRef<jclass> cls(env, env->FindClass(class_name));
    if (!cls) {
        compose_and_log("divizira: Could not find class %s to create object\n", class_name);
        return nullptr;
    }
    jmethodID ctor = env->GetMethodID(cls.get(), ctor_name, ctor_sig);
    if (ctor == nullptr) {
        compose_and_log("divizira: Could not find method %s with signature %s to create object\n", ctor_name,
                        ctor_sig);
        return nullptr;
    }
    va_list ap;
    va_start(ap, ctor_sig);
    jobject obj = env->NewObjectV(cls.get(), ctor, ap);
    va_end(ap);
    if (obj == nullptr) {
        compose_and_log("divizira: Could not find create object %s\n", class_name);
    }
    return obj;
}

jobjectArray create_jarray(JNIEnv *env, const char *class_name, const char *ctor_name, const char *ctor_sig,
                           jsize length, jobject initial)
{
    LocalRef<jclass> cls(env, env->FindClass(class_name));
    if (!cls) {
        compose_and_log("divizira: Could not find class %s to create array\n", class_name);
        return nullptr;
    }
    // Only tells that the element class has this constructor; the ID itself is not used.
    if (env->GetMethodID(cls.get(), ctor_name, ctor_sig) == nullptr) {
        compose_and_log("divizira: Could not find method %s with signature %s to create array\n", ctor_name,
                        ctor_sig);
        return nullptr;
    }
    jobjectArray array = nullptr;
    if (length >= 0) {  // NewObjectArray with a negative length is undefined; fail like a refused allocation
        array = env->NewObjectArray(length, cls.get(), initial);
    }
    if (array == nullptr) {
        compose_and_log("divizira: Could not find create array of %d %s elements\n", static_cast<int>(length),
                        class_name);
    }
    return array;
}

jobjectArray create_object_array(JNIEnv *env, jsize length, const char *class_name)
{
    LocalRef<jclass> cls(env, env->FindClass(class_name));
    if (!cls || length < 0) {
        return nullptr;
    }
    return env->NewObjectArray(length, cls.get(), nullptr);
}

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
    jfieldID fid = env->GetFieldID(cls.get(), name, "I");
    if (fid == nullptr) {
        return -1;
    }
    env->SetIntField(obj, fid, value);
    return 0;
}

int set_object_field(JNIEnv *env, jobject obj, const char *name, jobject value)
{
    if (obj == nullptr) {
        return -1;
    }
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    if (!cls) {
        return -1;
    }
    jfieldID fid = env->GetFieldID(cls.get(), name, "Ljava/lang/Object;");
    if (fid == nullptr) {
        return -1;
    }
    env->SetObjectField(obj, fid, value);
    return 0;
}

int call_int_instance_method(JNIEnv *env, jobject obj, const char *name, const char *sig, jint *dest)
{
    if (obj == nullptr) {
        return -1;
    }
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    jmethodID mid = env->GetMethodID(cls.get(), name, sig);
    if (mid == nullptr) {
        compose_and_log("divizira: Could not find method [%s]\n", name);
        return -1;
    }
    *dest = env->CallIntMethod(obj, mid);
    return 0;
}

jint call_int_method(JNIEnv *env, jobject obj, const char *name, const char *sig, ...)
{
    LocalRef<jclass> cls(env, obj != nullptr ? env->GetObjectClass(obj) : nullptr);
    if (!cls) {
        compose_and_log("divizira: Could not find object\n");
        return 0;
    }
    jmethodID mid = env->GetMethodID(cls.get(), name, sig);
    if (mid == nullptr) {
        compose_and_log("divizira: Could not find method %s with signature %s\n", name, sig);
        return 0;
    }
    va_list ap;
    va_start(ap, sig);
    jint result = env->CallIntMethodV(obj, mid, ap);
    va_end(ap);
    return result;
}
