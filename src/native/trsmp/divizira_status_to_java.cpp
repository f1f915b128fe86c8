// Status records to Java status objects.
#include "divizira_status_to_java.h"

#include "divizira.h"
#include "java_names.h"
#include "jni_utils.h"

namespace {

// Turns link, TCI and route records into Java objects by handing their fields to the constructors
// named in java_names.h. Flat lists go through status_array, one object per record. A route is
// built from the inside out: the link entries of a TCI, the TCI object that takes them, then the
// route object that takes the TCI array. A null at one stage ends the build around it, so no
// partly filled route is returned.
constexpr const char *MSG_NO_LINK = "divizira: Could not create Java LinkData_kstat\n";
// Follows MSG_NO_LINK in the log when an array build fails: create_kstat_link writes that line
// first, then status_array writes this one.
constexpr const char *MSG_NULL_LINK = "divizira: NULL LinkData_kstat\n";
constexpr const char *MSG_NO_TCI = "divizira: Could not create Java RsmTCIData_kstat\n";
constexpr const char *MSG_NULL_TCI = "divizira: NULL RsmTCIkData_kstat\n";
constexpr const char *MSG_NO_ROUTE_LINK = "divizira: Could not create Java RouteData_kstat_TCILink\n";
constexpr const char *MSG_NO_ROUTE_TCI = "divizira: Could not create Java RouteData_kstat_TCI\n";
constexpr const char *MSG_NULL_ROUTE_TCIS = "NULL jrouteTCIs was returned";
constexpr const char *MSG_NO_ROUTE = "divizira: Could not create Java RouteData_kstat\n";
// Our own: a route record whose counts do not fit its tables is refused, never read past them.
constexpr const char *MSG_BAD_NTCIS = "divizira: route record holds %d TCI entries, room for %d\n";
constexpr const char *MSG_BAD_NLINKS = "divizira: route TCI entry %d holds %d link entries, room for %d\n";

// An array of count elements made by make(i); the first element that fails ends the build
// with its message. An array that cannot be made gives null silently.
template <typename Make>
jobjectArray status_array(JNIEnv *env, int count, const char *class_name, const char *failure, Make make)
{
    // The new array is passed on unchecked, so the case of a null array rests with fill_array.
    return fill_array(env, create_object_array(env, count, class_name), count, [&](int i) {
        jobject element = make(i);
        if (element == nullptr) {
            log_text(failure);
        }
        return element;
    });
}

} // namespace

jobject create_kstat_link(JNIEnv *env, const link_kstat_t *link)
{
    // The arguments travel through an ellipsis to NewObjectV, so the compiler checks neither their
    // number nor their order against the descriptor. Eight values must match the eight I's of
    // CTOR_LINK_DATA_KSTAT.
    jobject obj = create_jobject(env, CLASS_LINK_DATA_KSTAT, CONSTRUCTOR, CTOR_LINK_DATA_KSTAT, link->controller_id,
                                 link->local_tci_port, link->local_link, link->remote_cnodeid, link->remote_tnodeid,
                                 link->remote_tci_port, link->remote_link, link->status);
    if (obj == nullptr) {
        log_text(MSG_NO_LINK);
    }
    return obj;
}

jobjectArray create_kstat_links(JNIEnv *env, int count, link_kstat_t *const *links)
{
    const link_kstat_t *records = *links;
    return status_array(env, count, CLASS_LINK_DATA_KSTAT, MSG_NULL_LINK,
                      [&](int i) { return create_kstat_link(env, &records[i]); });
}

// Both values are ints to the constructor, so exchanging them would still compile and run, with
// the two numbers swapped in Java.
jobject create_kstat_tci(JNIEnv *env, const tci_portid_t *tci)
{
    // Controller first, then port id: the reverse of the record's order.
    jobject obj = create_jobject(env, CLASS_RSM_TCI_DATA_KSTAT, CONSTRUCTOR, CTOR_RSM_TCI_DATA_KSTAT,
                                 tci->controller_id, tci->portid);
    if (obj == nullptr) {
        log_text(MSG_NO_TCI);
    }
    return obj;
}

