// Fabric status queries: read the statistics library, build the Java status objects,
// release every array the library handed over. An empty finding and a failure alike
// answer null; none of these methods raises an exception of its own. A positive count
// handed over without its array is refused with one line before anything is read.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "c_memory.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira.h"
#include "divizira_platform_calls.h"
#include "divizira_status_to_java.h"
#include "divizira_status_queries.h"
#include "msg_utils.h"
#include "trace_texts.h"
#include "zezoded.h"

namespace {

constexpr const char *MSG_NO_TCIS = "No RSM TCIs were found\n";
constexpr const char *MSG_TOO_MANY_LINKS = "divizira: cannot join %d more links to %d\n";
// Host names of at most 24 characters (and bytes) are taken; they reach the library cut at
// their first '.'.
constexpr int HOST_NAME_SIZE = 25;

// Where the "%d" of each of debug_link's field formats stands, found at compile time.
struct FieldPercents {
    size_t at[sizeof TRACE_LINK_FIELDS / sizeof TRACE_LINK_FIELDS[0]];
    constexpr FieldPercents() : at()
    {
        for (size_t i = 0; i < sizeof at / sizeof at[0]; i++) {
            at[i] = percent_index(TRACE_LINK_FIELDS[i]);
        }
    }
};
constexpr FieldPercents FIELD_PERCENTS;

// Field line i of debug_link, composed as compose would compose it (compose_int_at, at a
// fraction of the cost, which counts at ten lines a link). buffer is msg_string, whose
// address the caller takes once: each access of a thread_local from here is a call into
// the loader.
void log_field(char *buffer, size_t i, int32_t value)
{
    compose_int_at(buffer, MSG_STRING_SIZE, TRACE_LINK_FIELDS[i], FIELD_PERCENTS.at[i], value);
    log_message(buffer);
}

// Whether the array that call handed over with count can be read: a positive count
// without an array, or with more records than its heap block holds, is refused (logged),
// and nothing is read.
template <typename Record>
bool handed_over(const char *call, int count, const Record *array)
{
    if (count > 0 && array == nullptr) {
        log_into(msg_string, MSG_MALFORMED, call, FAULT_NO_ARRAY, count);
        return false;
    }
    if (count > 0 && !block_holds(array, count, sizeof(Record))) {
        log_into(msg_string, MSG_MALFORMED, call, FAULT_SHORT_BLOCK, count);
        return false;
    }
    return true;
}

// Copies the Java host name into host (HOST_NAME_SIZE bytes) cut at its first '.'; false
// when the copy refused it (logged and raised by the copy).
bool read_host_name(JNIEnv *env, jstring hostname, char *host)
{
    if (jstring_to_string(env, hostname, host, HOST_NAME_SIZE) == nullptr) {
        return false;
    }
    trim_period(host);
    return true;
}

// The TCI identity records into tcis and their count; 0, logged, when there are none or
// they cannot be read.
int fetch_tcis(CPtr<tci_portid_t> &tcis)
{
    int count = guarded_fetch_rsm_tci_portids(tcis.out());
    if (count < 1) {
        tcis.release();  // nothing was handed over
        log_message(MSG_NO_TCIS);
        return 0;
    }
    return handed_over("fetch_rsm_tci_portids", count, tcis.get()) ? count : 0;
}

} // namespace

void debug_link(const link_kstat_t *link)
{
    const int32_t fields[] = {link->controller_id,  link->local_tci_port,  link->local_link,  link->remote_cnodeid,
                              link->remote_tnodeid, link->remote_tci_port, link->remote_link, link->status};
    static_assert(sizeof fields / sizeof fields[0] == sizeof TRACE_LINK_FIELDS / sizeof TRACE_LINK_FIELDS[0],
                  "one line a field");
    char *buffer = msg_string;
    log_message(TRACE_LINK_BEGIN);
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) {
        log_field(buffer, i, fields[i]);
    }
    log_message(TRACE_LINK_END);
}

