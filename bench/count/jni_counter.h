// A JNIEnv that counts the JNI calls made through it, by function: a copy of the calling
// thread's environment whose function table sends every entry through a counting shim to
// the real function, which gets the real environment. Code under count is handed env().
#ifndef DIVIZIRA_JNI_COUNTER_H
#define DIVIZIRA_JNI_COUNTER_H

#include <jni.h>

#include <map>
#include <string>

class JniCounter {
public:
    explicit JniCounter(JNIEnv *real);
    JniCounter(const JniCounter &) = delete;
    JniCounter &operator=(const JniCounter &) = delete;

    JNIEnv *env() { return &env_; }
    // Calls by function name since the last reset; functions never called are left out.
    std::map<std::string, long> counts() const;
    void reset();

    // For the shims.
    static constexpr size_t SLOTS = sizeof(JNINativeInterface_) / sizeof(void *);
    JNIEnv env_;  // first member: a shim finds its counter from the env it is given
    JNIEnv *real_;
    JNINativeInterface_ table_;
    long calls_[SLOTS];
};

#endif
