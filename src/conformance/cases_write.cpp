// The write cases, with --write --scratch-id N only. The sequence: initial, read back,
// replace, read back, install, enable, save (to a private directory), remove, read back as
// absent, all on the one scratch id; and each write call repeated, for growth. In the
// sequence every tree and id array handed in is poisoned once its call has returned, and
// freed only when the case ends, so that a library that kept a pointer into it reads back
// poison. The run's scratch configuration (run_steps.cpp) is taken away by the sequence's
// setup, and written back by each case's cleanup, for the cases after it.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "alloc_track.h"
#include "cases.h"
#include "checks.h"
#include "growth.h"
#include "hygiene.h"
#include "runner.h"
#include "scratch.h"
#include "sealed.h"
#include "tree.h"

namespace {

constexpr int32_t TCI_IDS[] = {0, 1};
constexpr int32_t NTCI_IDS = 2;

// An id array handed in: a block of pages of its own, poisoned and sealed once its call has
// returned (sealed.h), released when the case ends.
struct IdArray {
    int32_t *ids = static_cast<int32_t *>(sealed::page_block(sizeof TCI_IDS));
    IdArray()
    {
        if (ids == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(ids, TCI_IDS, sizeof TCI_IDS);
    }
    void seal(const char *call)
    {
        std::memset(ids, POISON, sizeof TCI_IDS);
        sealed::LateTouches::seal(ids, sizeof TCI_IDS, call, "id array");
    }
    ~IdArray()
    {
        sealed::LateTouches::open(ids);
        std::free(ids);
    }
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

// Whether a write case can run; when it cannot, why is its SKIP (not asked for) or its
// UNRESOLVED (a call missing, the id out of range).
bool can_write(const Context &ctx, Outcome &why)
{
    const Platform &p = ctx.platform;
    if (!ctx.settings.write) {
        why = skip("read-only run: --write --scratch-id N writes to controller N");
        return false;
    }
    if (!p.trsm_get_num_controllers || !p.trsm_get_config || !p.trsm_free_config || !p.trsm_initial_config ||
        !p.trsm_replace_config || !p.trsm_install_config || !p.trsm_enable_config || !p.trsm_remove_config) {
        why = unresolved("a function of the sequence is not exported (see trsmconf.symbols.exported)");
        return false;
    }
    int32_t id = ctx.settings.scratch_id;
    if (id >= controller_count(p)) {
        why = unresolved("the scratch id " + std::to_string(id) + " is not below trsm_get_num_controllers (" +
                         std::to_string(p.trsm_get_num_controllers()) + ")");
        return false;
    }
    return true;
}

Outcome write_sequence(const Context &ctx)
{
    const Platform &p = ctx.platform;
    Outcome why = pass();
    if (!can_write(ctx, why)) {
        return why;
    }
    // The process ends with exit(), so that what a write call leaves to run at exit is judged.
    exit_at_end();
    int32_t id = ctx.settings.scratch_id;
    // What is handed in lives to the case's end, sealed once its call has returned; the watch
    // outlives it.
    sealed::LateTouches late_touches;
    const int threads_before = hygiene::live_threads();
    const unsigned started_before = alloc_track::threads_started();
    HandedIn initial(ctx, 0), replacement(ctx, 1);
    IdArray installed, enabled;
    std::string fault, section;
    std::vector<std::string> refused;  // install or enable answering a failure
    auto record = [&](const char *name, decltype(p.trsm_install_config) fn, IdArray &a) {
        step(name);
        int32_t rc = fn(id, NTCI_IDS, a.ids);
        a.seal(name);
        fault = sealed::LateTouches::fault(name);
        if (!fault.empty()) {
            section = "trees-handed-in";
            return false;
        }
        if (rc != 0) {
            // A failure the contract allows (TCIs that do not take the configuration): the
            // configuration must still read back as it was, and the sequence goes on.
            refused.push_back(std::string(name) + "(" + std::to_string(id) + ", 2, {0, 1}) answered " +
                              std::to_string(rc));
        }
        fault = read_back(ctx, replacement, name, section);
        return fault.empty();
    };
    auto stored = [&](const char *name, StoreCall fn, HandedIn &tree) {
        fault = store_and_read_back(ctx, name, fn, tree, section);
        if (fault.empty() && !(fault = sealed::LateTouches::fault(name)).empty()) {
            section = "trees-handed-in";
        }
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
            saved.seal("trsm_save_config");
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
    // A thread of the library may touch what it kept a moment later: the seals stay a while
    // (a second when the calls started threads, or left more than there were) before the
    // case ends.
    if (ok) {
        step("watching what was handed in, sealed");
        bool threads = alloc_track::threads_started() > started_before || hygiene::live_threads() > threads_before;
        sleep_until(monotonic_seconds() + (threads ? 1.0 : 0.25));
    }
    if (ok && !(fault = sealed::LateTouches::fault("the sequence")).empty()) {
        section = "trees-handed-in";
        ok = false;
    }
    if (ok && !refused.empty()) {
        return untested("controller " + std::to_string(id) + " written, replaced, saved and removed, but " +
                        join(refused, 2) +
                        " (nonzero: a failure, which the contract allows): TCIs that take the scratch configuration "
                        "exercise installing and enabling it");
    }
    return ok ? pass("controller " + std::to_string(id) + " written, replaced, installed, enabled, saved, removed")
              : fail(fault, section);
}

// The write calls, each repeated on the scratch id, for growth of descriptors and threads.
// Remove and initial go first and together: a library may keep what it stores in the
// process, and every call after them finds a configuration.
Outcome write_growth(const Context &ctx)
{
    const Platform &p = ctx.platform;
    Outcome why = pass();
    if (!can_write(ctx, why)) {
        return why;
    }
    int32_t id = ctx.settings.scratch_id;
    std::string on = "(" + std::to_string(id) + ")";
    auto answered = [on](const char *name, int32_t rc) {
        return rc == 0 ? std::string() : std::string(name) + on + " answered " + std::to_string(rc) + " (0: done)";
    };
    auto store = [&p, id, answered](const char *name, StoreCall fn) {
        controller_config_t *tree = build_tree(id, 0);
        int32_t rc = fn(tree);
        p.trsm_free_config(tree);
        return answered(name, rc);
    };
    // install and enable may fail (TCIs that do not take it): only growth is looked for here.
    auto record = [&p, id](decltype(p.trsm_install_config) fn) {
        IdArray a;
        fn(id, NTCI_IDS, a.ids);
        return std::string();
    };
    std::vector<Probe> probes;
    probes.push_back({"trsm_remove_config and trsm_initial_config" + on,
                      [&p, id, answered, store] {
                          std::string fault = answered("trsm_remove_config", p.trsm_remove_config(id));
                          return fault.empty() ? store("trsm_initial_config", p.trsm_initial_config) : fault;
                      },
                      "trsm_initial_config"});
    probes.push_back({"trsm_replace_config" + on, [&p, store] { return store("trsm_replace_config", p.trsm_replace_config); },
                      "trsm_replace_config"});
    probes.push_back({"trsm_install_config" + on,
                      [&p, record] { return record(p.trsm_install_config); },
                      "trsm_install_config"});
    probes.push_back({"trsm_enable_config" + on,
                      [&p, record] { return record(p.trsm_enable_config); },
                      "trsm_enable_config"});
    SaveDir dir;
    if (p.trsm_save_config != nullptr && !dir.path.empty()) {
        std::string file = dir.path + "/saved.conf";
        probes.push_back({"trsm_save_config",
                          [&p, id, file] {
                              // Its result is not looked at, as in the sequence.
                              controller_config_t *tree = build_tree(id, 0);
                              p.trsm_save_config(file.c_str(), tree);
                              p.trsm_free_config(tree);
                              return std::string();
                          },
                          "trsm_save_config"});
    }
    return no_growth(probes);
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
                     "with --write: initial and replace answer 0 and read back equal field by field, also once "
                     "the caller's tree is poisoned; install and enable answer 0 (or a failure, which leaves the "
                     "case untested) and leave it as it was, as save does; remove answers 0 and the id reads back "
                     "as absent; nothing handed in is touched after its call",
                     Needs::TRSMCONF, write_sequence, take_scratch, restore_scratch});
    cases.push_back({"trsmconf.write.descriptors-and-threads",
                     "with --write: repeated write calls of libtrsmconf.so on the scratch id open no more "
                     "descriptors and start no more threads after the first",
                     Needs::TRSMCONF, write_growth, nullptr, restore_scratch});
}