int copy_links(int *acc_count, link_kstat_t **acc, int count, link_kstat_t *received)
{
    if (count <= 0) {
        return 0;
    }
    CPtr<link_kstat_t> owned(received);
    if (*acc_count == 0) {
        *acc = owned.release();
        *acc_count = count;
        return 0;
    }
    if (count > INT_MAX - *acc_count || static_cast<size_t>(*acc_count) + static_cast<size_t>(count) >
                                            SIZE_MAX / sizeof(link_kstat_t)) {
        log_into(msg_string, MSG_TOO_MANY_LINKS, count, *acc_count);
        return -1;
    }
    size_t total = static_cast<size_t>(*acc_count) + static_cast<size_t>(count);
    void *grown = std::realloc(*acc, total * sizeof(link_kstat_t));
    if (grown == nullptr) {
        log_text(MSG_OUT_OF_MEMORY);
        return -1;
    }
    *acc = static_cast<link_kstat_t *>(grown);
    std::memcpy(*acc + *acc_count, owned.get(), static_cast<size_t>(count) * sizeof(link_kstat_t));
    *acc_count += count;
    return 0;
}

JNIEXPORT jobjectArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getTcis(JNIEnv *env, jclass)
{
    CPtr<tci_portid_t> tcis;
    int count = fetch_tcis(tcis);
    if (count == 0) {
        return nullptr;
    }
    return create_kstat_tcis(env, count, tcis.address());
}

JNIEXPORT jobjectArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(JNIEnv *env, jclass)
{
    CPtr<link_kstat_t> links;
    int count = guarded_get_all_route_links(links.out());
    if (count <= 0) {
        links.release();
        return nullptr;
    }
    if (!handed_over("get_all_route_links", count, links.get())) {
        return nullptr;
    }
    for (int i = 0; i < count; i++) {
        debug_link(&links[i]);
    }
    return create_kstat_links(env, count, links.address());
}

JNIEXPORT jobjectArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(JNIEnv *env, jclass,
                                                                                                  jint port,
                                                                                                  jint controller)
{
    CPtr<tci_portid_t> tcis;
    int ntcis = fetch_tcis(tcis);
    if (ntcis == 0) {
        return nullptr;
    }
    int acc_count = 0;
    CPtr<link_kstat_t> acc;
    for (int t = 0; t < ntcis; t++) {
        const tci_portid_t &tci = tcis[t];
        if (tci.controller_id != controller) {
            continue;
        }
        if (port == -1) {
            link_kstat_t *received = nullptr;
            int count = guarded_get_tci_links(tci.tci_key, controller, &received);
            if (!handed_over("get_tci_links", count, received)) {
                std::free(received);
                return nullptr;
            }
            if (copy_links(&acc_count, acc.in_out(), count, received) != 0) {
                return nullptr;
            }
        } else if (tci.portid == port) {
            // A later match of the same port id replaces what an earlier one gave.
            link_kstat_t *received = nullptr;
            acc_count = guarded_get_tci_links(tci.tci_key, controller, &received);
            acc.reset(acc_count > 0 ? received : nullptr);
            if (acc_count <= 0 || !handed_over("get_tci_links", acc_count, received)) {
                return nullptr;
            }
        }
    }
    if (acc_count < 1) {
        return nullptr;
    }
    return create_kstat_links(env, acc_count, acc.address());
}

JNIEXPORT jobject JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRoute(JNIEnv *env, jclass,
                                                                                         jstring hostname,
                                                                                         jint controller)
{
    char host[HOST_NAME_SIZE];
    if (!read_host_name(env, hostname, host)) {
        return nullptr;
    }
    // The record the library fills, with a record's room on each side: a library built
    // against another layout that writes a little before or past it writes there, not over
    // this frame.
    struct {
        route_kstat_t before;
        route_kstat_t route;
        route_kstat_t after;
    } slack{};
    if (guarded_get_route(controller, host, &slack.route) != 0 || slack.route.route_state == ROUTE_STATE_NONE) {
        return nullptr;
    }
    return create_route_kstat(env, &slack.route);
}

JNIEXPORT jobjectArray JNICALL Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRouteLinks(JNIEnv *env,
                                                                                                   jclass,
                                                                                                   jstring hostname,
                                                                                                   jint controller)
{
    char host[HOST_NAME_SIZE];
    if (!read_host_name(env, hostname, host)) {
        return nullptr;
    }
    CPtr<link_kstat_t> links;
    int count = guarded_get_route_links(controller, host, links.out());
    if (count <= 0) {
        links.release();
        return nullptr;
    }
    if (!handed_over("get_route_links", count, links.get())) {
        return nullptr;
    }
    return create_kstat_links(env, count, links.address());
}
