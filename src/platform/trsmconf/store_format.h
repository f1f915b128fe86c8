// The store's text format of one controller configuration: one line per record, fields
// as name=value in a fixed order, then the TCI id lists of install and enable.
// docs/store-format.md describes it in full.
#ifndef TRSMCONF_STORE_FORMAT_H
#define TRSMCONF_STORE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config_records.h"

constexpr const char *FORMAT_VERSION_LINE = "trsmconf-format 1";

// TCI ids last recorded by trsm_install_config and trsm_enable_config.
struct TciLists {
    std::vector<int32_t> installed;
    std::vector<int32_t> enabled;
};

// Appends the text of a tree that passed check_config_tree. May throw std::bad_alloc.
void format_config(const controller_config_t *root, const TciLists &lists, std::string &out);

// Why parse_config refused a text: the line (1 for the first; 0 when the tree as a whole
// breaks an invariant) and the reason.
struct ParseRefusal {
    size_t line = 0;
    std::string reason;
};

// Parses text into a tree allocated record by record with calloc (zero-size pointer
// arrays for empty levels). expected_id >= 0 requires that controller_id. Anything
// malformed, out of range, miscounted or truncated fails. 0 (*root set), or an errno
// value (EINVAL: malformed, *refusal set when given; ENOMEM) with *root untouched and
// nothing left allocated. May throw std::bad_alloc, also with nothing left allocated.
int parse_config(const std::string &text, int64_t expected_id, controller_config_t **root,
                 TciLists *lists, ParseRefusal *refusal = nullptr);

#endif
