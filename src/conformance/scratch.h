// The scratch configuration of --write --scratch-id N: the kit's own tree (marked by its
// host name, tree.h), what is at the id now, and the calls that write a tree there and
// read it back.
#ifndef CONFORMANCE_SCRATCH_H
#define CONFORMANCE_SCRATCH_H

#include <string>
#include <vector>

#include "cases.h"
#include "tree.h"

// A result with errno, as "-1 (errno 2: No such file or directory)".
std::string with_errno(int32_t rc, int err);

// What the scratch id holds. UNKNOWN: trsm_get_config failed otherwise, with why in detail.
enum class Scratch { FREE, KITS, OTHER, UNKNOWN };
Scratch scratch_state(const Context &ctx, std::string &detail);

// A tree the kit hands in: built for the scratch id, and described before the call, so
// that what is read back is compared with what was written, not with the poison.
struct HandedIn {
    controller_config_t *tree;
    std::string written;
    explicit HandedIn(const Context &ctx, int variant);
    ~HandedIn();  // released with trsm_free_config: the tree is the caller's to release
    // Once its call has returned (and the tree is poisoned): every block made unreadable
    // while a sealed::LateTouches watches.
    void seal(const char *call);
    HandedIn(const HandedIn &) = delete;
    HandedIn &operator=(const HandedIn &) = delete;
    const Platform &platform;
    std::vector<const void *> sealed_blocks;
};

using StoreCall = int32_t (*)(controller_config_t *);
// Hands the tree to fn (trsm_initial_config or trsm_replace_config), poisons it once the
// call has returned, and reads the scratch id back; "" or the fault, naming a kept pointer
// where the tree read back holds the poison. section gets the contract's anchor.
std::string store_and_read_back(const Context &ctx, const char *name, StoreCall fn, HandedIn &tree,
                                std::string &section);
// Reads the scratch id back against the tree handed in; "" or the fault.
std::string read_back(const Context &ctx, const HandedIn &tree, const char *after, std::string &section);

// Removes whatever the scratch id holds; "" or what went wrong.
std::string remove_scratch(const Context &ctx);
// The run's scratch configuration: the kit's variant-0 tree written with
// trsm_initial_config on a free id and read back equal; "" or the fault.
std::string write_scratch(const Context &ctx, std::string &section);

#endif
