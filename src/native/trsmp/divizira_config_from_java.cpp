// Java-to-record reader. Every value goes through a toolkit reader, which checks its
// range and logs a refusal; the first failure stops the whole build. Each level deletes
// an element's local references once the element is read, so a build holds a small,
// fixed number of references whatever the configuration's size.
#include "divizira_config_from_java.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_memory.h"
#include "divizira.h"
#include "java_names.h"
#include "jni_utils.h"
#include "messages.h"
#include "msg_utils.h"
#include "trace_texts.h"

namespace {

constexpr char MSG_LINK_MISMATCH[] = "divizira: link array size mismatch required = %d, specified = %d\n";
constexpr char MSG_ROOT_HOSTNAME_LENGTH[] = "divizira: ERROR determining hostname string length = %d\n";
constexpr char MSG_MEMBER_HOSTNAME_LENGTH[] = "divizira: ERROR determining hostname string length\n";
constexpr char MSG_HOSTNAME_TOO_LONG[] = "divizira: hostname too long, given = %d max = %d\n";
constexpr char MSG_ARRAY_CHANGED[] = "divizira: array [%s] changed while read\n";

constexpr char FIELD_CONTROLLER[] = "controller";
constexpr char FIELD_HOSTNAME[] = "hostname";
constexpr char FIELD_MEMBERS[] = "members";
constexpr char FIELD_ROUTING[] = "routing";
constexpr char FIELD_TCIS[] = "tcis";
constexpr char FIELD_STRIPE_GROUPS[] = "stripe_groups";
constexpr char FIELD_POLICY[] = "policy";
constexpr char FIELD_LINKS[] = "links";
constexpr char FIELD_PREFERRED_ROUTES[] = "preferred_routes";
constexpr char FIELD_EXPORTED_NCSLICES[] = "exported_ncslices";
constexpr char FIELD_IMPORTED_NCSLICES[] = "imported_ncslices";

constexpr char SIG_CONTROLLER[] = SIG_OBJECT(CLASS_RSM_CONTROLLER);
constexpr char SIG_ROUTING[] = SIG_OBJECT(CLASS_ROUTING_DATA);
constexpr char SIG_MEMBERS[] = SIG_ARRAY(CLASS_NET_MEMBER);
constexpr char SIG_TCIS[] = SIG_ARRAY(CLASS_TCI_DATA);
constexpr char SIG_STRIPE_GROUPS[] = SIG_ARRAY(CLASS_STRIPE_GROUP);
constexpr char SIG_POLICY[] = SIG_ARRAY(CLASS_ROUTING_POLICY);
constexpr char SIG_LINKS[] = SIG_ARRAY(CLASS_LINK_DATA);
constexpr char SIG_ROUTES[] = SIG_ARRAY(CLASS_ROUTE);
constexpr char SIG_NCSLICES[] = SIG_INT_ARRAY;

constexpr int TOPOLOGY_MIN = 0, TOPOLOGY_MAX = 2;
constexpr int ROUTING_METHOD_MIN = 0, ROUTING_METHOD_MAX = 1;

// The member trace lines, ten a member, leave the module buffer alone, so that it keeps
// the text a failing command will raise. A fixed line goes to the log as it stands; one
// with a number ("%d") is composed in a buffer of its own.
void member_trace(const char *text)
{
    log_message(text);
}

template <const char *Format>
void member_trace(int value)
{
    constexpr size_t percent = percent_index(Format);  // found at compile time
    char line[MSG_STRING_SIZE];
    compose_int_at(line, sizeof line, Format, percent, value);
    log_message(line);
}

// Allocates a level: the pointer array first (its address stored at once), then each
// record in index order, each stored as soon as it exists. A level of 0 records still
// gets a valid (one-entry) pointer array.
template <typename T>
int allocate_level(int count, T ***slot)
{
    *slot = static_cast<T **>(std::calloc(count > 0 ? count : 1, sizeof(T *)));
    if (*slot == nullptr) {
        log_text(MSG_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < count; i++) {
        (*slot)[i] = static_cast<T *>(std::calloc(1, sizeof(T)));
        if ((*slot)[i] == nullptr) {
            log_text(MSG_OUT_OF_MEMORY);
            return -1;
        }
    }
    return 0;
}

// The Java array of a level. Its length was read before from the same field, so null is
// only possible when another thread replaced it meanwhile.
int level_array(JNIEnv *env, jobject parent, const char *name, const char *sig, int count,
                LocalRef<jobjectArray> &array)
{
    if (get_object_array(env, parent, name, sig, array.out()) != 0) {
        return -1;
    }
    if (!array && count > 0) {
        log_into(msg_string, MSG_ARRAY_CHANGED, name);
        return -1;
    }
    return 0;
}

// The host name: its length in UTF-16 units (read first, so that the member trace can
// stand between the two steps), then the text, cut at its first '.'. A name whose
// longest form (three bytes a unit) fits the record's buffer with its NUL is copied
// straight into it, zeroed first so that the copy needs no length of its own; a longer
// one goes through a buffer large enough for any string of that length, so that it never
// writes past the record, and only a first label that fits the record is stored.
int hostname_length(JNIEnv *env, jobject obj, bool member)
{
    int n = get_string_length(env, obj, FIELD_HOSTNAME);
    if (n < 0) {
        if (member) {
            log_text(MSG_MEMBER_HOSTNAME_LENGTH);
        } else {
            log_into(msg_string, MSG_ROOT_HOSTNAME_LENGTH, n);
        }
    }
    return n;
}

int copy_hostname(JNIEnv *env, jobject obj, int units, char *dest, int size)
{
    size_t capacity = static_cast<size_t>(units) * 3 + 1;
    if (capacity <= static_cast<size_t>(size)) {
        std::memset(dest, 0, capacity);
        if (get_string_zero_filled(env, obj, FIELD_HOSTNAME, dest, 0, units) != 0) {
            return -1;
        }
        // The cut at the first '.', the rest of the name wiped: the record holds zeros
        // after its text, as if only the first label had been copied.
        char *dot = std::strchr(dest, '.');
        if (dot != nullptr) {
            std::memset(dot, 0, std::strlen(dot));
        }
        return 0;
    }
    CPtr<char> text;
    if (!text.allocate(capacity)) {
        log_text(MSG_OUT_OF_MEMORY);
        return -1;
    }
    if (get_string(env, obj, FIELD_HOSTNAME, text.get(), 0, units) != 0) {
        return -1;
    }
    trim_period(text.get());
    size_t label = std::strlen(text.get());
    if (label >= static_cast<size_t>(size)) {
        log_into(msg_string, MSG_HOSTNAME_TOO_LONG, static_cast<int>(label), size - 1);
        return -1;
    }
    std::memcpy(dest, text.get(), label + 1);
    return 0;
}

int read_tci(JNIEnv *env, jobject tci, tci_config_t *t)
{
    int topology = 0;
    if (get_uint32_t(env, tci, "port", &t->port) != 0 || get_uchar(env, tci, "local_tnode", &t->local_tnode) != 0 ||
        get_uint16_t(env, tci, "local_gnid", &t->local_gnid) != 0 ||
        get_boolean(env, tci, "route_map_striping", &t->route_map_striping) != 0 ||
        get_enum(env, tci, "topology_type", &topology, TOPOLOGY_MIN, TOPOLOGY_MAX) != 0) {
        return -1;
    }
    t->topology_type = topology;
    if (get_uchar_array(env, tci, "tnode_to_cnode", NTNODES, t->tnode_to_cnode) != 0 ||
        get_uchar_array(env, tci, "gnid_to_tnode", NTNODES, t->gnid_to_tnode) != 0 ||
        get_boolean_t_array(env, tci, "tnode_reachable", NTNODES, t->tnode_reachable) != 0) {
        return -1;
    }
    return get_link_data(env, tci, NLINKS, t->links);
}

int read_link(JNIEnv *env, jobject link, link_config_t *l)
{
    if (get_boolean(env, link, "present", &l->present) != 0) {
        return -1;
    }
    if (!l->present) {
        return 0;
    }
    if (get_uint16_t(env, link, "remote_gnid", &l->remote_gnid) != 0 ||
        get_uint32_t(env, link, "remote_port", &l->remote_port) != 0 ||
        get_uint32_t(env, link, "remote_link_num", &l->remote_link_num) != 0) {
        return -1;
    }
    return 0;
}

int read_stripe_group(JNIEnv *env, jobject group, stripe_group_config_t *g)
{
    if (get_uint32_t(env, group, "group_id", &g->group_id) != 0 || get_int(env, group, "ntcis", &g->ntcis) != 0 ||
        get_uint32_t_array(env, group, FIELD_TCIS, g->tcis, 0, NSTRIPE_TCIS) != 0) {
        return -1;
    }
    return 0;
}

int read_policy(JNIEnv *env, jobject policy, routing_policy_config_t *p)
{
    if (get_uchar(env, policy, "cnodeid", &p->cnodeid) != 0 ||
        get_boolean(env, policy, "tcis_balanced", &p->tcis_balanced) != 0 ||
        get_boolean(env, policy, "striping_important", &p->striping_important) != 0 ||
        get_boolean(env, policy, "forwarding_allowed", &p->forwarding_allowed) != 0) {
        return -1;
    }
    p->npreferred_routes = get_array_length(env, policy, FIELD_PREFERRED_ROUTES, SIG_ROUTES);
    if (p->npreferred_routes < 0) {
        return -1;
    }
    return get_preferred_routes(env, policy, p->npreferred_routes, &p->preferred_routes);
}

int read_route(JNIEnv *env, jobject route, preferred_route_config_t *r)
{
    int method = 0, type = 0;
    if (get_int(env, route, "striping_level", &r->striping_level) != 0 ||
        get_enum(env, route, "routing_method", &method, ROUTING_METHOD_MIN, ROUTING_METHOD_MAX) != 0) {
        return -1;
    }
    r->routing_method = method;
    if (get_int(env, route, "nswitches", &r->nswitches) != 0 ||
        get_uchar_array(env, route, "switches", NSWITCHES, r->switches) != 0 ||
        get_enum(env, route, "route_type", &type, ROUTE_BY_STRIPE_GROUP, ROUTE_BY_TCI) != 0) {
        return -1;
    }
    r->route_type = type;
    if (type == ROUTE_BY_TCI) {
        return get_uint32_t(env, route, "tci_id", &r->tci_id);
    }
    return get_uint32_t(env, route, "stripe_group_id", &r->stripe_group_id);
}

int read_member(JNIEnv *env, jobject member, int index, member_config_t *m)
{
    member_trace(TRACE_FINISH_EXCEPTION_CHECK);
    member_trace(TRACE_GET_CNODEID);
    if (get_uchar(env, member, "cnodeid", &m->cnodeid) != 0 ||
        get_uint64_t(env, member, "fmnodeid", &m->fmnodeid) != 0) {
        return -1;
    }
    int units = hostname_length(env, member, true);
    if (units < 0) {
        return -1;
    }
    member_trace(TRACE_GET_HOSTNAME);
    if (copy_hostname(env, member, units, m->hostname, MEMBER_HOSTNAME_SIZE) != 0) {
        return -1;
    }
    member_trace(TRACE_GET_EXPORTED);
    if (get_ncslice_array(env, member, FIELD_EXPORTED_NCSLICES, m->exported_ncslices) != 0) {
        return -1;
    }
    member_trace<TRACE_DO_EXCEPTION_CHECK>(index);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        return -1;
    }
    member_trace(TRACE_GET_IMPORTED);
    if (get_ncslice_array(env, member, FIELD_IMPORTED_NCSLICES, m->imported_ncslices) != 0) {
        return -1;
    }
    member_trace(TRACE_GET_COMM_NCSLICE);
    if (get_uchar(env, member, "comm_ncslice", &m->comm_ncslice) != 0) {
        return -1;
    }
    member_trace(TRACE_GET_COMM_OFFSET);
    if (get_uint64_t(env, member, "comm_offset", &m->comm_offset) != 0) {
        return -1;
    }
    member_trace(TRACE_GET_LOCAL_OFFSET);
    if (get_uint64_t(env, member, "local_offset", &m->local_offset) != 0) {
        return -1;
    }
    member_trace(TRACE_GOT_LOCAL_OFFSET);
    return 0;
}

// Per element of an array: fetch it, stop on a pending exception, read it with read(element,
// index), drop it.
template <typename Read>
int read_elements(JNIEnv *env, jobjectArray array, int count, Read read, bool trace_tci = false)
{
    for (int i = 0; i < count; i++) {
        LocalRef<jobject> element(env, env->GetObjectArrayElement(array, i));
        if (trace_tci) {
            std::printf(TRACE_TCI, reinterpret_cast<intptr_t>(element.get()), i);
        }
        if (env->ExceptionCheck()) {
            return -1;
        }
        if (read(element.get(), i) != 0) {
            return -1;
        }
    }
    return 0;
}

// The shared walk of the TCI, stripe group, policy and route levels: allocate, get the
// array, read its elements into the allocated records.
template <typename T>
int read_level(JNIEnv *env, jobject parent, const char *name, const char *sig, int count, T ***slot,
               int (*read)(JNIEnv *, jobject, T *), bool trace_tci = false)
{
    if (allocate_level(count, slot) != 0) {
        return -1;
    }
    LocalRef<jobjectArray> array(env);
    if (level_array(env, parent, name, sig, count, array) != 0) {
        return -1;
    }
    return read_elements(
        env, array.get(), count, [&](jobject element, int i) { return read(env, element, (*slot)[i]); },
        trace_tci);
}

} // namespace

