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
};

// The heading every format carries: the kit's version and the interface version it checks.
std::string version_line(const std::string &kit_version, int interface_version);

void write_report(std::ostream &out, const RunInfo &run, Format format);

#endif
