/*
 * Gives the native tests a real JVM in their own process, with helpers to build Java objects, take
 * pending exceptions and check printed output. The JVM is created by the first call of jvm() and
 * then shared, and jvm_env() attaches the calling thread if needed. capture() runs a function with
 * standard output and error sent to files; its error text can then go to log_messages() or
 * LogIs(), which split it at the time stamps. The exception helpers clear what they find, so a
 * pending exception can be examined once.
 */
#include "harness/jvm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <unistd.h>

#ifndef DIVIZIRA_TEST_CLASSPATH
#error "DIVIZIRA_TEST_CLASSPATH must name the jars of the test JVM"
#endif

namespace {

JavaVM *the_vm = nullptr;

void create_vm()
{
    // DIVIZIRA_TEST_CLASSPATH_PREFIX (set by a test's CMake entry) puts replacement
    // classes ahead of the library's own, e.g. status classes whose constructors throw.
    static std::string classpath_text = [] {
        const char *prefix = std::getenv("DIVIZIRA_TEST_CLASSPATH_PREFIX");
        std::string text = "-Djava.class.path=";
        // The class path is searched from left to right, so the first of two classes of the same
        // name is the one loaded. An empty prefix is skipped, as it would add an empty entry.
        if (prefix != nullptr && *prefix != '\0') {
            text += std::string(prefix) + ":";
        }
        return text + DIVIZIRA_TEST_CLASSPATH;
    }();
    // JavaVMOption takes a plain char pointer, hence the writable static buffers here and below.
    char *classpath = classpath_text.data();
    static char check[] = "-Xcheck:jni";
    // The JVM handles its own signals (SIGSEGV for implicit null checks); reduce signal
    // use so that a crash of the library is not taken for a Java one.
    static char rs[] = "-Xrs";
    // As every JVM the project starts: JDK 22 and later warn about native access without it.
    static char native_access[] = "--enable-native-access=ALL-UNNAMED";
    JavaVMOption options[] = {{check, nullptr}, {classpath, nullptr}, {rs, nullptr}, {native_access, nullptr}};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    // An option the JVM does not know makes the creation fail instead of being dropped silently,
    // so the tests cannot run without the JNI checks.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv *env = nullptr;
    if (JNI_CreateJavaVM(&the_vm, reinterpret_cast<void **>(&env), &args) != JNI_OK) {
        std::fprintf(stderr, "cannot create the test JVM\n");
        std::abort();
    }
}

std::string read_all(int fd)
{
    std::string text;
    // The writers shared this file offset through dup2 and left it at the end of their text;
    // without the rewind nothing would be read.
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Matches a ctime text without its newline, then a colon and a space, 26 characters in all, such
// as "Thu Jan  1 00:00:00 1970: ". A day below 10 is padded with a space.
const std::regex &stamp_regex()
{
    static const std::regex re("(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                               "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}: ");
    return re;
}

} // namespace

JavaVM *jvm()
{
    if (the_vm == nullptr) {
        create_vm();
    }
    return the_vm;
}

JNIEnv *jvm_env()
{
    JNIEnv *env = nullptr;
    JavaVM *vm = jvm();
    // Fails on a thread the JVM does not know yet, which is then attached. An attached thread gets
    // its own env back; an env must not be passed between threads.
    if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8) != JNI_OK) {
        vm->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr);
    }
    return env;
}

// Redirects descriptors 1 and 2 rather than the C streams, so that text the JVM writes by itself
// is caught too. The redirection covers the whole process, output of other threads included.
Output capture(const std::function<void()> &fn)
{
    // Text buffered before the call must reach the old target, or it would show up in the captured
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE *out_file = std::tmpfile();
    FILE *err_file = std::tmpfile();
    int saved_out = dup(1);
    int saved_err = dup(2);
    dup2(fileno(out_file), 1);
    dup2(fileno(err_file), 2);

    fn();

    // Has to come before the descriptors are restored, or text still buffered by fn would miss the
    // files.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);

    Output o{read_all(fileno(out_file)), read_all(fileno(err_file))};
    std::fclose(out_file);
    std::fclose(err_file);
    // These are texts the JVM prints under -Xcheck:jni. A hit fails the test without ending it,
    // and the output is still returned.
    for (const char *fault : {"WARNING in native method", "JNI local refs", "FATAL ERROR"}) {
        if (o.out.find(fault) != std::string::npos || o.err.find(fault) != std::string::npos) {
            ADD_FAILURE() << "the JVM reported a JNI fault:\n" << o.out << o.err;
        }
    }
    return o;
}