int build_controller(JNIEnv *env, jobject configuration, controller_config_t *root)
{
    LocalRef<jobject> controller(env);
    if (get_object(env, configuration, FIELD_CONTROLLER, SIG_CONTROLLER, controller.out()) != 0) {
        return -1;
    }
    jobject c = controller.get();
    if (get_uint32_t(env, c, "config_protocol_version", &root->config_protocol_version) != 0 ||
        get_uint32_t(env, c, "controller_id", &root->controller_id) != 0 ||
        get_int64_t(env, c, "fmnode_id", &root->fmnodeid) != 0) {
        return -1;
    }
    int units = hostname_length(env, c, false);
    if (units < 0 || copy_hostname(env, c, units, root->hostname, CONTROLLER_HOSTNAME_SIZE) != 0) {
        return -1;
    }
    if (get_uint64_t(env, c, "version_stamp", &root->version_stamp) != 0 ||
        get_uchar(env, c, "cnodeid", &root->cnodeid) != 0) {
        return -1;
    }
    root->nmembers = get_array_length(env, c, FIELD_MEMBERS, SIG_MEMBERS);
    if (root->nmembers < 0) {
        return -1;
    }
    if (get_routing_info(env, c, &root->routing) != 0) {
        return -1;
    }
    return get_member_info(env, c, root->nmembers, &root->members);
}

