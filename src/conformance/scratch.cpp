/*
 * Reads, writes and removes the configuration at the scratch id through the library's own
 * functions, and checks that a tree handed in comes back equal. A HandedIn owns the caller's tree
 * and its description from before the call. A store goes through store_and_read_back, which
 * poisons and seals that tree once the call has returned, then compares a fresh read with the
 * description. Failures come back as text, with an empty string for success, and section names
 * what they are against.
 */
#include "scratch.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "alloc_track.h"
#include "checks.h"
#include "runner.h"
#include "sealed.h"

// Callers copy errno right after the library call, before another call can change it. For example,
// rc 5 with err 0 gives "5 (errno 0)"; a nonzero err adds its strerror text after a colon.
std::string with_errno(int32_t rc, int err)
{
    return std::to_string(rc) + " (errno " + std::to_string(err) + (err ? std::string(": ") + std::strerror(err) : "") +
           ")";
}

// detail is left untouched when the answer is FREE; the other states fill it.
Scratch scratch_state(const Context &ctx, std::string &detail)
{
    const Platform &p = ctx.platform;
    if (p.trsm_get_config == nullptr || p.trsm_free_config == nullptr) {
        detail = "trsm_get_config or trsm_free_config is not exported";
        return Scratch::UNKNOWN;
    }
    controller_config_t *root = nullptr;
    errno = 0;
    int32_t rc = p.trsm_get_config(ctx.settings.scratch_id, &root);
    int err = errno;
    // Judged while the tree still exists: the free below ends it, and the result is needed after
    // that.
    bool kits = rc == 0 && is_kits_tree(root);
    if (root != nullptr) {
        p.trsm_free_config(root);
    }
    if (rc == NO_CONFIGURATION) {
        return Scratch::FREE;
    }
    if (rc != 0) {
        detail = "trsm_get_config answered " + with_errno(rc, err);
        return Scratch::UNKNOWN;
    }
    detail = "it holds a configuration";
    return kits ? Scratch::KITS : Scratch::OTHER;
}

HandedIn::HandedIn(const Context &ctx, int variant)
    : tree(build_tree_on_pages(ctx.settings.scratch_id, variant)), written(describe_tree(tree)),
      platform(ctx.platform)
{
}

// The sealed blocks are opened first, as trsm_free_config has to get at them to free the tree.
HandedIn::~HandedIn()
{
    for (const void *block : sealed_blocks) {
        sealed::LateTouches::open(block);
    }
    platform.trsm_free_config(tree);
}

void HandedIn::seal(const char *call)
{
    std::vector<TreeBlock> blocks;
    // The walk collects all addresses before the first block is sealed, since it has to read the
    // blocks to follow them. A tree with a fault is left unsealed.
    if (!walk_tree(tree, false, blocks).empty()) {
        return;
    }
    for (const TreeBlock &b : blocks) {
        sealed::LateTouches::seal(b.address, b.size, call, "tree");
        sealed_blocks.push_back(b.address);
    }
}

namespace {

// With poisoned null, only the comparison with tree.written is made. section is set ahead of each
// return, and holds after on success.
std::string read_back_poisoned(const Context &ctx, const HandedIn &tree, const char *after, const std::string *poisoned,
                               std::string &section)
{
    const Platform &p = ctx.platform;
    int32_t id = ctx.settings.scratch_id;
    step(std::string("read back after ") + after);
    controller_config_t *root = nullptr;
    errno = 0;
    int32_t rc = p.trsm_get_config(id, &root);
    int err = errno;
    section = "trsm_get_config";
    if (rc != 0 || root == nullptr) {
        return std::string("after ") + after + ", trsm_get_config(" + std::to_string(id) + ") answered " +
               with_errno(rc, err) + " (0 with the tree written)";
    }
    std::vector<TreeBlock> blocks;
    std::string fault = walk_tree(root, alloc_track::heap_known(), blocks);
    if (!fault.empty()) {
        section = SECTION_TRSMCONF;
        return std::string("after ") + after + ", the tree read back: " + fault;
    }
    std::string seen = describe_tree(root);
    p.trsm_free_config(root);
    // Looked for before the plain comparison, which would report the poison as a mere difference
    // and hide the kept pointer behind it.
    std::string place = poisoned == nullptr ? "" : poisoned_place(tree.written, *poisoned, seen);
    if (!place.empty()) {
        section = SECTION_TREES_HANDED_IN;
        return std::string("after ") + after + ", the tree read back holds at " + place +
               " the poison the kit wrote over its tree once the call had returned: a kept pointer into the "
               "caller's tree (copy what is kept)";
    }
    std::string diff = first_difference(tree.written, seen);
    section = after;
    return diff.empty() ? std::string{} : std::string("after ") + after + ", read back unequal: " + diff;
}

} // namespace

std::string read_back(const Context &ctx, const HandedIn &tree, const char *after, std::string &section)
{
    return read_back_poisoned(ctx, tree, after, nullptr, section);
}

std::string store_and_read_back(const Context &ctx, const char *name, StoreCall fn, HandedIn &tree,
                                std::string &section)
{
    step(name);
    errno = 0;
    int32_t rc = fn(tree.tree);
    int err = errno;
    if (rc != 0) {
        section = name;
        return std::string(name) + " answered " + with_errno(rc, err) + " (0: done)";
    }
    // The order matters: the poisoned tree is described while it can still be read, and sealed
    // only then.
    poison_tree(tree.tree);
    std::string poisoned = describe_tree(tree.tree);
    tree.seal(name);
    return read_back_poisoned(ctx, tree, name, &poisoned, section);
}

// Removes whatever scratch_state finds, OTHER as well as KITS, so a caller that must spare a
// foreign configuration has to ask first.
std::string remove_scratch(const Context &ctx)
{
    const Platform &p = ctx.platform;
    std::string detail;
    Scratch now = scratch_state(ctx, detail);
    if (now == Scratch::FREE) {
        return {};
    }
    if (p.trsm_remove_config == nullptr) {
        return "trsm_remove_config is not exported";
    }
    step("trsm_remove_config");
    errno = 0;
    int32_t rc = p.trsm_remove_config(ctx.settings.scratch_id);
    int err = errno;
    if (rc != 0) {
        return "trsm_remove_config(" + std::to_string(ctx.settings.scratch_id) + ") answered " + with_errno(rc, err);
    }
    // An answer of 0 is not enough: the id is read again and must be free.
    return scratch_state(ctx, detail) == Scratch::FREE ? std::string{}
                                                        : "the configuration is still there after its removal";
}

std::string write_scratch(const Context &ctx, std::string &section)
{
    const Platform &p = ctx.platform;
    section = "trsm_initial_config";
    if (p.trsm_initial_config == nullptr || p.trsm_get_config == nullptr || p.trsm_free_config == nullptr) {
        return "trsm_initial_config, trsm_get_config or trsm_free_config is not exported";
    }
    // Built only after the null checks, because its destructor calls trsm_free_config without one.
    HandedIn tree(ctx, 0);
    return store_and_read_back(ctx, "trsm_initial_config", p.trsm_initial_config, tree, section);
}
