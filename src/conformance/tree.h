// Configuration trees as the kit sees them: the walk that checks a tree handed out by a
// library, the trees the kit builds itself (complete and partly built), and a field by
// field description for comparing two trees.
#ifndef CONFORMANCE_TREE_H
#define CONFORMANCE_TREE_H

#include <cstddef>
#include <string>
#include <vector>

#include "config_records.h"

// One allocation of a tree: a record or a pointer array.
struct TreeBlock {
    const void *address;
    size_t size;          // what the tree needs of it
    std::string name;     // its place in the tree, e.g. "routing->tcis[1]"
};

// Walks the tree, checking what a reader relies on: each positive count has its array,
// each array entry is non-NULL and distinct, counts are 0 or more, enumerations within
// their ranges, host names NUL-terminated within their buffers, the routing record present.
// With heap_known (the tree was made while the allocation accounting recorded), every
// block must be a live heap block at least as large as the tree needs, which also bounds
// the reading of each pointer array. Returns "" or the first fault; blocks gets every
// block seen up to there.
std::string walk_tree(const controller_config_t *root, bool heap_known, std::vector<TreeBlock> &blocks);

// "" or the first host name of a walked tree that is, up to its NUL, neither modified UTF-8
// nor UTF-8 (texts.h), named by its field.
std::string tree_texts(const controller_config_t *root);

// The mark of every tree the kit writes: its controller host name starts with it, so that
// a later run knows a configuration left at the scratch id for the kit's own.
constexpr const char *KIT_TREE_MARK = "divizira-conformance-scratch";
bool is_kits_tree(const controller_config_t *root);

// A complete tree of the kit's own for controller id, every block from calloc as
// libdivizira builds it, marked; variant 1 differs from variant 0 in every data field.
controller_config_t *build_tree(int32_t controller_id, int variant);
// The same tree with each block a heap block of whole pages of its own, so that it can be
// sealed once handed in (sealed.h).
controller_config_t *build_tree_on_pages(int32_t controller_id, int variant);

// Overwrites every data field of a tree the kit built with poison bytes once a call that
// took it has returned. The pointers, the counts, the controller id and the enumerations
// stay (so the tree can still be walked and released), and each host name keeps a NUL at
// its end.
void poison_tree(controller_config_t *root);
// The poison, for the id arrays handed in.
constexpr unsigned char POISON = 0xa5;

// Where a tree read back holds the poison of a tree handed in and the tree written holds
// something else: "" or that place (the library kept a pointer into the caller's tree).
// Each argument is a describe_tree.
std::string poisoned_place(const std::string &written, const std::string &poisoned, const std::string &read_back);

// The partly built trees trsm_free_config must accept, by name.
struct PartialTree {
    const char *name;
    controller_config_t *(*build)();
};
const std::vector<PartialTree> &partial_trees();

// Every data field of the tree, one "place=value" a line, pointers left out.
std::string describe_tree(const controller_config_t *root);

// The first line where two descriptions differ, as "place: written X, read back Y" (or
// with the words given for the two sides).
std::string first_difference(const std::string &expected, const std::string &actual, const char *first = "written",
                             const char *second = "read back");

#endif
