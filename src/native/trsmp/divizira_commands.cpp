// Controller configuration commands.
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"

// Gives five controller commands a body that ignores its Java arguments and passes the command's
// own name to raise_not_available. No configuration object is read and no state is kept between
// calls. divizira_config_commands.cpp defines the same JNI symbols, so one library can link either
// that file or this one.
JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_initialRsmController(JNIEnv *env, jclass, jint, jobject)
{
    raise_not_available(env, "initialRsmController");
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_replaceRsmController(JNIEnv *env, jclass, jint, jobject)
{
    raise_not_available(env, "replaceRsmController");
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_installRsmController(JNIEnv *env, jclass, jint, jobject)
{
    raise_not_available(env, "installRsmController");
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_enableRsmController(JNIEnv *env, jclass, jint, jobject)
{
    raise_not_available(env, "enableRsmController");
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_deleteRsmController(JNIEnv *env, jclass, jint)
{
    raise_not_available(env, "deleteRsmController");
}
