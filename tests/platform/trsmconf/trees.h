// Trees for the store tests, allocated with calloc record by record as a caller of the
// library does, and a field-by-field comparison.
#ifndef TRSMCONF_TEST_TREES_H
#define TRSMCONF_TEST_TREES_H

#include <cstdint>
#include <string>

#include "config_records.h"

// A tree owned by the test, released through the library's trsm_free_config.
struct TreePtr {
    controller_config_t *root = nullptr;
    TreePtr() = default;
    explicit TreePtr(controller_config_t *r) : root(r) {}
    ~TreePtr();
    TreePtr(const TreePtr &) = delete;
    TreePtr &operator=(const TreePtr &) = delete;
    controller_config_t *operator->() const { return root; }
    controller_config_t *get() const { return root; }
};

// Every level empty (zero-size pointer arrays), controller id as given.
controller_config_t *make_empty_tree(uint32_t controller_id);
// Several TCIs (links present and absent), stripe groups, policies with both route
// types and one without routes, members with awkward and longest host names, extreme
// values. variant changes values and the number of members, so trees of different
// variants differ.
controller_config_t *make_rich_tree(uint32_t controller_id, int variant = 0);

// "" when the trees are equal in every field of every record, else the first difference.
std::string diff_trees(const controller_config_t *a, const controller_config_t *b);

#endif
