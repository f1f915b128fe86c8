// The run-level steps around the cases: first the libraries opened once, to learn their
// files. With --write the kit's scratch configuration is written before the first case, so
// that the tree cases check a real tree, and removed after the last; with --clean-scratch a
// leftover of the kit's own at the scratch id is removed first. Each step runs in a child of
// its own, as the cases do.
#ifndef CONFORMANCE_RUN_STEPS_H
#define CONFORMANCE_RUN_STEPS_H

#include <string>
#include <vector>

#include "runner.h"

struct RunSteps {
    bool written = false;             // the scratch configuration was asked for
    std::vector<CaseReport> failed;   // the steps that failed, reported with the cases
    std::vector<std::string> notes;   // what the steps did, for the report
    bool stop = false;                // a step failed so that the cases cannot run
};

// First of all: the libraries loaded in a process of their own, as each case's process loads
// them; the report's loaded names the files the linker took, or the one it could not open.
CaseReport open_libraries(const Settings &settings, int timeout_seconds);
// Before the first case. "" to go on; else the refusal, and the run ends with status 2.
std::string steps_before(const Settings &settings, int timeout_seconds, RunSteps &steps);
// After the last case, whose reports are given: also what the loads did in the processes of
// the run, as they told.
void steps_after(const Settings &settings, int timeout_seconds, const std::vector<CaseReport> &reports,
                 RunSteps &steps);

#endif
