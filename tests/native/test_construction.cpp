// The construction toolkit: objects, object arrays, the two setters and the int-method
// callers, with the messages and results of every failure.
#include <string>

#include <gtest/gtest.h>

#include "harness/jvm.h"
#include "jni_utils.h"

namespace {

// Runs the helpers that build Java objects and arrays, set fields and call int methods against one
// Java class, and checks the return value, the log text and the pending exception of each outcome.
// Calls whose log matters run inside capture, and the object is then read back through describe or
// int_field. A failed lookup or a throwing constructor leaves the VM's exception pending, which
// has to be taken or cleared before the next JNI call. A null object or a negative length is
// turned down without an exception.
constexpr const char *TARGET = "BuilderTarget";
constexpr const char *MISSING = "NoSuchClassAnywhere";

// Members are initialised in the order they are declared, so env has to stay above frame, which is
// built from it.
class Construction : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};

    // Gets the text from a static Java method, so one comparison covers every field that method
    // prints. It takes arrays as well as single objects.
    std::string describe(jobject obj)
    {
        LocalRef<jstring> text(env, static_cast<jstring>(call_static_object(
                                        env, "BuilderChecks", "describe", "(Ljava/lang/Object;)Ljava/lang/String;", obj)));
        return from_jstring(env, text.get());
    }
    // Looks the field up in the object's own class and does not check the id, so name must be an
    // existing field of type int.
    jint int_field(jobject obj, const char *name)
    {
        LocalRef<jclass> cls(env, env->GetObjectClass(obj));
        return env->GetIntField(obj, env->GetFieldID(cls.get(), name, "I"));
    }
};

TEST_F(Construction, ObjectGetsItsArgumentsInDescriptorOrder)
{
    jobject obj = nullptr;
    // The arguments travel through C varargs, where nothing checks them against the descriptor.
    // Three different numbers, one of them negative, make a swapped or wrongly widened argument
    // visible in the text.
    Output o = capture([&] { obj = create_jobject(env, TARGET, "<init>", "(ZIII)V", JNI_TRUE, 11, -22, 33); });
    ASSERT_TRUE(NoException(env));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(describe(obj), "BuilderTarget{flag=true, a=11, b=-22, c=33, count=0, thing=null, name=null}");
    EXPECT_TRUE(o.err.empty());
}

TEST_F(Construction, EachFailureOfAnObjectLogsItsOwnLineAndGivesNull)
{
    // The cases follow the stages of creation: the class lookup fails, then the constructor
    // lookup, then the constructor itself throws. Each stage has its own log line and its own
    // exception class.
    struct Case {
        const char *cls, *sig, *message, *exception;
    } cases[] = {
        {MISSING, "()V", "divizira: Could not find class NoSuchClassAnywhere to create object\n",
         "java.lang.NoClassDefFoundError"},
        {TARGET, "(J)V", "divizira: Could not find method <init> with signature (J)V to create object\n",
         "java.lang.NoSuchMethodError"},
        {TARGET, "(Ljava/lang/String;)V", "divizira: Could not find create object BuilderTarget\n",
         "java.lang.IllegalStateException"},
    };
    for (const Case &c : cases) {
        // A non-null start value proves that the null checked below came from the call.
        jobject obj = reinterpret_cast<jobject>(1);
        // Only the constructor taking a String receives this argument; the other two cases fail at
        // a lookup, before any constructor runs.
        jstring reason = jstr(env, "refused");
        Output o = capture([&] { obj = create_jobject(env, c.cls, "<init>", c.sig, reason); });
        EXPECT_EQ(obj, nullptr) << c.message;
        EXPECT_TRUE(LogIs(o.err, {c.message}));
        // The VM's own error stays pending for the native method to deal with.
        std::string pending = take_exception(env);
        // The pending text starts with the class name, and the message follows a colon. Without a
        // colon, find gives npos and substr keeps the whole text.
        EXPECT_EQ(pending.substr(0, pending.find(':')), c.exception) << pending;
        env->DeleteLocalRef(reason);
    }
}

