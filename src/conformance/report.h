// The report of a run in its four formats: text for a person, TAP for test harnesses,
// JUnit XML for CI servers, JSON for programs.
#ifndef CONFORMANCE_REPORT_H
#define CONFORMANCE_REPORT_H

#include <ostream>
#include <string>
#include <vector>

#include "runner.h"

enum class Format { TEXT, TAP, JUNIT, JSON };

struct RunInfo {
    std::string kit_version;
    int interface_version;
    std::string trsmconf;   // the library file used, or "" when not opened
    std::string zezoded;
    std::string door;
    std::vector<CaseReport> reports;
    std::vector<std::string> notes;   // what the run-level steps did
};

// The heading every format carries: the kit's version and the interface version it checks.
std::string version_line(const std::string &kit_version, int interface_version);

void write_report(std::ostream &out, const RunInfo &run, Format format);

// --list: the cases with their contracts, as text or JSON.
void write_list(std::ostream &out, const std::string &kit_version, int interface_version,
                const std::vector<const Case *> &cases, Format format);

// Seconds as every report writes them, to the millisecond.
std::string seconds_text(double s);

// Where a FAIL's contract is: "docs/platform.md#<section>", or "" without a section.
std::string section_link(const std::string &section);

#endif
