// Reading back the Java status objects that the builders made, for the status tests.
#ifndef DIVIZIRA_TEST_STATUS_FIELDS_H
#define DIVIZIRA_TEST_STATUS_FIELDS_H

#include <jni.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

// Reads Java objects back into plain C++ values through JNI, looking fields up by name at run time
// so that tests can compare whole vectors. links_values walks an array and hands each element to
// link_values, which calls int_field once per name in LINK_FIELDS. A missing field is recorded as
// a test failure and yields 0 or null with the Java error cleared, so the calling test carries on.
inline int int_field(JNIEnv *env, jobject obj, const char *name)
{
    jclass cls = env->GetObjectClass(obj);
    jfieldID fid = env->GetFieldID(cls, name, "I");
    env->DeleteLocalRef(cls);
    if (fid == nullptr) {
        env->ExceptionClear();
        ADD_FAILURE() << "no int field " << name;
        return 0;
    }
    return env->GetIntField(obj, fid);
}

// The cast is unchecked, so sig must name an array of objects, such as one starting with "[L".
inline jobjectArray array_field(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    jclass cls = env->GetObjectClass(obj);
    jfieldID fid = env->GetFieldID(cls, name, sig);
    env->DeleteLocalRef(cls);
    if (fid == nullptr) {
        env->ExceptionClear();
        ADD_FAILURE() << "no field " << name;
        return nullptr;
    }
    return static_cast<jobjectArray>(env->GetObjectField(obj, fid));
}

// The order here is the order of the returned numbers, so expected vectors depend on it.
inline const char *const LINK_FIELDS[] = {"controller_id",  "local_tci_port",  "local_link",  "remote_cnodeid",
                                         "remote_tnodeid", "remote_tci_port", "remote_link", "status"};

// The eight fields of a LinkData_kstat, in constructor order.
inline std::vector<int> link_values(JNIEnv *env, jobject link)
{
    std::vector<int> values;
    for (const char *name : LINK_FIELDS) {
        values.push_back(int_field(env, link, name));
    }
    return values;
}

// The eight fields of every element of a LinkData_kstat array.
inline std::vector<std::vector<int>> links_values(JNIEnv *env, jobjectArray links)
{
    std::vector<std::vector<int>> all;
    jsize n = env->GetArrayLength(links);
    for (jsize i = 0; i < n; i++) {
        jobject link = env->GetObjectArrayElement(links, i);
        all.push_back(link_values(env, link));
        // Dropped on each pass so that a long array does not pile up local references.
        env->DeleteLocalRef(link);
    }
    return all;
}

// The class is itself a Java object, so getName is called on it and gives the dotted name.
inline std::string class_of(JNIEnv *env, jobject obj)
{
    jclass cls = env->GetObjectClass(obj);
    jclass class_class = env->FindClass("java/lang/Class");
    jmethodID get_name = env->GetMethodID(class_class, "getName", "()Ljava/lang/String;");
    auto name = static_cast<jstring>(env->CallObjectMethod(cls, get_name));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
    }
    const char *chars = env->GetStringUTFChars(name, nullptr);
    std::string result(chars);
    env->ReleaseStringUTFChars(name, chars);
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(class_class);
    env->DeleteLocalRef(cls);
    return result;
}

#endif