int get_routing_info(JNIEnv *env, jobject controller, routing_config_t **slot)
{
    *slot = static_cast<routing_config_t *>(std::calloc(1, sizeof(routing_config_t)));
    if (*slot == nullptr) {
        log_text(MSG_OUT_OF_MEMORY);
        return -1;
    }
    routing_config_t *r = *slot;
    LocalRef<jobject> routing(env);
    if (get_object(env, controller, FIELD_ROUTING, SIG_ROUTING, routing.out()) != 0) {
        return -1;
    }
    if ((r->ntcis = get_array_length(env, routing.get(), FIELD_TCIS, SIG_TCIS)) < 0 ||
        (r->nstripe_groups = get_array_length(env, routing.get(), FIELD_STRIPE_GROUPS, SIG_STRIPE_GROUPS)) < 0 ||
        (r->npolicies = get_array_length(env, routing.get(), FIELD_POLICY, SIG_POLICY)) < 0) {
        return -1;
    }
    if (get_boolean(env, routing.get(), "other_routes_allowed", &r->other_routes_allowed) != 0) {
        return -1;
    }
    if (get_tci_data(env, routing.get(), r->ntcis, &r->tcis) != 0 ||
        get_stripe_group(env, routing.get(), r->nstripe_groups, &r->stripe_groups) != 0) {
        return -1;
    }
    return get_routing_policy(env, routing.get(), r->npolicies, &r->policy);
}

