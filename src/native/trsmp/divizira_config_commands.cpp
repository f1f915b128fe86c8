// Controller configuration commands: create, replace, install, enable and remove a
// controller's configuration in the configuration library. Success is silent; every
// failure is logged and raised as java.lang.Exception, and the texts and their order
// are part of the contract with the Java side.
#include "divizira_config_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "c_memory.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"
#include "divizira_config_from_java.h"
#include "divizira_platform_calls.h"
#include "java_names.h"
#include "jni_utils.h"
#include "messages.h"
#include "msg_utils.h"
#include "trsmconf.h"

namespace {

constexpr char FIELD_RECONFIG_TCIS[] = "reconfig_tcis";
constexpr char SIG_RECONFIG_TCIS[] = SIG_INT_ARRAY;

constexpr char MSG_INITIAL_FAILED[] = "divizira: initialRsmController failed, controller id = %d\n";
constexpr char MSG_REPLACE_FAILED[] = "divizira: replaceRsmController failed, controller id = %d\n";
constexpr char MSG_INSTALL_FAILED[] = "divizira: installRsmController failed, controller id = %d";
constexpr char MSG_ENABLE_FAILED[] = "ERROR: enableRsmController failed, controller id = %d";
constexpr char MSG_BUILD_FAILED[] = "divizira: build_controller failed\n";
constexpr char MSG_INITIAL_CONFIG_FAILED[] = "divizira: trsm_initial_config failed. errno = %d\n";
constexpr char MSG_REPLACE_CONFIG_FAILED[] = "divizira: trsm_replace_config failed\n";
constexpr char MSG_ERRNO[] = "errno = %d\n";
constexpr char MSG_GET_TCIS_FAILED[] = "divizira: get_tcis failed\n";
// Appended to the failure text when the library refuses the list.
constexpr char MSG_WITH_STATUS[] = " with status = %d";
constexpr char MSG_DELETE_FAILED[] = "ERROR: deleteRsmController failed with errno = %d\n";

// Releases a whole tree through the library; a refusal replaces the buffer's text.
int release_tree(controller_config_t *root)
{
    if (guarded_trsm_free_config(root) != 0) {
        log_text(MSG_FREE_CONFIG_FAILED);
        return -1;
    }
    return 0;
}

// Steps shared by initialRsmController and replaceRsmController up to the library call:
// the failure text is composed, the root allocated and filled. Returns the root, or null
// after the failure has been logged, the tree released and the exception raised.
controller_config_t *read_configuration(JNIEnv *env, const char *failure_format, jint controller_id,
                                        jobject configuration)
{
    compose(failure_format, static_cast<int>(controller_id));
    auto *root = static_cast<controller_config_t *>(std::calloc(1, sizeof(controller_config_t)));
    if (root == nullptr) {
        fail_composed(env, MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    if (build_controller(env, configuration, root) != 0) {
        log_buffer(MSG_BUILD_FAILED);
        release_tree(root);
        raise_buffer(env);
        return nullptr;
    }
    return root;
}

// What each of the two says when the library refuses the tree, with the errno it left.
void log_initial_refused(int err)
{
    log_into(msg_string, MSG_INITIAL_CONFIG_FAILED, err);
}

void log_replace_refused(int err)
{
    log_buffer(MSG_REPLACE_CONFIG_FAILED);
    log_into(msg_string, MSG_ERRNO, err);
}

// initialRsmController and replaceRsmController: the tree is read, handed to the library
// call and released; a refusal is logged by log_refused and raised.
void apply_configuration(JNIEnv *env, const char *failure_format, int32_t (*call)(controller_config_t *),
                         void (*log_refused)(int), jint controller_id, jobject configuration)
{
    controller_config_t *root = read_configuration(env, failure_format, controller_id, configuration);
    if (root == nullptr) {
        return;
    }
    if (call(root) != 0) {
        int err = errno;
        log_refused(err);
        release_tree(root);
        raise_buffer(env);
        return;
    }
    if (release_tree(root) != 0) {
        raise_buffer(env);
    }
}

using ListCall = int32_t (*)(int32_t, int32_t, int32_t *);

// installRsmController and enableRsmController: the TCI list goes to the library call.
// list_cause is the line logged ahead of the failure text when the list cannot be read, or null.
void hand_over_tcis(JNIEnv *env, const char *failure_format, const char *list_cause, ListCall call,
                    jint controller_id, jobject configuration)
{
    compose(failure_format, static_cast<int>(controller_id));
    int32_t count = 0;
    int32_t *raw = nullptr;
    if (get_tcis(env, configuration, &count, &raw) != 0) {
        fail_composed(env, list_cause);
        return;
    }
    CPtr<int32_t> tcis(raw);
    int32_t status = call(controller_id, count, tcis.get());
    if (status != 0) {
        fail_with_suffix(env, MSG_WITH_STATUS, static_cast<int>(status));
    }
}

} // namespace

int get_tcis(JNIEnv *env, jobject configuration, int32_t *count, int32_t **tcis)
{
    *tcis = nullptr;
    int n = get_array_length(env, configuration, FIELD_RECONFIG_TCIS, SIG_RECONFIG_TCIS);
    *count = n;
    if (n < 0) {
        return -1;
    }
    // An empty list still gets a valid (one-entry) array: it is never an allocation failure.
    CPtr<int32_t> list;
    if (!list.allocate(n > 0 ? static_cast<size_t>(n) : 1)) {
        log_text(MSG_OUT_OF_MEMORY);
        return -1;
    }
    if (n > 0 && get_int_array(env, configuration, FIELD_RECONFIG_TCIS, list.get(), 0, n) != 0) {
        return -1;
    }
    *tcis = list.release();
    return 0;
}

// Kept on purpose as a debugging aid; nothing in the library calls it.
void dump_config(controller_config_t *tree, const char *prefix)
{
    char file_name[4096];
    // The seconds as a long long: time_t is 64 bits here, which "%d" would not take.
    std::snprintf(file_name, sizeof file_name, "%s%lld", prefix, static_cast<long long>(std::time(nullptr)));
    guarded_trsm_save_config(file_name, tree);
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_initialRsmController(
    JNIEnv *env, jclass, jint controller_id, jobject configuration)
{
    apply_configuration(env, MSG_INITIAL_FAILED, guarded_trsm_initial_config, log_initial_refused, controller_id,
                        configuration);
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_replaceRsmController(
    JNIEnv *env, jclass, jint controller_id, jobject configuration)
{
    apply_configuration(env, MSG_REPLACE_FAILED, guarded_trsm_replace_config, log_replace_refused, controller_id,
                        configuration);
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_installRsmController(
    JNIEnv *env, jclass, jint controller_id, jobject configuration)
{
    hand_over_tcis(env, MSG_INSTALL_FAILED, MSG_GET_TCIS_FAILED, guarded_trsm_install_config, controller_id,
                   configuration);
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_enableRsmController(
    JNIEnv *env, jclass, jint controller_id, jobject configuration)
{
    hand_over_tcis(env, MSG_ENABLE_FAILED, nullptr, guarded_trsm_enable_config, controller_id, configuration);
}

JNIEXPORT void JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_deleteRsmController(JNIEnv *env,
                                                                                                   jclass,
                                                                                                   jint controller_id)
{
    if (guarded_trsm_remove_config(controller_id) != 0) {
        fail(env, MSG_DELETE_FAILED, errno);
    }
}
