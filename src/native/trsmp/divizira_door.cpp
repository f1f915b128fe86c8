// Daemon probe and user validation.
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"

JNIEXPORT jboolean JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_RSMConfigLocked(JNIEnv *env, jclass)
{
    raise_not_available(env, "RSMConfigLocked");
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_validateUser(JNIEnv *env, jclass, jstring, jstring)
{
    raise_not_available(env, "validateUser");
    return JNI_FALSE;
}