int get_tci_data(JNIEnv *env, jobject routing, int count, tci_config_t ***slot)
{
    return read_level(env, routing, FIELD_TCIS, SIG_TCIS, count, slot, read_tci, true);
}

int get_link_data(JNIEnv *env, jobject tci, int required, link_config_t *links)
{
    int length = get_array_length(env, tci, FIELD_LINKS, SIG_LINKS);
    if (length != required) {
        log_into(msg_string, MSG_LINK_MISMATCH, required, length);
        return -1;
    }
    LocalRef<jobjectArray> array(env);
    if (level_array(env, tci, FIELD_LINKS, SIG_LINKS, required, array) != 0) {
        return -1;
    }
    return read_elements(env, array.get(), required,
                         [&](jobject link, int i) { return read_link(env, link, &links[i]); });
}

int get_stripe_group(JNIEnv *env, jobject routing, int count, stripe_group_config_t ***slot)
{
    return read_level(env, routing, FIELD_STRIPE_GROUPS, SIG_STRIPE_GROUPS, count, slot, read_stripe_group);
}

int get_routing_policy(JNIEnv *env, jobject routing, int count, routing_policy_config_t ***slot)
{
    return read_level(env, routing, FIELD_POLICY, SIG_POLICY, count, slot, read_policy);
}

