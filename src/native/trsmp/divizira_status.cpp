// Fabric status queries.
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"

// Answers each fabric status query by passing the Java method's name to raise_not_available and
// returning null, without reading an argument.
JNIEXPORT jobjectArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getTcis(JNIEnv *env, jclass)
{
    raise_not_available(env, "getTcis");
    return nullptr;
}

JNIEXPORT jobjectArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(JNIEnv *env, jclass)
{
    raise_not_available(env, "getLinks");
    return nullptr;
}

// JNI encodes parameter types after a double underscore, so __II binds this function to the
// getLinks overload taking two ints, and the bare __ above to the one taking none.
JNIEXPORT jobjectArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(JNIEnv *env, jclass, jint, jint)
{
    raise_not_available(env, "getLinks");
    return nullptr;
}

JNIEXPORT jobject JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRoute(JNIEnv *env, jclass, jstring, jint)
{
    raise_not_available(env, "getRoute");
    return nullptr;
}

JNIEXPORT jobjectArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRouteLinks(JNIEnv *env, jclass, jstring, jint)
{
    raise_not_available(env, "getRouteLinks");
    return nullptr;
}
