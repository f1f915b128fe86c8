/*
 * Keeps one fault script shared by all threads and plays it whenever the calling function's name
 * equals the scripted one; it stays set after playing, so a later call of that function plays it
 * again until the reset.
 */
#include "fakes/fake_faults.h"

#include <cfenv>
#include <csignal>
#include <stdexcept>

#include <pthread.h>

namespace {
FaultScript script;
}

FaultScript &fake_fault()
{
    return script;
}

void fake_fault_reset()
{
    script = FaultScript{};
}

void fake_fault_play(const char *function)
{
    if (script.function != function) {
        return;
    }
    if (script.fault == CallFault::throws) {
        throw std::runtime_error(std::string(function) + " of the fake gives up");
    }
    if (script.fault == CallFault::blocks_signals) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
    }
    if (script.fault == CallFault::rounds_up) {
        fesetround(FE_UPWARD);
    }
}