jobjectArray create_kstat_tcis(JNIEnv *env, int count, tci_portid_t *const *tcis)
{
    const tci_portid_t *records = *tcis;
    return status_array(env, count, CLASS_RSM_TCI_DATA_KSTAT, MSG_NULL_TCI,
                      [&](int i) { return create_kstat_tci(env, &records[i]); });
}

jobjectArray create_route_kstat_TCILinks(JNIEnv *env, const route_kstat_t *route, int i)
{
    int nlinks = route->nlinks[i];
    // The count bounds j in the link_info tables, so it is checked before any of them is indexed.
    // A count equal to ROUTE_MAX_LINKS passes, as j then ends at ROUTE_MAX_LINKS - 1. The index i
    // is not checked here: the caller must keep it within the TCI tables.
    if (nlinks < 0 || nlinks > ROUTE_MAX_LINKS) {
        log_into(msg_string, MSG_BAD_NLINKS, i, nlinks, ROUTE_MAX_LINKS);
        return nullptr;
    }
    return status_array(env, nlinks, CLASS_ROUTE_DATA_KSTAT_TCI_LINK, MSG_NO_ROUTE_LINK, [&](int j) {
        return create_jobject(env, CLASS_ROUTE_DATA_KSTAT_TCI_LINK, CONSTRUCTOR, CTOR_ROUTE_DATA_KSTAT_TCI_LINK,
                              route->link_info_a[i][j], route->link_info_b[i][j], route->link_info_c[i][j]);
    });
}

jobjectArray create_route_kstat_TCIs(JNIEnv *env, const route_kstat_t *route)
{
    int ntcis = route->ntcis;
    // This check also keeps i in range for create_route_kstat_TCILinks, which relies on it.
    if (ntcis < 0 || ntcis > ROUTE_MAX_TCIS) {
        log_into(msg_string, MSG_BAD_NTCIS, ntcis, ROUTE_MAX_TCIS);
        return nullptr;
    }
    // The return type is spelled out because one return gives nullptr and the other a jobject,
    // from which no common type can be deduced.
    return status_array(env, ntcis, CLASS_ROUTE_DATA_KSTAT_TCI, MSG_NO_ROUTE_TCI, [&](int i) -> jobject {
        // The entry's link array is complete before its TCI object is built.
        LocalRef<jobjectArray> links(env, create_route_kstat_TCILinks(env, route, i));
        // One entry with a bad link count therefore fails the whole route, not just that entry.
        if (!links) {
            return nullptr;
        }
        // The nlinks value passed beside the array was range-checked while the array was built, so
        // it agrees with the array's length.
        return create_jobject(env, CLASS_ROUTE_DATA_KSTAT_TCI, CONSTRUCTOR, CTOR_ROUTE_DATA_KSTAT_TCI,
                              route->tci_info_a[i], route->tci_info_b[i], route->nlinks[i], links.get());
    });
}

jobject create_route_kstat(JNIEnv *env, const route_kstat_t *route)
{
    LocalRef<jobjectArray> tcis(env, create_route_kstat_TCIs(env, route));
    if (!tcis) {
        log_text(MSG_NULL_ROUTE_TCIS);
        return nullptr;
    }
    // ntcis sits third, between route_info_a and route_info_b, and the TCI array comes last, after
    // the five ints of the descriptor.
    jobject obj = create_jobject(env, CLASS_ROUTE_DATA_KSTAT, CONSTRUCTOR, CTOR_ROUTE_DATA_KSTAT, route->route_state,
                                 route->route_info_a, route->ntcis, route->route_info_b, route->route_info_c,
                                 tcis.get());
    if (obj == nullptr) {
        log_text(MSG_NO_ROUTE);
    }
    return obj;
}
