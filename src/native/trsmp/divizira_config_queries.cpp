// Configuration queries: the ids of the controllers that have a configuration, and one
// controller's configuration read back as Java objects.
#include <cstdint>

#include "c_memory.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"
#include "divizira_config_to_java.h"
#include "divizira_config_queries.h"
#include "divizira_platform_calls.h"
#include "jni_utils.h"
#include "msg_utils.h"
#include "trsmconf.h"

namespace {

constexpr const char *MSG_NO_CONTROLLERS = "divizira: No controllers\n";
constexpr const char *MSG_NO_CONTROLLER_ARRAY = "divizira: Could not create Controller array\n";
constexpr const char *MSG_GET_CONFIG_FAILED = "divizira: Error Getting Configuration for Controller ID %d\n";
constexpr const char *MSG_BUILD_FAILED = "divizira: Error Building Java Configuration for Controller ID %d\n";
// debug_controller's lines: the first, the root record's scalar fields, the last.
constexpr const char *DEBUG_CONTROLLER_BEGIN = "DEBUG: controller\n";
constexpr const char *DEBUG_PROTOCOL_VERSION = "config_protocol_version = %d\n";
constexpr const char *DEBUG_CONTROLLER_ID = "controller_id = %d\n";
constexpr const char *DEBUG_FMNODEID = "fmnodeid = %lld\n";
constexpr const char *DEBUG_HOSTNAME = "hostname = %.*s\n";
constexpr const char *DEBUG_VERSION_STAMP = "version_stamp = %lld\n";
constexpr const char *DEBUG_CNODEID = "cnodeid = %d\n";
constexpr const char *DEBUG_NMEMBERS = "nmembers = %d\n";
constexpr const char *DEBUG_CONTROLLER_END = "DEBUG: controller ... done\n";
// The result of trsm_get_config for an id without a configuration.
constexpr int32_t NO_CONFIGURATION = -1;

} // namespace

JNIEXPORT jintArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRsmControllers(JNIEnv *env,
                                                                                                   jclass)
{
    int32_t n = guarded_trsm_get_num_controllers();
    if (n <= 0) {
        log_text(MSG_NO_CONTROLLERS);
        return nullptr;
    }
    CPtr<int32_t> ids;
    if (!ids.allocate(static_cast<size_t>(n))) {
        log_text(MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    jsize found = 0;
    for (int32_t id = 0; id < n; id++) {
        controller_config_t *root = nullptr;
        if (guarded_trsm_get_config(id, &root) == NO_CONFIGURATION) {
            continue;
        }
        ids[found++] = id;
        // Any other result lists the id; only a tree the probe handed out is released.
        if (root != nullptr && guarded_trsm_free_config(root) != 0) {
            fail_text(env, MSG_FREE_CONFIG_FAILED);
            return nullptr;
        }
    }
    jintArray result = new_int_array(env, reinterpret_cast<const jint *>(ids.get()), found);
    if (result == nullptr) {
        fail_text(env, MSG_NO_CONTROLLER_ARRAY);
    }
    return result;
}

JNIEXPORT jobject JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getConfigData(JNIEnv *env, jclass,
                                                                                             jint controller_id)
{
    controller_config_t *root = nullptr;
    if (guarded_trsm_get_config(controller_id, &root) != 0) {
        fail(env, MSG_GET_CONFIG_FAILED, static_cast<int>(controller_id));
        return nullptr;
    }
    if (root == nullptr) {
        // A 0 without a tree: nothing to build, and nothing to hand back to a library that
        // may not take a NULL tree.
        log_into(msg_string, MSG_MALFORMED, "trsm_get_config", FAULT_NO_TREE, 0);
        fail(env, MSG_BUILD_FAILED, static_cast<int>(controller_id));
        return nullptr;
    }
    jobject configuration = create_jcontroller(env, root);
    if (configuration == nullptr) {
        // Raised before the release, which calls no JNI function: the build failure is what
        // Java hears about, also when the release fails too and its line takes the buffer.
        fail(env, MSG_BUILD_FAILED, static_cast<int>(controller_id));
        if (guarded_trsm_free_config(root) != 0) {
            log_text(MSG_FREE_CONFIG_FAILED);
        }
        return nullptr;
    }
    if (guarded_trsm_free_config(root) != 0) {
        fail_text(env, MSG_FREE_CONFIG_FAILED);
    }
    return configuration;
}

// Kept on purpose as a debugging aid; nothing in the library calls it.
// The root record's scalar fields, one per line.
void debug_controller(const controller_config_t *root)
{
    if (root == nullptr) {
        return;
    }
    log_message(DEBUG_CONTROLLER_BEGIN);
    log_into(msg_string, DEBUG_PROTOCOL_VERSION, static_cast<int>(root->config_protocol_version));
    log_into(msg_string, DEBUG_CONTROLLER_ID, static_cast<int>(root->controller_id));
    log_into(msg_string, DEBUG_FMNODEID, static_cast<long long>(root->fmnodeid));
    log_into(msg_string, DEBUG_HOSTNAME, static_cast<int>(sizeof root->hostname), root->hostname);
    log_into(msg_string, DEBUG_VERSION_STAMP, static_cast<long long>(root->version_stamp));
    log_into(msg_string, DEBUG_CNODEID, static_cast<int>(root->cnodeid));
    log_into(msg_string, DEBUG_NMEMBERS, static_cast<int>(root->nmembers));
    log_message(DEBUG_CONTROLLER_END);
}