bool is_ctime_text(const std::string &text)
{
    static const std::regex re("(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                               "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
    return text.size() == 24 && std::regex_match(text, re);
}

// Each message is the text from the end of one stamp to the start of the next: two stamped lines
// "a" and "b" give "a\n" and "b\n". An empty input gives no messages and no failure.
std::vector<std::string> log_messages(const std::string &err)
{
    std::vector<std::string> messages;
    auto begin = std::sregex_iterator(err.begin(), err.end(), stamp_regex());
    auto end = std::sregex_iterator();
    // npos stands for "no stamp seen yet".
    size_t prev_end = std::string::npos;
    for (auto it = begin; it != end; ++it) {
        size_t pos = static_cast<size_t>(it->position());
        if (prev_end == std::string::npos) {
            if (pos != 0) {
                ADD_FAILURE() << "standard error holds text before its first log line: "
                              << ::testing::PrintToString(err.substr(0, pos));
            }
        } else {
            // Stored only now, since a message's end is known once the next stamp is found.
            messages.push_back(err.substr(prev_end, pos - prev_end));
        }
        prev_end = pos + static_cast<size_t>(it->length());
    }
    // The last message runs to the end of the input. A line without a stamp therefore stays part
    // of the message before it.
    if (prev_end != std::string::npos) {
        messages.push_back(err.substr(prev_end));
    } else if (!err.empty()) {
        ADD_FAILURE() << "standard error holds no log line: " << ::testing::PrintToString(err);
    }
    return messages;
}

::testing::AssertionResult LogIs(const std::string &err, const std::vector<std::string> &messages)
{
    std::vector<std::string> got = log_messages(err);
    if (got == messages) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "log messages\n  got:      " << ::testing::PrintToString(got)
                                         << "\n  expected: " << ::testing::PrintToString(messages);
}

::testing::AssertionResult IsLogLine(const std::string &line, const std::string &message)
{
    // The length is tested first because compare() throws when its start lies past the end. The
    // stamp takes characters 0 to 23 and the separator 24 and 25, so the message starts at 26.
    if (line.size() < 26 || !is_ctime_text(line.substr(0, 24)) || line.compare(24, 2, ": ") != 0) {
        return ::testing::AssertionFailure() << "not a log line: " << ::testing::PrintToString(line);
    }
    // Compares the whole rest of the line, so a trailing newline in the line must be in the
    // expected message too.
    if (line.compare(26, std::string::npos, message) != 0) {
        return ::testing::AssertionFailure() << "log line " << ::testing::PrintToString(line)
                                             << " does not hold " << ::testing::PrintToString(message);
    }
    return ::testing::AssertionSuccess();
}

std::string class_name_of(JNIEnv *env, jobject obj)
{
    jclass cls = env->GetObjectClass(obj);
    jclass class_class = env->FindClass("java/lang/Class");
    // getName gives the dotted form, so callers compare with "java.lang.OutOfMemoryError", not
    // with the slashed form FindClass takes.
    jmethodID get_name = env->GetMethodID(class_class, "getName", "()Ljava/lang/String;");
    auto name = static_cast<jstring>(env->CallObjectMethod(cls, get_name));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
    }
    std::string result = from_jstring(env, name);
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(class_class);
    env->DeleteLocalRef(cls);
    return result;
}

namespace {

std::string message_of(JNIEnv *env, jthrowable t)
{
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID get_message = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    auto msg = static_cast<jstring>(env->CallObjectMethod(t, get_message));
    // getMessage can be overridden and may itself throw; that second exception is dropped and the
    // message counts as null.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        msg = nullptr;
    }
    // Keeps a missing message apart from an empty one, which from_jstring() could not do.
    std::string result = msg != nullptr ? from_jstring(env, msg) : std::string("<null>");
    env->DeleteLocalRef(msg);
    env->DeleteLocalRef(throwable);
    return result;
}

} // namespace

std::string take_exception(JNIEnv *env)
{
    jthrowable t = env->ExceptionOccurred();
    if (t == nullptr) {
        return "";
    }
    // Must precede the two lookups: JNI allows hardly any call while an exception is pending. The
    // local reference t keeps the exception usable after the clear.
    env->ExceptionClear();
    std::string text = class_name_of(env, t) + ": " + message_of(env, t);
    env->DeleteLocalRef(t);
    return text;
}

