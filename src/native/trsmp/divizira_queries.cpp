// Configuration queries.
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"

// Both queries yield no data: each passes its own method name to raise_not_available and returns
// null, and getConfigData leaves its int argument unread.
JNIEXPORT jintArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRsmControllers(JNIEnv *env, jclass)
{
    raise_not_available(env, "getRsmControllers");
    return nullptr;
}

JNIEXPORT jobject JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getConfigData(JNIEnv *env, jclass, jint)
{
    raise_not_available(env, "getConfigData");
    return nullptr;
}
