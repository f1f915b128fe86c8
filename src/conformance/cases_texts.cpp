// The texts of the trees handed out: each host name, up to its NUL, is modified UTF-8 or
// UTF-8 (texts.h). The status records of libzezoded.so hold no texts.
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "runner.h"
#include "texts.h"
#include "tree.h"

namespace {

// "" or the first text of the tree in neither encoding, named by its field.
std::string tree_texts(const controller_config_t *root)
{
    auto check = [](const char *text, size_t size, const std::string &name) {
        std::string fault = text_encoding_fault(text, strnlen(text, size));
        return fault.empty() ? fault : name + " is " + fault;
    };
    std::string fault = check(root->hostname, sizeof root->hostname, "root->hostname");
    for (int32_t i = 0; fault.empty() && i < root->nmembers; i++) {
        const member_config_t *m = root->members[i];
        fault = check(m->hostname, sizeof m->hostname, "root->members[" + std::to_string(i) + "]->hostname");
    }
    return fault;
}

Outcome get_config_texts(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (!reads_configurations(p)) {
        return unresolved(READ_CALLS_MISSING);
    }
    std::vector<int32_t> ids = configured_ids(p);
    if (ids.empty()) {
        return nothing_stored(ctx.settings, "text");
    }
    for (int32_t id : ids) {
        std::string which = "the tree of controller " + std::to_string(id);
        step(which);
        controller_config_t *root = nullptr;
        if (p.trsm_get_config(id, &root) != 0 || root == nullptr) {
            return unresolved("trsm_get_config(" + std::to_string(id) + ") answered no tree the second time");
        }
        std::vector<TreeBlock> blocks;
        if (!walk_tree(root, false, blocks).empty()) {
            return unresolved(which + " could not be walked (see trsmconf.get_config.tree-consistent)");
        }
        std::string fault = tree_texts(root);
        p.trsm_free_config(root);
        if (!fault.empty()) {
            return fail(which + ": " + fault, "texts");
        }
    }
    return pass("the host names of " + std::to_string(ids.size()) + " trees (" + id_list(ids) +
                ") are modified UTF-8 or UTF-8");
}

} // namespace

void add_text_cases(std::vector<Case> &cases)
{
    cases.push_back({"trsmconf.get_config.texts",
                     "every host name of a tree handed out is, up to its NUL, modified UTF-8 or UTF-8",
                     Needs::TRSMCONF, get_config_texts});
}