::testing::AssertionResult NoException(JNIEnv *env)
{
    // Clears the exception even when the check fails, so that later JNI calls of the test can
    // still run.
    std::string pending = take_exception(env);
    if (pending.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "unexpected pending exception " << ::testing::PrintToString(pending);
}

::testing::AssertionResult ExceptionIs(JNIEnv *env, const std::string &class_name, const std::string &message)
{
    jthrowable t = env->ExceptionOccurred();
    if (t == nullptr) {
        return ::testing::AssertionFailure() << "no exception pending, expected " << class_name;
    }
    env->ExceptionClear();
    std::string got_class = class_name_of(env, t);
    std::string got_message = message_of(env, t);
    env->DeleteLocalRef(t);
    // Both must match exactly; for an exception without a message the expected text is "<null>".
    if (got_class != class_name || got_message != message) {
        return ::testing::AssertionFailure()
               << "pending " << got_class << " " << ::testing::PrintToString(got_message) << ", expected "
               << class_name << " " << ::testing::PrintToString(message);
    }
    return ::testing::AssertionSuccess();
}

jstring jstr(JNIEnv *env, const std::string &modified_utf8)
{
    // The text ends at its first zero byte; modified UTF-8 writes the character U+0000 as the
    // bytes C0 80 instead.
    return env->NewStringUTF(modified_utf8.c_str());
}

jstring repeat(JNIEnv *env, jchar unit, int n)
{
    // Works on raw UTF-16 units, so even a lone surrogate can be repeated, and n is the Java
    // length of the string.
    std::u16string units(static_cast<size_t>(n), static_cast<char16_t>(unit));
    return env->NewString(reinterpret_cast<const jchar *>(units.data()), n);
}

// The expected message for an overlong name: given 300 and max 255 it ends in "given = 300 max =
// 255".
std::string name_too_long(int given, int max)
{
    return "divizira: name length too long, given = " + std::to_string(given) + " max = " + std::to_string(max);
}

// Gives modified UTF-8, the form jstr() takes; null and the empty string both become "".
std::string from_jstring(JNIEnv *env, jstring text)
{
    if (text == nullptr) {
        return "";
    }
    const char *chars = env->GetStringUTFChars(text, nullptr);
    std::string result(chars);
    env->ReleaseStringUTFChars(text, chars);
    return result;
}

// The variable arguments must agree in number and type with ctor_sig, because neither the compiler
// nor va_arg can check them. The caller owns the returned local reference.
jobject new_object(JNIEnv *env, const char *class_name, const char *ctor_sig, ...)
{
    jclass cls = env->FindClass(class_name);
    if (cls == nullptr) {
        ADD_FAILURE() << "no class " << class_name;
        return nullptr;
    }
    jmethodID ctor = env->GetMethodID(cls, "<init>", ctor_sig);
    if (ctor == nullptr) {
        env->DeleteLocalRef(cls);
        ADD_FAILURE() << "no constructor " << ctor_sig << " in " << class_name;
        return nullptr;
    }
    va_list ap;
    va_start(ap, ctor_sig);
    jobject obj = env->NewObjectV(cls, ctor, ap);
    va_end(ap);
    env->DeleteLocalRef(cls);
    if (env->ExceptionCheck()) {
        // take_exception() also clears the exception, so the test can go on with the null result.
        ADD_FAILURE() << "constructor of " << class_name << " threw " << take_exception(env);
    }
    return obj;
}

jobject call_static_object(JNIEnv *env, const char *class_name, const char *method, const char *sig, ...)
{
    jclass cls = env->FindClass(class_name);
    if (cls == nullptr) {
        ADD_FAILURE() << "no class " << class_name;
        return nullptr;
    }
    jmethodID mid = env->GetStaticMethodID(cls, method, sig);
    if (mid == nullptr) {
        env->DeleteLocalRef(cls);
        ADD_FAILURE() << "no static method " << method << sig << " in " << class_name;
        return nullptr;
    }
    // As in new_object(), the arguments are read according to sig and must match it.
    va_list ap;
    va_start(ap, sig);
    jobject obj = env->CallStaticObjectMethodV(cls, mid, ap);
    va_end(ap);
    env->DeleteLocalRef(cls);
    if (env->ExceptionCheck()) {
        ADD_FAILURE() << class_name << "." << method << " threw " << take_exception(env);
    }
    return obj;
}

NativeFrame::NativeFrame(JNIEnv *env, jint capacity) : env_(env)
{
    if (env_->PushLocalFrame(capacity) != 0) {
        ADD_FAILURE() << "cannot push a local frame";
        // No frame was pushed, so the destructor must not pop one that belongs to an outer caller.
        popped_ = true;
    }
}

jobject NativeFrame::keep(jobject ref)
{
    // The pop frees the frame's local references, ref itself included, and returns a new one in
    // the enclosing frame. Callers must go on with the result, not with ref.
    kept_ = env_->PopLocalFrame(ref);
    popped_ = true;
    return kept_;
}

NativeFrame::~NativeFrame()
{
    // Skipped after keep(), which has already popped the frame; a second pop would take the
    // enclosing one.
    if (!popped_) {
        env_->PopLocalFrame(nullptr);
    }
}