int get_preferred_routes(JNIEnv *env, jobject policy, int count, preferred_route_config_t ***slot)
{
    return read_level(env, policy, FIELD_PREFERRED_ROUTES, SIG_ROUTES, count, slot, read_route);
}

int get_member_info(JNIEnv *env, jobject controller, int count, member_config_t ***slot)
{
    if (allocate_level(count, slot) != 0) {
        return -1;
    }
    member_trace(TRACE_MEMBER_ARRAY);
    LocalRef<jobjectArray> array(env);
    if (level_array(env, controller, FIELD_MEMBERS, SIG_MEMBERS, count, array) != 0) {
        return -1;
    }
    member_trace<TRACE_MEMBER_ARRAY_COUNT>(count);
    // No exception check after the fetch, unlike read_elements: an index below the length
    // read before raises only when another thread put a shorter array in the field, and
    // then the element is null, which read_member's first reader refuses before any JNI
    // call; its own check stands after the exported slices.
    for (int i = 0; i < count; i++) {
        LocalRef<jobject> member(env, env->GetObjectArrayElement(array.get(), i));
        if (read_member(env, member.get(), i, (*slot)[i]) != 0) {
            return -1;
        }
    }
    member_trace(TRACE_MEMBERS_DONE);
    return 0;
}

int get_ncslice_array(JNIEnv *env, jobject member, const char *name, uint8_t *ncslices)
{
    int length = get_array_length(env, member, name, SIG_NCSLICES);
    if (length < 0) {
        return -1;
    }
    jint values[NNCSLICES] = {};
    int count = length < NNCSLICES ? length : NNCSLICES;
    if (get_int_array(env, member, name, values, 0, count) != 0) {
        return -1;
    }
    for (int i = 0; i < NNCSLICES; i++) {
        ncslices[i] = i < length ? static_cast<uint8_t>(values[i] & 0xff) : 0;
    }
    return 0;
}