TEST_F(Construction, ArrayHoldsTheInitialElementInEveryPlace)
{
    jobjectArray array = nullptr;
    // The constructor signature is looked up but no constructor is run for the elements: with a
    // null initial element the three places stay null.
    Output o = capture([&] { array = create_jarray(env, TARGET, "<init>", "(ZIII)V", 3, nullptr); });
    ASSERT_TRUE(NoException(env));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(describe(array), "[null, null, null]");
    EXPECT_TRUE(o.err.empty());

    LocalRef<jobject> element(env, new_object(env, TARGET, "(ZIII)V", JNI_FALSE, 1, 2, 3));
    LocalRef<jobjectArray> filled(env, create_jarray(env, TARGET, "<init>", "()V", 2, element.get()));
    ASSERT_TRUE(filled);
    // Both places must hold the very same object, not equal copies, hence IsSameObject.
    for (jsize i = 0; i < 2; i++) {
        LocalRef<jobject> got(env, env->GetObjectArrayElement(filled.get(), i));
        EXPECT_TRUE(env->IsSameObject(got.get(), element.get()));
    }
    // Length 0 is a valid request and gives an empty array, whereas -1 in the next test gives
    // null.
    LocalRef<jobjectArray> empty(env, create_jarray(env, TARGET, "<init>", "()V", 0, nullptr));
    ASSERT_TRUE(empty);
    EXPECT_EQ(env->GetArrayLength(empty.get()), 0);
}

TEST_F(Construction, EachFailureOfAnArrayLogsItsOwnLineAndGivesNull)
{
    struct Case {
        const char *cls, *sig;
        jsize length;
        const char *message;
        bool vm_error;
    } cases[] = {
        {MISSING, "()V", 2, "divizira: Could not find class NoSuchClassAnywhere to create array\n", true},
        {TARGET, "(J)V", 2, "divizira: Could not find method <init> with signature (J)V to create array\n", true},
        // A negative length is refused like an allocation the VM refused, without calling it.
        {TARGET, "()V", -1, "divizira: Could not find create array of -1 BuilderTarget elements\n", false},
    };
    for (const Case &c : cases) {
        jobjectArray array = reinterpret_cast<jobjectArray>(1);
        Output o = capture([&] { array = create_jarray(env, c.cls, "<init>", c.sig, c.length, nullptr); });
        EXPECT_EQ(array, nullptr) << c.message;
        EXPECT_TRUE(LogIs(o.err, {c.message}));
        // Taking the exception also clears it, so the last case, which expects none, is not misled
        // by the one before.
        EXPECT_EQ(!take_exception(env).empty(), c.vm_error) << c.message;
    }
}

TEST_F(Construction, PlainObjectArrayLogsNothing)
{
    // missing and negative start non-null, so both have to be overwritten with null to pass.
    jobjectArray array = nullptr, missing = reinterpret_cast<jobjectArray>(1), negative = missing;
    Output o = capture([&] {
        array = create_object_array(env, 0, TARGET);
        missing = create_object_array(env, 4, MISSING);
        // The failed class lookup left an exception pending. It must go before the next JNI call,
        // and clearing it here also lets the NoException check below speak for the negative length
        // alone.
        env->ExceptionClear();
        negative = create_object_array(env, -1, TARGET);
    });
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(env->GetArrayLength(array), 0);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(negative, nullptr);
    EXPECT_TRUE(NoException(env));
    EXPECT_TRUE(o.err.empty());

    LocalRef<jobjectArray> four(env, create_object_array(env, 4, TARGET));
    ASSERT_TRUE(four);
    EXPECT_EQ(describe(four.get()), "[null, null, null, null]");
}

