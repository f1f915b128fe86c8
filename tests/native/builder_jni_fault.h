// Refused Java allocations for the native tests: swaps the calling thread's JNI function
// table for a copy whose NewIntArray, NewObjectArray and NewStringUTF can be armed to
// refuse one call the way the VM refuses it when the heap is exhausted (null result,
// OutOfMemoryError pending). Every other call goes to the VM's own functions.
#ifndef DIVIZIRA_BUILDER_JNI_FAULT_H
#define DIVIZIRA_BUILDER_JNI_FAULT_H

#include <jni.h>

enum class JniAlloc { INT_ARRAY, OBJECT_ARRAY, STRING };

namespace jni_fault_detail {

struct State {
    const JNINativeInterface_ *original = nullptr;
    JNINativeInterface_ table{};
    bool armed = false;
    bool fired = false;
    JniAlloc which = JniAlloc::INT_ARRAY;
    int skip = 0;
};

inline State &state()
{
    static State s;
    return s;
}

// True when this call is the one to refuse; the refusal's error is then pending.
inline bool refuse(JNIEnv *env, JniAlloc which)
{
    State &s = state();
    if (!s.armed || s.which != which || s.skip-- != 0) {
        return false;
    }
    s.armed = false;
    s.fired = true;
    jclass oom = s.original->FindClass(env, "java/lang/OutOfMemoryError");
    if (oom != nullptr) {
        s.original->ThrowNew(env, oom, "refused by the test");
        s.original->DeleteLocalRef(env, oom);
    }
    return true;
}

inline jintArray JNICALL new_int_array(JNIEnv *env, jsize length)
{
    return refuse(env, JniAlloc::INT_ARRAY) ? nullptr : state().original->NewIntArray(env, length);
}

inline jobjectArray JNICALL new_object_array(JNIEnv *env, jsize length, jclass cls, jobject initial)
{
    return refuse(env, JniAlloc::OBJECT_ARRAY) ? nullptr : state().original->NewObjectArray(env, length, cls, initial);
}

inline jstring JNICALL new_string_utf(JNIEnv *env, const char *text)
{
    return refuse(env, JniAlloc::STRING) ? nullptr : state().original->NewStringUTF(env, text);
}

} // namespace jni_fault_detail

// Installs the table on env for its lifetime.
class JniFaults {
public:
    explicit JniFaults(JNIEnv *env) : env_(env)
    {
        jni_fault_detail::State &s = jni_fault_detail::state();
        s.original = env->functions;
        s.table = *env->functions;
        s.table.NewIntArray = jni_fault_detail::new_int_array;
        s.table.NewObjectArray = jni_fault_detail::new_object_array;
        s.table.NewStringUTF = jni_fault_detail::new_string_utf;
        s.armed = false;
        env->functions = &s.table;
    }
    ~JniFaults() { env_->functions = jni_fault_detail::state().original; }
    JniFaults(const JniFaults &) = delete;
    JniFaults &operator=(const JniFaults &) = delete;

    // The (skip + 1)-th call of that function from now on is refused.
    void arm(JniAlloc which, int skip)
    {
        jni_fault_detail::State &s = jni_fault_detail::state();
        s.armed = true;
        s.fired = false;
        s.which = which;
        s.skip = skip;
    }
    void disarm() { jni_fault_detail::state().armed = false; }
    bool fired() const { return jni_fault_detail::state().fired; }

private:
    JNIEnv *env_;
};

#endif
