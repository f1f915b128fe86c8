// JNI access toolkit: typed, range-checked readers of Java fields and arrays, and the
// constructors of Java objects and arrays, all by class name, field name and signature.
// Every lookup and every throw of the library goes through here. Messages are composed
// in this module's own message buffer and written with log_message.
//
// References: a reference that a reader stores (get_object, get_object_array) or a
// builder returns is a local reference owned by the caller, who deletes it once done,
// so that a native method holds a bounded number of them whatever the data's size.
// A failed lookup leaves the VM's own error (NoSuchFieldError, ...) pending; nothing
// here clears it, except throw_exception, which replaces it.
#ifndef DIVIZIRA_JNI_UTILS_H
#define DIVIZIRA_JNI_UTILS_H

#include <jni.h>

#include <cstdint>
#include <utility>

#include "config_records.h"

// Deletes the local reference it holds when it goes out of scope. DeleteLocalRef is
// allowed with an exception pending, so this is safe on every failure path.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv *env, T ref = nullptr) : env_(env), ref_(ref) {}
    ~LocalRef() { reset(); }
    LocalRef(const LocalRef &) = delete;
    LocalRef &operator=(const LocalRef &) = delete;

    T get() const { return ref_; }
    // For readers that store through a pointer: drops what is held first.
    T *out() { reset(); return &ref_; }
    void reset(T ref = nullptr)
    {
        if (ref_ != nullptr) {
            env_->DeleteLocalRef(ref_);
        }
        ref_ = ref;
    }
    T release() { return std::exchange(ref_, nullptr); }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv *env_;
    T ref_;
};

// Raises a new exception of the class with the message. An exception already pending
// (the trace of a failed JNI call inside the work) is cleared first, so the caller
// always receives this one. If the class cannot be found, the VM's error stands.
void throw_exception(JNIEnv *env, const char *class_name, const char *message);

// --- Field readers: 0 on success, -1 on failure (already logged). ---------------------
int get_object(JNIEnv *env, jobject obj, const char *name, const char *sig, jobject *dest);
int get_short(JNIEnv *env, jobject obj, const char *name, jshort *dest);
int get_int(JNIEnv *env, jobject obj, const char *name, jint *dest);
int get_long(JNIEnv *env, jobject obj, const char *name, jlong *dest);
int64_t get_int64_t(JNIEnv *env, jobject obj, const char *name, int64_t *dest);
int get_boolean(JNIEnv *env, jobject obj, const char *name, boolean_t *dest);

// --- Range-checking readers. ---------------------------------------------------------
int get_uint16_t(JNIEnv *env, jobject obj, const char *name, uint16_t *dest);
int get_uint32_t(JNIEnv *env, jobject obj, const char *name, uint32_t *dest);
int get_uint64_t(JNIEnv *env, jobject obj, const char *name, uint64_t *dest);
int get_uchar(JNIEnv *env, jobject obj, const char *name, unsigned char *dest);
int get_enum(JNIEnv *env, jobject obj, const char *name, int *dest, int minimum, int maximum);

// --- Reference readers. get_array_length and get_string_length give a length or -1. ----
int get_object_array(JNIEnv *env, jobject obj, const char *name, const char *sig, jobjectArray *dest);
int get_array_length(JNIEnv *env, jobject obj, const char *name, const char *sig);
int get_string_length(JNIEnv *env, jobject obj, const char *name);
int get_string(JNIEnv *env, jobject obj, const char *name, char *dest, jsize start, jsize length);
// get_string into a destination that holds zeros for the converted bytes and one more (a
// zero-filled record): the NUL is then in place already, and the converted length, which
// get_string asks the VM for, is not needed.
int get_string_zero_filled(JNIEnv *env, jobject obj, const char *name, char *dest, jsize start, jsize length);

// --- Array readers. ------------------------------------------------------------------
int get_jint_array(JNIEnv *env, jobject obj, const char *name, jint *dest, jsize start, jsize count);
int get_jshort_array(JNIEnv *env, jobject obj, const char *name, jshort *dest, jsize start, jsize count);
int get_int_array(JNIEnv *env, jobject obj, const char *name, jint *dest, jsize start, jsize count);
int get_uint32_t_array(JNIEnv *env, jobject obj, const char *name, uint32_t *dest, jsize start, jsize count);
int get_uchar_array(JNIEnv *env, jobject obj, const char *name, jsize count, unsigned char *dest);
int get_enum_array(JNIEnv *env, jobject obj, const char *name, jsize count, int minimum, int maximum, int *dest);
int get_boolean_t_array(JNIEnv *env, jobject obj, const char *name, jsize count, boolean_t *dest);

// --- Construction: a new local reference, or null (logged, the VM's error pending). ----
jobject create_jobject(JNIEnv *env, const char *class_name, const char *ctor_name, const char *ctor_sig, ...);
jobjectArray create_jarray(JNIEnv *env, const char *class_name, const char *ctor_name, const char *ctor_sig,
                           jsize length, jobject initial);
// Logs nothing on failure.
jobjectArray create_object_array(JNIEnv *env, jsize length, const char *class_name);
// An int array holding the values; null (the VM's error pending) when it cannot be made.
// Logs nothing: the caller names what it was for.
jintArray new_int_array(JNIEnv *env, const jint *values, jsize length);

// Stores make(i) at index i of array for i in 0..count-1 in order, each element's
// reference deleted once stored. Takes array over (a new local reference, or null, which
// gives null at once) and returns it complete; the first null element ends the fill and
// the partly filled array is deleted. Logs nothing: make logs its own failures.
template <typename Make>
jobjectArray fill_array(JNIEnv *env, jobjectArray array, jsize count, Make make)
{
    LocalRef<jobjectArray> owned(env, array);
    if (!owned) {
        return nullptr;
    }
    for (jsize i = 0; i < count; i++) {
        LocalRef<jobject> element(env, make(i));
        if (!element) {
            return nullptr;
        }
        env->SetObjectArrayElement(owned.get(), i, element.get());
    }
    return owned.release();
}

// Setters and int-method callers: part of the toolkit, unused by the library itself.
int set_int_field(JNIEnv *env, jobject obj, const char *name, jint value);
int set_object_field(JNIEnv *env, jobject obj, const char *name, jobject value);
int call_int_instance_method(JNIEnv *env, jobject obj, const char *name, const char *sig, jint *dest);
jint call_int_method(JNIEnv *env, jobject obj, const char *name, const char *sig, ...);

#endif
