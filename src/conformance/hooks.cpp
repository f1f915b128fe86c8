// A case with its setup and cleanup hooks: each hook is a case of its own to run_case, so
// it gets a child process and a time limit, and the cleanup runs even when the case's child
// crashed or was killed at its time limit.
#include "runner.h"

namespace {

CaseReport run_hook(const Case &c, Outcome (*hook)(const Context &), const Settings &settings, int timeout_seconds)
{
    Case as_case{c.id, c.contract, c.needs, hook};
    CaseReport r = run_case(as_case, settings, timeout_seconds);
    r.c = &c;
    return r;
}

} // namespace

CaseReport run_with_hooks(const Case &c, const Settings &settings, int timeout_seconds)
{
    CaseReport r{&c, Result::PASS, {}, {}, 0, {}, {}};
    if (c.setup != nullptr) {
        r = run_hook(c, c.setup, settings, timeout_seconds);
        if (r.result != Result::PASS) {
            r.detail = "setup: " + r.detail;
            return r;
        }
    }
    double setup_seconds = r.seconds;
    std::string setup_output = r.output;
    r = run_case(c, settings, timeout_seconds);
    r.seconds += setup_seconds;
    r.output = setup_output + r.output;
    if (c.cleanup == nullptr) {
        return r;
    }
    CaseReport done = run_hook(c, c.cleanup, settings, timeout_seconds);
    r.seconds += done.seconds;
    r.output += done.output;
    if (done.result == Result::PASS && is_failure(r.result)) {
        r.detail += "; the cleanup ran after it";
    } else if (done.result != Result::PASS) {
        if (!is_failure(r.result)) {
            r.result = done.result == Result::UNRESOLVED ? Result::UNRESOLVED : Result::FAIL;
            r.section = done.section;
        }
        r.detail += (r.detail.empty() ? "" : "; ") + std::string("cleanup: ") + done.detail;
    }
    return r;
}
