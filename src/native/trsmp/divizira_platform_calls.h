// The boundary around every call into the platform libraries. guarded_<name> takes the
// arguments of <name> and answers what it answers, with two faults of a site's library
// kept out of the JVM:
// - a C++ exception thrown from the call ends there: it is logged, and the call answers
//   its failure value (PLATFORM_CALL_FAILED, or a count of 0 for the counting calls) with
//   errno EIO, and hands nothing over (the out-pointers are as they were before the call);
//   thread cancellation's forced unwind passes on;
// - a signal mask that the call left changed in the calling thread is restored, and logged;
//   so is the thread's floating-point control (rounding, flush-to-zero, traps).
#ifndef DIVIZIRA_PLATFORM_CALLS_H
#define DIVIZIRA_PLATFORM_CALLS_H

#include <csignal>
#include <cstdint>

#include <cxxabi.h>

#include "fp_control.h"
#include "kstat_records.h"
#include "trsmconf.h"

// What a call that threw answers, where its result is a status; counts answer 0.
constexpr int32_t PLATFORM_CALL_FAILED = -2;

// The calling thread's signal mask and floating-point control around one platform call.
class PlatformCallGuard {
public:
    // Reads them.
    explicit PlatformCallGuard(const char *name);
    // After the call: what changed is restored; then the lines of what went wrong, the
    // exception first. errno ends as the call left it, or EIO when it threw.
    void finish(bool threw);

private:
    const char *name_;
    sigset_t before_;
    bool have_mask_;
    FpControl fp_before_;
};

// call() behind the boundary; undo() puts back what the call may have handed over when it
// threw. Open here for the bench, which times the boundary alone.
template <typename Result, typename Call, typename Undo>
Result guarded_call(const char *name, Result failure, Call call, Undo undo)
{
    PlatformCallGuard guard(name);
    Result result = failure;
    bool threw = false;
    try {
        result = call();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        threw = true;
        undo();
    }
    guard.finish(threw);
    return threw ? failure : result;
}

int32_t guarded_trsm_get_num_controllers();
int32_t guarded_trsm_get_config(int32_t controller_id, controller_config_t **root);
int32_t guarded_trsm_free_config(controller_config_t *root);
int32_t guarded_trsm_initial_config(controller_config_t *root);
int32_t guarded_trsm_replace_config(controller_config_t *root);
int32_t guarded_trsm_install_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids);
int32_t guarded_trsm_enable_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids);
int32_t guarded_trsm_remove_config(int32_t controller_id);
int32_t guarded_trsm_save_config(const char *file_name, controller_config_t *root);

int guarded_fetch_rsm_tci_portids(tci_portid_t **tcis);
int guarded_get_tci_links(int tci_key, int controller_id, link_kstat_t **links);
int guarded_get_all_route_links(link_kstat_t **links);
int guarded_get_route(int controller_id, const char *hostname, route_kstat_t *route);
int guarded_get_route_links(int controller_id, const char *hostname, link_kstat_t **links);

// Whether the heap block at block holds count records of record_size bytes, as
// malloc_usable_size tells it (the allocator's slack included). count > 0.
bool block_holds(const void *block, int count, size_t record_size);

#endif
