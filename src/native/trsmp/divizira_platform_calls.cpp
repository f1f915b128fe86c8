// The boundary around every platform call (see the header). The mask is read before and
// after every call, two system calls: cheap beside what any platform call does; the
// floating-point control is two register reads each time.
#include "divizira_platform_calls.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <malloc.h>
#include <pthread.h>

#include "msg_utils.h"
#include "zezoded.h"

namespace {

constexpr const char *MSG_PLATFORM_THREW = "divizira: platform call %s threw an exception\n";
constexpr const char *MSG_PLATFORM_MASK = "divizira: platform call %s changed the signal mask\n";
constexpr const char *MSG_PLATFORM_FP = "divizira: platform call %s changed the floating-point control\n";

// The kernel fills only the bytes of its own signal set (8 of sigset_t's 128), and
// sigemptyset clears no more than those: the rest is cleared here, so that two masks
// compare as bytes.
bool read_mask(sigset_t *mask)
{
    std::memset(mask, 0, sizeof *mask);
    return pthread_sigmask(SIG_SETMASK, nullptr, mask) == 0;
}

// For the calls that hand nothing over through a pointer.
void nothing() {}

// A call that hands something over through *out: when it throws, *out is put back.
template <typename Record, typename Call>
auto handing_over(const char *name, decltype(std::declval<Call>()()) failure, Record **out, Call call)
{
    Record *given = *out;
    return guarded_call(name, failure, call, [&] { *out = given; });
}

} // namespace

PlatformCallGuard::PlatformCallGuard(const char *name) : name_(name)
{
    have_mask_ = read_mask(&before_);
    fp_before_ = read_fp_control();
}

void PlatformCallGuard::finish(bool threw)
{
    int err = errno;
    bool mask_changed = false;
    sigset_t after;
    if (have_mask_ && read_mask(&after) && std::memcmp(&after, &before_, sizeof after) != 0) {
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        mask_changed = true;
    }
    bool fp_changed = read_fp_control() != fp_before_;
    if (fp_changed) {
        write_fp_control(fp_before_);
    }
    // Composed apart: the module buffer may hold the failure text the caller raises next.
    MessageBuffer line;
    if (threw) {
        log_into(line, MSG_PLATFORM_THREW, name_);
    }
    if (mask_changed) {
        log_into(line, MSG_PLATFORM_MASK, name_);
    }
    if (fp_changed) {
        log_into(line, MSG_PLATFORM_FP, name_);
    }
    errno = threw ? EIO : err;
}

int32_t guarded_trsm_get_num_controllers()
{
    return guarded_call("trsm_get_num_controllers", 0, [] { return trsm_get_num_controllers(); }, nothing);
}

int32_t guarded_trsm_get_config(int32_t controller_id, controller_config_t **root)
{
    return handing_over("trsm_get_config", PLATFORM_CALL_FAILED, root,
                        [&] { return trsm_get_config(controller_id, root); });
}

int32_t guarded_trsm_free_config(controller_config_t *root)
{
    return guarded_call("trsm_free_config", PLATFORM_CALL_FAILED, [&] { return trsm_free_config(root); }, nothing);
}

int32_t guarded_trsm_initial_config(controller_config_t *root)
{
    return guarded_call(
        "trsm_initial_config", PLATFORM_CALL_FAILED, [&] { return trsm_initial_config(root); }, nothing);
}

int32_t guarded_trsm_replace_config(controller_config_t *root)
{
    return guarded_call(
        "trsm_replace_config", PLATFORM_CALL_FAILED, [&] { return trsm_replace_config(root); }, nothing);
}

int32_t guarded_trsm_install_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids)
{
    return guarded_call(
        "trsm_install_config", PLATFORM_CALL_FAILED,
        [&] { return trsm_install_config(controller_id, ntcis, tci_ids); }, nothing);
}

int32_t guarded_trsm_enable_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids)
{
    return guarded_call(
        "trsm_enable_config", PLATFORM_CALL_FAILED, [&] { return trsm_enable_config(controller_id, ntcis, tci_ids); },
        nothing);
}

int32_t guarded_trsm_remove_config(int32_t controller_id)
{
    return guarded_call(
        "trsm_remove_config", PLATFORM_CALL_FAILED, [&] { return trsm_remove_config(controller_id); }, nothing);
}

int32_t guarded_trsm_save_config(const char *file_name, controller_config_t *root)
{
    return guarded_call(
        "trsm_save_config", PLATFORM_CALL_FAILED, [&] { return trsm_save_config(file_name, root); }, nothing);
}

int guarded_fetch_rsm_tci_portids(tci_portid_t **tcis)
{
    return handing_over("fetch_rsm_tci_portids", 0, tcis, [&] { return fetch_rsm_tci_portids(tcis); });
}

int guarded_get_tci_links(int tci_key, int controller_id, link_kstat_t **links)
{
    return handing_over("get_tci_links", 0, links, [&] { return get_tci_links(tci_key, controller_id, links); });
}

int guarded_get_all_route_links(link_kstat_t **links)
{
    return handing_over("get_all_route_links", 0, links, [&] { return get_all_route_links(links); });
}

int guarded_get_route(int controller_id, const char *hostname, route_kstat_t *route)
{
    return guarded_call(
        "get_route", static_cast<int>(PLATFORM_CALL_FAILED), [&] { return get_route(controller_id, hostname, route); },
        nothing);
}

int guarded_get_route_links(int controller_id, const char *hostname, link_kstat_t **links)
{
    return handing_over("get_route_links", 0, links,
                        [&] { return get_route_links(controller_id, hostname, links); });
}

bool block_holds(const void *block, int count, size_t record_size)
{
    // Divided, not multiplied: no count and size can overflow.
    return static_cast<size_t>(count) <= malloc_usable_size(const_cast<void *>(block)) / record_size;
}
