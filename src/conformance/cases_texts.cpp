// The texts of the trees handed out: each host name, up to its NUL, is modified UTF-8 or
// UTF-8 (texts.h). The status records of libzezoded.so hold no texts.
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "runner.h"

namespace {

// Walks the configured ids twice: configured_ids() reads the trees once and reports a finding,
// then read_tree() reads each tree again. The section of a finding decides the outcome. A text
// fault fails this case, while a tree that is broken in its structure leaves it unresolved, since
// its texts cannot be reached reliably.
Outcome get_config_texts(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (!reads_configurations(p)) {
        return unresolved(READ_CALLS_MISSING);
    }
    Finding first;
    std::vector<int32_t> ids = configured_ids(p, &first);
    if (first.section == SECTION_TEXTS) {
        return fail(first.fault, SECTION_TEXTS);
    }
    // Must come after the test for SECTION_TEXTS, or a bad text would end as unresolved too.
    if (!first.fault.empty()) {
        return unresolved(first.fault + ": its texts cannot be read safely (see trsmconf.get_config.tree-consistent)");
    }
    if (ids.empty()) {
        return nothing_stored(ctx.settings, "text");
    }
    for (int32_t id : ids) {
        std::string which = "the tree of controller " + std::to_string(id);
        TreeRead r = read_tree(p, id, which);
        if (r.rc != 0 || !r.tree) {
            return unresolved("trsm_get_config(" + std::to_string(id) + ") answered no tree the second time");
        }
        if (r.finding.section == SECTION_TRSMCONF) {
            return unresolved(which + " could not be walked (see trsmconf.get_config.tree-consistent)");
        }
        // The structural faults have returned above, so what is left is reported as a fault of the
        // texts.
        if (!r.finding.fault.empty()) {
            return fail(r.finding.fault, SECTION_TEXTS);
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
