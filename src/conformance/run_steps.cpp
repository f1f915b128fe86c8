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

Outcome remove(const Context &ctx)
{
    std::string why = remove_scratch(ctx);
    return why.empty() ? pass() : fail("removing what the kit wrote failed: " + why, "trsm_remove_config");
}

const Case PROBE{"run.scratch.probe", "the scratch id holds no configuration", Needs::TRSMCONF, probe};
const Case WRITE{"run.scratch.write",
                 "with --write: the kit's scratch configuration is written to the scratch id before the cases "
                 "(trsm_initial_config on a free id) and reads back equal",
                 Needs::TRSMCONF, write};
const Case REMOVE{"run.scratch.remove",
                  "with --write: what the kit wrote to the scratch id is removed after the cases "
                  "(trsm_remove_config), and the id reads back as absent",
                  Needs::TRSMCONF, remove};

const Case LOADED{"run.libraries.process",
                  "after the cases: the kit's own process holds the signal dispositions and timers it had once "
                  "the libraries were loaded (a thread they started changed none)",
                  Needs::NOTHING, nullptr};  // judged in the kit's own process (steps_after), never run

std::string id_text(const Context &ctx)
{
    return "controller " + std::to_string(ctx.settings.scratch_id);
}

} // namespace

std::string steps_before(const Context &ctx, int timeout_seconds, RunSteps &steps)
{
    const Settings &s = ctx.settings;
    if (!s.write && !s.clean_scratch) {
        return {};
    }
    CaseReport probed = run_case(PROBE, ctx, timeout_seconds);
    bool kits = probed.result == Result::WARN;
    if (kits && s.clean_scratch) {
        CaseReport removed = run_case(REMOVE, ctx, timeout_seconds);
        if (removed.result != Result::PASS) {
            return "refusing to write to " + id_text(ctx) + ": " + removed.detail;
        }
        steps.notes.push_back(id_text(ctx) + ": the kit's own scratch configuration, left by an earlier run, removed");
    } else if (kits) {
        return "refusing to write to " + id_text(ctx) + ": " + probed.detail +
               " (the kit's own scratch configuration, its host name starting with \"" + KIT_TREE_MARK +
               "\", left by a run that did not end; --clean-scratch removes it)";
    } else if (probed.result != Result::PASS) {
        return "refusing to write to " + id_text(ctx) + ": " + probed.detail +
               (s.clean_scratch ? " (not the kit's: --clean-scratch removes only what the kit wrote)" : "");
    } else if (s.clean_scratch) {
        steps.notes.push_back(id_text(ctx) + ": no leftover of the kit's to clean");
    }
    if (!s.write) {
        return {};
    }
    steps.written = true;
    CaseReport written = run_case(WRITE, ctx, timeout_seconds);
    if (written.result == Result::PASS) {
        steps.notes.push_back(id_text(ctx) + ": the kit's scratch configuration written before the cases");
    } else {
        steps.failed.push_back(std::move(written));
    }
    return {};
}

void steps_after(const Context &ctx, int timeout_seconds, RunSteps &steps)
{
    // In the kit's own process: timers do not pass to a child, and nothing here calls the
    // libraries.
    Outcome loaded = hygiene::since_loaded(ctx.settings);
    if (loaded.result != Result::PASS) {
        steps.failed.push_back(CaseReport{&LOADED, loaded.result, loaded.detail, {}, 0, loaded.section});
    }
    if (!steps.written) {
        return;
    }
    CaseReport removed = run_case(REMOVE, ctx, timeout_seconds);
    if (removed.result == Result::PASS) {
        steps.notes.push_back(id_text(ctx) + ": the kit's scratch configuration removed after the cases");
    } else {
        steps.failed.push_back(std::move(removed));
    }
}