TEST_F(Construction, SettersStoreIntoAMatchingFieldAndRefuseSilentlyOtherwise)
{
    LocalRef<jobject> obj(env, new_object(env, TARGET, "()V"));
    LocalRef<jstring> value(env, jstr(env, "stored"));
    // -2 is neither the success value 0 nor the failure value -1, so a status that was not
    // assigned shows up.
    int count_status = -2, thing_status = -2;
    Output ok = capture([&] {
        count_status = set_int_field(env, obj.get(), "count", 42);
        thing_status = set_object_field(env, obj.get(), "thing", value.get());
    });
    EXPECT_EQ(count_status, 0);
    EXPECT_EQ(thing_status, 0);
    EXPECT_TRUE(NoException(env));
    EXPECT_EQ(describe(obj.get()), "BuilderTarget{flag=false, a=0, b=0, c=0, count=42, thing=\"stored\", name=null}");
    EXPECT_TRUE(ok.err.empty());

    // vm_error separates a failed field lookup, which leaves an exception, from a null object,
    // which is refused before any lookup. The lookup needs the exact declared type, so a field
    // declared as String is not found as an Object field even though the value is a string.
    struct Case {
        const char *what;
        bool object_setter;
        jobject target;
        const char *field;
        bool vm_error;
    } cases[] = {
        {"int: no such field", false, obj.get(), "missing", true},
        {"int: field of another type", false, obj.get(), "thing", true},
        {"object: declared as String, not Object", true, obj.get(), "name", true},
        {"object: no such field", true, obj.get(), "missing", true},
        {"int: null object", false, nullptr, "count", false},
        {"object: null object", true, nullptr, "thing", false},
    };
    for (const Case &c : cases) {
        int status = 0;
        Output o = capture([&] {
            status = c.object_setter ? set_object_field(env, c.target, c.field, value.get())
                                     : set_int_field(env, c.target, c.field, 7);
        });
        EXPECT_EQ(status, -1) << c.what;
        EXPECT_TRUE(o.err.empty()) << c.what;
        EXPECT_EQ(!take_exception(env).empty(), c.vm_error) << c.what;
    }
    // The refused calls tried to store 7; the 42 from the successful call must still be there.
    EXPECT_EQ(int_field(obj.get(), "count"), 42);
}

TEST_F(Construction, InstanceMethodCallStoresTheResult)
{
    LocalRef<jobject> obj(env, new_object(env, TARGET, "()V"));
    jint dest = -1;
    int status = -2;
    Output o = capture([&] { status = call_int_instance_method(env, obj.get(), "seven", "()I", &dest); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dest, 7);
    EXPECT_TRUE(o.err.empty());
    EXPECT_TRUE(NoException(env));

    // Reset because the first call stored 7: a failed lookup must leave dest as it was.
    dest = -1;
    o = capture([&] { status = call_int_instance_method(env, obj.get(), "eight", "()I", &dest); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(dest, -1);
    EXPECT_TRUE(LogIs(o.err, {"divizira: Could not find method [eight]\n"}));
    EXPECT_FALSE(take_exception(env).empty());

    // A null object gives -1 without a log line here, while call_int_method below logs one for the
    // same mistake.
    o = capture([&] { status = call_int_instance_method(env, nullptr, "seven", "()I", &dest); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(dest, -1);
    EXPECT_TRUE(o.err.empty());
    EXPECT_TRUE(NoException(env));

    // The method's own exception is not looked at: the call still counts as made.
    o = capture([&] { status = call_int_instance_method(env, obj.get(), "fail", "()I", &dest); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ExceptionIs(env, "java.lang.IllegalStateException", "fail called"));
}

TEST_F(Construction, IntMethodCallPassesArgumentsAndGivesZeroOnFailure)
{
    LocalRef<jobject> obj(env, new_object(env, TARGET, "()V"));
    jint result = -1;
    Output o = capture([&] { result = call_int_method(env, obj.get(), "add", "(II)I", 40, 2); });
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(o.err.empty());
    EXPECT_TRUE(NoException(env));

    // 1LL has the 64-bit width that J stands for, so the argument matches the signature and only
    // the lookup can fail. The 42 left in result has to be replaced by 0.
    o = capture([&] { result = call_int_method(env, obj.get(), "add", "(J)I", 1LL); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(LogIs(o.err, {"divizira: Could not find method add with signature (J)I\n"}));
    EXPECT_FALSE(take_exception(env).empty());

    // The previous call left 0, which is also the failure value, so result is moved away from it
    // first.
    result = -1;
    o = capture([&] { result = call_int_method(env, nullptr, "add", "(II)I", 1, 2); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(LogIs(o.err, {"divizira: Could not find object\n"}));
    EXPECT_TRUE(NoException(env));
}

} // namespace
