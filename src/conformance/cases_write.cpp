// The write sequence, with --write --scratch-id N only: initial, read back, replace, read
// back, install, enable, remove, read back as absent, all on the one scratch id.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "runner.h"
#include "tree.h"

namespace {

std::string with_errno(int32_t rc, int err)
{
    return std::to_string(rc) + " (errno " + std::to_string(err) + (err ? std::string(": ") + std::strerror(err) : "") +
           ")";
}

// Reads the scratch id back and compares it with the tree written; "" or the fault.
std::string read_back(const Platform &p, int32_t id, const controller_config_t *written, const char *after)
{
    step(std::string("read back after ") + after);
    controller_config_t *root = nullptr;
    errno = 0;
    int32_t rc = p.trsm_get_config(id, &root);
    int err = errno;
    if (rc != 0 || root == nullptr) {
        return std::string("after ") + after + ", trsm_get_config(" + std::to_string(id) + ") answered " +
               with_errno(rc, err) + " (0 with the tree written)";
    }
    std::vector<TreeBlock> blocks;
    std::string fault = walk_tree(root, false, blocks);
    if (!fault.empty()) {
        return std::string("after ") + after + ", the tree read back: " + fault;
    }
    std::string diff = first_difference(describe_tree(written), describe_tree(root));
    p.trsm_free_config(root);
    return diff.empty() ? std::string{} : std::string("after ") + after + ", read back unequal: " + diff;
}

Outcome write_sequence(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (!ctx.settings.write) {
        return skip("read-only run: --write --scratch-id N writes to controller N");
    }
    if (!p.trsm_get_num_controllers || !p.trsm_get_config || !p.trsm_free_config || !p.trsm_initial_config ||
        !p.trsm_replace_config || !p.trsm_install_config || !p.trsm_enable_config || !p.trsm_remove_config) {
        return unresolved("a function of the sequence is not exported (see trsmconf.symbols.exported)");
    }
    int32_t id = ctx.settings.scratch_id;
    if (id >= controller_count(p)) {
        return unresolved("the scratch id " + std::to_string(id) + " is not below trsm_get_num_controllers (" +
                          std::to_string(p.trsm_get_num_controllers()) + ")");
    }
    // The trees of initial (0) and of replace (1).
    controller_config_t *written[2] = {build_tree(id, 0), build_tree(id, 1)};
    std::string fault;
    auto store = [&](const char *name, decltype(p.trsm_initial_config) fn, int variant) {
        step(name);
        errno = 0;
        int32_t rc = fn(written[variant]);
        int err = errno;
        if (rc != 0) {
            fault = std::string(name) + " answered " + with_errno(rc, err) + " (0: done)";
            return false;
        }
        fault = read_back(p, id, written[variant], name);
        return fault.empty();
    };
    auto record = [&](const char *name, decltype(p.trsm_install_config) fn) {
        step(name);
        int32_t tci_ids[] = {0, 1};
        int32_t rc = fn(id, 2, tci_ids);
        if (rc != 0) {
            fault = std::string(name) + "(" + std::to_string(id) + ", 2, {0, 1}) answered " + std::to_string(rc) +
                    " (0: done)";
            return false;
        }
        fault = read_back(p, id, written[1], name);
        return fault.empty();
    };
    bool ok = store("trsm_initial_config", p.trsm_initial_config, 0) &&
              store("trsm_replace_config", p.trsm_replace_config, 1) &&
              record("trsm_install_config", p.trsm_install_config) &&
              record("trsm_enable_config", p.trsm_enable_config);
    if (ok) {
        step("trsm_remove_config");
        errno = 0;
        int32_t rc = p.trsm_remove_config(id);
        int err = errno;
        if (rc != 0) {
            fault = "trsm_remove_config(" + std::to_string(id) + ") answered " + with_errno(rc, err) + " (0: done)";
            ok = false;
        }
    }
    if (ok) {
        step("read back after trsm_remove_config");
        controller_config_t *root = nullptr;
        int32_t rc = p.trsm_get_config(id, &root);
        if (rc != NO_CONFIGURATION || root != nullptr) {
            fault = "after trsm_remove_config, trsm_get_config(" + std::to_string(id) + ") answered " +
                    std::to_string(rc) + (root ? " with a tree" : "") + " (-1: no configuration)";
            if (root != nullptr) {
                p.trsm_free_config(root);
            }
            ok = false;
        }
    }
    for (controller_config_t *t : written) {
        p.trsm_free_config(t);
    }
    return ok ? pass("controller " + std::to_string(id) + " written, replaced, installed, enabled, removed")
              : fail(fault);
}

} // namespace

int scratch_is_free(const Context &ctx, std::string &detail)
{
    const Platform &p = ctx.platform;
    if (p.trsm_get_config == nullptr || p.trsm_free_config == nullptr) {
        detail = "trsm_get_config or trsm_free_config is not exported";
        return -1;
    }
    controller_config_t *root = nullptr;
    errno = 0;
    int32_t rc = p.trsm_get_config(ctx.settings.scratch_id, &root);
    int err = errno;
    if (root != nullptr) {
        p.trsm_free_config(root);
    }
    if (rc == NO_CONFIGURATION) {
        return 1;
    }
    detail = rc == 0 ? "it holds a configuration" : "trsm_get_config answered " + with_errno(rc, err);
    return rc == 0 ? 0 : -1;
}

std::string remove_scratch(const Context &ctx)
{
    const Platform &p = ctx.platform;
    std::string detail;
    int free_now = scratch_is_free(ctx, detail);
    if (free_now == 1) {
        return {};
    }
    if (p.trsm_remove_config == nullptr) {
        return "trsm_remove_config is not exported";
    }
    errno = 0;
    int32_t rc = p.trsm_remove_config(ctx.settings.scratch_id);
    int err = errno;
    if (rc != 0) {
        return "trsm_remove_config(" + std::to_string(ctx.settings.scratch_id) + ") answered " + with_errno(rc, err);
    }
    return scratch_is_free(ctx, detail) == 1 ? std::string{} : "the configuration is still there after its removal";
}

void add_write_cases(std::vector<Case> &cases)
{
    cases.push_back({WRITE_CASE_ID,
                     "with --write: initial, replace, install and enable each answer 0 and read back equal field "
                     "by field; remove answers 0 and the id reads back as absent",
                     Needs::TRSMCONF, write_sequence});
}
