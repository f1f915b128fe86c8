// The write sequence, with --write --scratch-id N only: initial, read back, replace, read
// back, install, enable, save (to a private directory), remove, read back as absent, all
// on the one scratch id. Every tree
// and id array handed in is poisoned once its call has returned, and freed only when the
// case ends, so that a library that kept a pointer into it reads back poison. The run's
// scratch configuration (run_steps.cpp) is taken away by the case's setup and written
// back by its cleanup, for the cases after it.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "runner.h"
#include "scratch.h"
#include "tree.h"

namespace {

constexpr int32_t TCI_IDS[] = {0, 1};
constexpr int32_t NTCI_IDS = 2;

// An id array handed in: a heap block of the caller's, poisoned after the call and freed
// when the case ends.
struct IdArray {
    int32_t *ids = static_cast<int32_t *>(std::malloc(sizeof TCI_IDS));
    IdArray() { std::memcpy(ids, TCI_IDS, sizeof TCI_IDS); }
    ~IdArray() { std::free(ids); }
    IdArray(const IdArray &) = delete;
    IdArray &operator=(const IdArray &) = delete;
};

// A private directory for what trsm_save_config writes, removed with what is in it.
struct SaveDir {
    std::string path;
    SaveDir()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/divizira-conformance.XXXXXX";
        if (mkdtemp(name.data()) != nullptr) {
            path = name;
        }
    }
    ~SaveDir()
    {
        if (path.empty()) {
            return;
        }
        if (DIR *d = opendir(path.c_str())) {
            while (dirent *e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                    unlinkat(dirfd(d), e->d_name, 0);  // a link is removed, not followed
                }
            }
            closedir(d);
        }
        rmdir(path.c_str());
    }
    SaveDir(const SaveDir &) = delete;
    SaveDir &operator=(const SaveDir &) = delete;
};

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
    // The trees of initial (0) and of replace (1), and the id arrays, live to the case's end.
    HandedIn initial(ctx, 0), replacement(ctx, 1);
    IdArray installed, enabled;
    std::string fault, section;
    auto record = [&](const char *name, decltype(p.trsm_install_config) fn, IdArray &a) {
        step(name);
        int32_t rc = fn(id, NTCI_IDS, a.ids);
        std::memset(a.ids, POISON, sizeof TCI_IDS);
        if (rc != 0) {
            fault = std::string(name) + "(" + std::to_string(id) + ", 2, {0, 1}) answered " + std::to_string(rc) +
                    " (0: done)";
            section = name;
            return false;
        }
        fault = read_back(ctx, replacement, name, section);
        return fault.empty();
    };
    auto stored = [&](const char *name, StoreCall fn, HandedIn &tree) {
        fault = store_and_read_back(ctx, name, fn, tree, section);
        return fault.empty();
    };
    HandedIn saved(ctx, 1);
    bool ok = stored("trsm_initial_config", p.trsm_initial_config, initial) &&
              stored("trsm_replace_config", p.trsm_replace_config, replacement) &&
              record("trsm_install_config", p.trsm_install_config, installed) &&
              record("trsm_enable_config", p.trsm_enable_config, enabled);
    if (ok && p.trsm_save_config != nullptr) {
        // Its result is not looked at; its hygiene is, and the configuration must not change.
        step("trsm_save_config");
        SaveDir dir;
        if (!dir.path.empty()) {
            p.trsm_save_config((dir.path + "/saved.conf").c_str(), saved.tree);
            poison_tree(saved.tree);
            fault = read_back(ctx, replacement, "trsm_save_config", section);
            ok = fault.empty();
        }
    }
    if (ok) {
        step("trsm_remove_config");
        errno = 0;
        int32_t rc = p.trsm_remove_config(id);
        int err = errno;
        if (rc != 0) {
            fault = "trsm_remove_config(" + std::to_string(id) + ") answered " + with_errno(rc, err) + " (0: done)";
            section = "trsm_remove_config";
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
            section = "trsm_remove_config";
            if (root != nullptr) {
                p.trsm_free_config(root);
            }
            ok = false;
        }
    }
    return ok ? pass("controller " + std::to_string(id) + " written, replaced, installed, enabled, saved, removed")
              : fail(fault, section);
}

// The sequence starts on a free id: the run's scratch configuration goes first.
Outcome take_scratch(const Context &ctx)
{
    if (!ctx.settings.write) {
        return pass();
    }
    std::string why = remove_scratch(ctx);
    return why.empty() ? pass() : fail("removing the run's scratch configuration failed: " + why, "trsm_remove_config");
}

// Whatever the sequence left, the cases after it find the run's scratch configuration.
Outcome restore_scratch(const Context &ctx)
{
    if (!ctx.settings.write) {
        return pass();
    }
    std::string why = remove_scratch(ctx);
    if (!why.empty()) {
        return fail("removing what the case wrote failed: " + why, "trsm_remove_config");
    }
    std::string section;
    why = write_scratch(ctx, section);
    return why.empty() ? pass() : fail("writing the run's scratch configuration back failed: " + why, section);
}

} // namespace

void add_write_cases(std::vector<Case> &cases)
{
    cases.push_back({"trsmconf.write.sequence",
                     "with --write: initial, replace, install and enable each answer 0 and read back equal field "
                     "by field, also once the caller's tree is poisoned; save leaves the configuration as it was; "
                     "remove answers 0 and the id reads back as absent",
                     Needs::TRSMCONF, write_sequence, take_scratch, restore_scratch});
}
