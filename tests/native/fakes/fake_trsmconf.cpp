/*
 * Answers the configuration library's calls from a script and notes what each call was given. A
 * test fills the state behind fake_conf(), runs the code under test, then reads the observations
 * from that same state. The calls play their fault first, so one that throws there is not
 * recorded; the release alone plays it last. Initial and replace share one helper, install and
 * enable another.
 */
#include "fakes/fake_trsmconf.h"
#include "fakes/fake_faults.h"

#include <cerrno>

#include "config_tree.h"

namespace {
FakeConf state;
}

FakeConf &fake_conf()
{
    return state;
}

void fake_conf_reset()
{
    state = FakeConf{};
}

int32_t trsm_get_num_controllers(void)
{
    fake_fault_play("trsm_get_num_controllers");
    state.calls.push_back("num");
    return state.num_controllers;
}

int32_t trsm_get_config(int32_t controller_id, controller_config_t **root)
{
    fake_fault_play("trsm_get_config");
    state.calls.push_back("get " + std::to_string(controller_id));
    // A scripted result wins over a tree: an id present in both maps gets the result, and *root is
    // left as it was.
    auto result = state.get_results.find(controller_id);
    if (result != state.get_results.end()) {
        errno = state.get_errno;
        return result->second;
    }
    auto maker = state.trees.find(controller_id);
    if (maker == state.trees.end()) {
        return -1;
    }
    *root = maker->second();
    state.handed_out.push_back(*root);
    return 0;
}

int32_t trsm_free_config(controller_config_t *root)
{
    state.calls.push_back("free");
    if (root == nullptr) {
        return -1;
    }
    if (state.on_free) {
        state.on_free(root);
    }
    // Just the address is noted, for comparison with handed_out; it must not be followed once the
    // tree is released below.
    state.freed.push_back(root);
    free_config_tree(root);
    // Its fault after the release, so that a release that throws leaks nothing here.
    fake_fault_play("trsm_free_config");
    return state.free_result;
}

namespace {
int32_t take_tree(const char *call, controller_config_t *root,
                  const std::function<void(const controller_config_t *)> &hook, int32_t result, int err)
{
    state.calls.push_back(call);
    state.passed.push_back(root);
    state.last_tree_problem = check_config_tree(root);
    if (hook) {
        hook(root);
    }
    // Set last, because the recording and the hook above may change errno on their way.
    errno = err;
    return result;
}

int32_t take_list(const char *call, int32_t controller_id, int32_t ntcis, const int32_t *tci_ids, int32_t status)
{
    state.calls.push_back(call);
    state.last_controller_id = controller_id;
    state.last_tci_count = ntcis;
    // A count of 0 or less gives an empty list without reading tci_ids, while last_tci_count keeps
    // the count as passed: -3 is noted as -3 with no ids.
    state.last_tci_ids.assign(tci_ids, tci_ids + (ntcis > 0 ? ntcis : 0));
    return status;
}
} // namespace

int32_t trsm_initial_config(controller_config_t *root)
{
    fake_fault_play("trsm_initial_config");
    return take_tree("initial", root, state.on_initial, state.initial_result, state.initial_errno);
}

int32_t trsm_replace_config(controller_config_t *root)
{
    fake_fault_play("trsm_replace_config");
    return take_tree("replace", root, state.on_replace, state.replace_result, state.replace_errno);
}

int32_t trsm_install_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids)
{
    fake_fault_play("trsm_install_config");
    return take_list("install", controller_id, ntcis, tci_ids, state.install_status);
}

int32_t trsm_enable_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids)
{
    fake_fault_play("trsm_enable_config");
    return take_list("enable", controller_id, ntcis, tci_ids, state.enable_status);
}

int32_t trsm_remove_config(int32_t controller_id)
{
    fake_fault_play("trsm_remove_config");
    state.calls.push_back("remove");
    state.last_controller_id = controller_id;
    errno = state.remove_errno;
    return state.remove_result;
}

int32_t trsm_save_config(const char *file_name, controller_config_t *)
{
    fake_fault_play("trsm_save_config");
    state.calls.push_back(std::string("save ") + file_name);
    return 0;
}
