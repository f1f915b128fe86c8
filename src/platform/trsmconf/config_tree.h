// Whole-tree operations on controller configuration trees, shared by the configuration
// library stand-in and the test fakes of it.
#ifndef TRSMCONF_CONFIG_TREE_H
#define TRSMCONF_CONFIG_TREE_H

#include <memory>

#include "config_records.h"

// Releases the root and every record and pointer array below it with free. Accepts every
// state a stopped build leaves: null slots and entries, counts set (or -1) while their
// array is still null. A null root is ignored.
void free_config_tree(controller_config_t *root);

// Owns a tree, partial or whole, so that a failure or an exception thrown while it is
// held releases it with free_config_tree; release() hands it over.
struct TreeFree {
    void operator()(controller_config_t *root) const { free_config_tree(root); }
};
using TreeOwner = std::unique_ptr<controller_config_t, TreeFree>;

// Checks the invariants of a complete tree: counts of 0 or more, each pointer array
// holding that many non-null, distinct records (an empty level may have a null array), a
// routing record, terminated host names, enumerations in range. Returns nullptr when they hold, else a text naming the first
// broken one.
const char *check_config_tree(const controller_config_t *root);

#endif
