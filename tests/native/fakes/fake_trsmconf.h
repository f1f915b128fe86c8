// Scripted fake of the configuration library for the native tests: each test sets the
// results, hands out trees, and observes what the library passed and released.
#ifndef DIVIZIRA_FAKE_TRSMCONF_H
#define DIVIZIRA_FAKE_TRSMCONF_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "trsmconf.h"

struct FakeConf {
    // --- script ---
    int32_t num_controllers = 0;
    // trsm_get_config(id): an id in trees gets 0 and a fresh tree from its maker (which
    // must allocate with calloc); an id in get_results gets that result and no tree;
    // any other id gets -1.
    std::map<int32_t, std::function<controller_config_t *()>> trees;
    std::map<int32_t, int32_t> get_results;
    int get_errno = 0;
    int32_t initial_result = 0, replace_result = 0, remove_result = 0;
    int initial_errno = 0, replace_errno = 0, remove_errno = 0;
    int32_t install_status = 0, enable_status = 0;
    // trsm_free_config still frees the tree, then answers this.
    int32_t free_result = 0;
    // Called with the tree before the library call (initial, replace) or the release.
    std::function<void(const controller_config_t *)> on_initial, on_replace, on_free;

    // --- observations ---
    std::vector<std::string> calls;        // "initial", "replace", "free", "get 3", ...
    std::vector<const void *> passed;      // roots handed to initial/replace
    std::vector<const void *> handed_out;  // roots handed out by get_config
    std::vector<const void *> freed;       // roots released, in order
    int32_t last_controller_id = -1;
    std::vector<int32_t> last_tci_ids;
    int32_t last_tci_count = -1;
    const char *last_tree_problem = nullptr;  // check_config_tree of the last passed tree
};

// The fake's state, reset by fake_conf_reset() (every test should start with it).
FakeConf &fake_conf();
void fake_conf_reset();

#endif
