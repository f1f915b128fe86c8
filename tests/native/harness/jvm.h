// Test harness of the native tests: one embedded JVM (with -Xcheck:jni) per process,
// capture of what a call writes to fd 1 and 2, log-line matching and exception checks.
#ifndef DIVIZIRA_TEST_JVM_H
#define DIVIZIRA_TEST_JVM_H

#include <jni.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The JNI environment of the calling thread, creating the JVM on first use. The class
// path holds the library's Java classes and the test-only classes of tests/native/java.
JNIEnv *jvm_env();
JavaVM *jvm();

// What a call wrote to standard output and standard error.
struct Output {
    std::string out;
    std::string err;
};

// Runs fn with fd 1 and fd 2 redirected and returns what it wrote. Fails the test when
// the JVM reported a JNI fault ("WARNING in native method", "JNI local refs", "FATAL ERROR").
Output capture(const std::function<void()> &fn);

// True when text is a 24-character ctime layout: "Tue Dec 22 15:01:19 2026".
bool is_ctime_text(const std::string &text);

// Splits standard-error text into the messages of its log lines: each line is a time
// text, ": " and the message exactly as handed in (a message may hold several lines
// or none). Fails the test on text before the first time stamp.
std::vector<std::string> log_messages(const std::string &err);

// Checks that err holds exactly these log messages, in this order.
::testing::AssertionResult LogIs(const std::string &err, const std::vector<std::string> &messages);

// One log line: the ctime text, ": " and exactly message.
::testing::AssertionResult IsLogLine(const std::string &line, const std::string &message);

// No Java exception is pending (describes and clears one if there is).
::testing::AssertionResult NoException(JNIEnv *env);

// An exception of exactly this class (dotted name, e.g. "java.lang.Exception") is pending,
// with this message; it is cleared.
::testing::AssertionResult ExceptionIs(JNIEnv *env, const std::string &class_name, const std::string &message);

// Clears a pending exception and returns "<class>: <message>", or "" when none is pending.
std::string take_exception(JNIEnv *env);

// Java helpers.
jstring jstr(JNIEnv *env, const std::string &modified_utf8);
// A Java string of n copies of one UTF-16 unit.
jstring repeat(JNIEnv *env, jchar unit, int n);
// The refusal text of a string copy: "divizira: name length too long, given = G max = M".
std::string name_too_long(int given, int max);
std::string from_jstring(JNIEnv *env, jstring text);
// The dotted name of the object's class, e.g. "java.lang.Exception".
std::string class_name_of(JNIEnv *env, jobject obj);
// A new object of the class (slash-separated name) through the constructor signature.
jobject new_object(JNIEnv *env, const char *class_name, const char *ctor_sig, ...);
// Calls a static method of a test-only (or any) class returning an object.
jobject call_static_object(JNIEnv *env, const char *class_name, const char *method, const char *sig, ...);

// A local frame like the one the VM opens for a native call (capacity 16): references
// made inside it are released when it ends, but for the one handed to keep().
class NativeFrame {
public:
    explicit NativeFrame(JNIEnv *env, jint capacity = 16);
    ~NativeFrame();
    // Keeps ref alive past the frame; returns the reference valid after it ends.
    jobject keep(jobject ref);
    NativeFrame(const NativeFrame &) = delete;
    NativeFrame &operator=(const NativeFrame &) = delete;

private:
    JNIEnv *env_;
    jobject kept_ = nullptr;
    bool popped_ = false;
};

#endif
