/*
 * Wraps the cases of a run in steps that probe, write and remove a scratch configuration, each run
 * as a Case through run_case like any other. steps_before goes first and steps_after last, with
 * the same RunSteps: its written flag tells the second whether there is something to remove.
 * Results become notes, failed reports or, from steps_before, a refusal text. steps_after also
 * reports load faults that the load cases did not.
 */
#include "run_steps.h"

#include "hygiene.h"
#include "scratch.h"

namespace {

// The steps as the runner sees them: Cases of their own, never listed among the cases.
// The probe PASSes on a free id, WARNs on the kit's own leftover, is UNRESOLVED on any
// other configuration (and FAILs only when the library crashes or hangs).
Outcome probe(const Context &ctx)
{
    std::string detail;
    switch (scratch_state(ctx, detail)) {
    case Scratch::FREE: return pass();
    // steps_before knows the kit's own leftover by this WARN alone, and --clean-scratch removes on
    // the strength of it, so no other state may return it.
    case Scratch::KITS: return warn(detail);
    case Scratch::OTHER:
    case Scratch::UNKNOWN: break;
    }
    return unresolved(detail);
}

Outcome write(const Context &ctx)
{
    std::string section, why = write_scratch(ctx, section);
    return why.empty() ? pass() : fail("writing the scratch configuration failed: " + why, section);
}

// Serves both the cleaning of a leftover before the cases and the removal afterwards.
Outcome remove(const Context &ctx)
{
    std::string why = remove_scratch(ctx);
    return why.empty() ? pass() : fail("removing what the kit wrote failed: " + why, "trsm_remove_config");
}

// A CaseReport refers to its Case by pointer, so these live at namespace scope, where they outlast
// the reports.
const Case PROBE{"run.scratch.probe", "the scratch id holds no configuration", Needs::TRSMCONF, probe};
const Case WRITE{"run.scratch.write",
                 "with --write: the kit's scratch configuration is written to the scratch id before the cases "
                 "(trsm_initial_config on a free id) and reads back equal",
                 Needs::TRSMCONF, write};
const Case REMOVE{"run.scratch.remove",
                  "with --write: what the kit wrote to the scratch id is removed after the cases "
                  "(trsm_remove_config), and the id reads back as absent",
                  Needs::TRSMCONF, remove};

// Has no function to call, so it must not be given to run_case; it only lends its id and contract
// to the reports steps_after builds.
const Case LOADS{"run.libraries.load",
                 "every process of the run that loads the libraries is left as it was by the loads, not only the "
                 "load cases' processes",
                 Needs::NOTHING, nullptr};  // judged from what the cases' processes told (steps_after)

const Case OPEN{"run.libraries.open",
                "the libraries load without a crash or a hang, in a process of their own as in each case's",
                Needs::NOTHING, [](const Context &) { return pass(); }};

std::string id_text(const Settings &s)
{
    return "controller " + std::to_string(s.scratch_id);
}

} // namespace

CaseReport open_libraries(const Settings &s, int timeout_seconds)
{
    return run_case(OPEN, s, timeout_seconds);
}

// A non-empty return is the reason for refusing to write. An empty one is not yet a go-ahead:
// steps.stop may be set.
std::string steps_before(const Settings &s, int timeout_seconds, RunSteps &steps)
{
    if (!s.write && !s.clean_scratch) {
        return {};
    }
    CaseReport probed = run_case(PROBE, s, timeout_seconds);
    if (probed.result == Result::FAIL) {
        // The library crashed or hung: nothing is written, and the run ends with that.
        steps.failed.push_back(std::move(probed));
        steps.stop = true;
        return {};
    }
    bool kits = probed.result == Result::WARN;
    // Cleaning precedes writing, so with both options the leftover is removed first and a new
    // configuration written in the same call.
    if (kits && s.clean_scratch) {
        CaseReport removed = run_case(REMOVE, s, timeout_seconds);
        if (removed.result != Result::PASS) {
            return "refusing to write to " + id_text(s) + ": " + removed.detail;
        }
        steps.notes.push_back(id_text(s) + ": the kit's own scratch configuration, left by an earlier run, removed");
    } else if (kits) {
        return "refusing to write to " + id_text(s) + ": " + probed.detail +
               " (the kit's own scratch configuration, its host name starting with \"" + KIT_TREE_MARK +
               "\", left by a run that did not end; --clean-scratch removes it)";
    } else if (probed.result != Result::PASS) {
        return "refusing to write to " + id_text(s) + ": " + probed.detail +
               (s.clean_scratch ? " (not the kit's: --clean-scratch removes only what the kit wrote)" : "");
    } else if (s.clean_scratch) {
        steps.notes.push_back(id_text(s) + ": no leftover of the kit's to clean");
    }
    // With --clean-scratch alone the work ends here.
    if (!s.write) {
        return {};
    }
    // Set before the write is tried: a write that fails or crashes midway may have left something
    // at the id, and steps_after removes only when this is set.
    steps.written = true;
    CaseReport written = run_case(WRITE, s, timeout_seconds);
    if (written.result == Result::PASS) {
        steps.notes.push_back(id_text(s) + ": the kit's scratch configuration written before the cases");
    } else {
        // A failed write is reported but does not refuse or stop the run.
        steps.failed.push_back(std::move(written));
    }
    return {};
}

void steps_after(const Settings &s, int timeout_seconds, const std::vector<CaseReport> &reports, RunSteps &steps)
{
    if (steps.written) {
        CaseReport removed = run_case(REMOVE, s, timeout_seconds);
        if (removed.result == Result::PASS) {
            steps.notes.push_back(id_text(s) + ": the kit's scratch configuration removed after the cases");
        } else {
            steps.failed.push_back(std::move(removed));
        }
    }
    // A load that changed a process other than its load case's, where that case saw nothing.
    for (hygiene::Library which : {hygiene::TRSMCONF, hygiene::ZEZODED}) {
        // The value also indexes LOAD_CASES, so that table must keep the enum's order.
        const LoadFault &f = load_fault_seen(which);
        const char *load_case = hygiene::LOAD_CASES[which];
        bool ran = false, failed = false;
        for (const CaseReport &r : reports) {
            // Made a std::string so that the text is compared, not two pointers.
            bool is_load_case = r.c->id == std::string(load_case);
            ran |= is_load_case;
            failed |= is_load_case && is_failure(r.result);
        }
        // A load case that failed has already reported the fault; one that passed or was not
        // selected has not, and the message says which of the two it was.
        if (!f.text.empty() && !failed) {
            steps.failed.push_back(
                CaseReport{&LOADS, Result::FAIL,
                           "in the process of " + f.where + ": " + f.text +
                               (ran ? " (and not in the process of " + std::string(load_case) +
                                          ": a load that changes the process only sometimes)"
                                    : " (" + std::string(load_case) + ", which judges the load, was not selected)"),
                           {}, 0, f.section, {}});
        }
    }
}
