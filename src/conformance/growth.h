// The growth of open descriptors and threads over repeated calls: each probe is made once
// to warm up, then twice HALF times, counted after each half; then all of it again with
// each call in a new thread that ends after it. A lasting descriptor, thread or cache is
// made once; one that still grows in the second half is one per call (or calling thread).
#ifndef CONFORMANCE_GROWTH_H
#define CONFORMANCE_GROWTH_H

#include <functional>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"

struct Probe {
    std::string name;
    // One call (or one round of calls), whatever it handed over checked as the single-call
    // cases check it, and released: nothing or what was wrong with it, so that a fault of a
    // later call is seen too.
    std::function<Finding()> call;
    std::string section;  // of a fault the call's check finds without one
};

// PASS when no probe grew; FAIL naming the probe that grew, or the fault of one of its
// calls; UNRESOLVED without probes; UNSUPPORTED where nothing can be counted.
Outcome no_growth(const std::vector<Probe> &probes);

#endif
