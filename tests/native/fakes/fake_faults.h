// Faults of a site's platform library that both fakes can play in any of their calls:
// a C++ exception thrown out of the call, or the calling thread's signals all blocked, or
// its rounding mode changed, before the call goes on as scripted.
#ifndef DIVIZIRA_FAKE_FAULTS_H
#define DIVIZIRA_FAKE_FAULTS_H

#include <string>

enum class CallFault { none, throws, blocks_signals, rounds_up };

// The fault and the platform function that plays it ("trsm_get_config", "get_route", ...);
// forgotten by fake_fault_reset().
struct FaultScript {
    std::string function;
    CallFault fault = CallFault::none;
};
FaultScript &fake_fault();
void fake_fault_reset();

// Called first by every function of both fakes with its own name.
void fake_fault_play(const char *function);

#endif
