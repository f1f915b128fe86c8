// The floor of the bench: what the design makes any implementation of the three heavy calls
// pay. For the same trees it makes the JNI calls the library makes, every class, field and
// constructor looked up by name at each use, and for every line the call logs: time(),
// localtime_r() and one write(2) of the same number of bytes to standard error. Nothing is
// checked, composed or kept; the values read go nowhere. Written in plain C style; it is
// C++ only so that it takes the Java names and the trace texts from the library's headers.
//
// Each floor comes twice: alone (write, read, links) and through the platform stand-ins
// (writeThroughStore, readThroughStore, linksThroughStandIn), which call the store or the
// statistics library as the library's method does, in the same order. The difference of the
// two is the stand-ins' share of the call, taken where the library takes it. The records the
// floor alone builds Java objects from are fetched once, untimed, by prepareRead and
// prepareLinks.
#include <jni.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

#include "java_names.h"
#include "kstat_records.h"
#include "trace_texts.h"
#include "trsmconf.h"
#include "zezoded.h"

namespace {

constexpr size_t LINE_SIZE = 512;
constexpr size_t STAMP_AND_SEPARATOR = 26;

// Filler of the floor's lines: a line of n bytes is the last n of these, so that it ends
// with the newline and a kept log stays one line a write.
char filler[LINE_SIZE];

void floor_line(size_t message_bytes)
{
    size_t n = STAMP_AND_SEPARATOR + message_bytes;
    if (n > LINE_SIZE - 1) {
        n = LINE_SIZE - 1;
    }
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (write(STDERR_FILENO, filler + LINE_SIZE - 1 - n, n) < 0) {
        return;
    }
}

template <size_t N>
void floor_text(const char (&)[N])
{
    floor_line(N - 1);
}

size_t decimal_digits(long long value)
{
    unsigned long long m = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    size_t n = value < 0 ? 2 : 1;
    while (m >= 10) {
        m /= 10;
        n++;
    }
    return n;
}

// A line of a format with one "%d" or "%lld" (conversion_bytes long) and its value.
void floor_number(const char *format, size_t conversion_bytes, long long value)
{
    floor_line(std::strlen(format) - conversion_bytes + decimal_digits(value));
}

// ---- reading Java: the library's field readers, without their checks ----

jfieldID field(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    jclass cls = env->GetObjectClass(obj);
    jfieldID fid = env->GetFieldID(cls, name, sig);
    env->DeleteLocalRef(cls);
    return fid;
}

jint get_int(JNIEnv *env, jobject obj, const char *name)
{
    return env->GetIntField(obj, field(env, obj, name, "I"));
}

jboolean get_boolean(JNIEnv *env, jobject obj, const char *name)
{
    return env->GetBooleanField(obj, field(env, obj, name, "Z"));
}

// Reads the int fields in turn, then the boolean ones, as the library's readers do.
void get_ints(JNIEnv *env, jobject obj, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        get_int(env, obj, name);
    }
}

void get_booleans(JNIEnv *env, jobject obj, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        get_boolean(env, obj, name);
    }
}

jlong get_long(JNIEnv *env, jobject obj, const char *name)
{
    return env->GetLongField(obj, field(env, obj, name, "J"));
}

// The 64-bit reader logs every value it reads.
void get_uint64(JNIEnv *env, jobject obj, const char *name)
{
    floor_number(TRACE_UINT64, 4, get_long(env, obj, name));
}

jobject get_object(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    return env->GetObjectField(obj, field(env, obj, name, sig));
}

jsize array_length(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    jobject array = get_object(env, obj, name, sig);
    jsize n = array != nullptr ? env->GetArrayLength(static_cast<jarray>(array)) : 0;
    env->DeleteLocalRef(array);
    return n;
}

// A stretch of a primitive array field, fetched and bounded as the library's array readers do.
template <typename T, typename Array>
void region(JNIEnv *env, jobject obj, const char *name, const char *sig, jsize count,
            void (JNIEnv::*get)(Array, jsize, jsize, T *))
{
    T values[64];
    jobject array = get_object(env, obj, name, sig);
    env->GetArrayLength(static_cast<jarray>(array));
    (env->*get)(static_cast<Array>(array), 0, count, values);
    env->ExceptionCheck();
    env->DeleteLocalRef(array);
}

void int_region(JNIEnv *env, jobject obj, const char *name, jsize count)
{
    region(env, obj, name, "[I", count, &JNIEnv::GetIntArrayRegion);
}

void boolean_region(JNIEnv *env, jobject obj, const char *name, jsize count)
{
    region(env, obj, name, "[Z", count, &JNIEnv::GetBooleanArrayRegion);
}

// The host name: its length first, then the text as modified UTF-8, cut at its first '.'.
void hostname(JNIEnv *env, jobject obj)
{
    jobject text = get_object(env, obj, "hostname", SIG_STRING);
    env->GetStringLength(static_cast<jstring>(text));
    env->DeleteLocalRef(text);
}

void hostname_text(JNIEnv *env, jobject obj)
{
    char buffer[3 * 256 + 1];
    jobject text = get_object(env, obj, "hostname", SIG_STRING);
    auto s = static_cast<jstring>(text);
    jsize n = env->GetStringLength(s);
    jsize bytes = env->GetStringUTFLength(s);
    if (bytes < static_cast<jsize>(sizeof buffer)) {
        env->GetStringUTFRegion(s, 0, n, buffer);
        buffer[bytes] = '\0';
        char *dot = std::strchr(buffer, '.');
        if (dot != nullptr) {
            *dot = '\0';
        }
    }
    env->DeleteLocalRef(text);
}

void ncslices(JNIEnv *env, jobject member, const char *name)
{
    jsize n = array_length(env, member, name, "[I");
    int_region(env, member, name, n < NNCSLICES ? n : NNCSLICES);
}

// Calls each(element, index) for every element of the object array field, as the levels
// of the library's reader do.
template <typename Each>
void level(JNIEnv *env, jobject parent, const char *name, const char *sig, jsize count, Each each)
{
    jobject array = get_object(env, parent, name, sig);
    for (jsize i = 0; i < count; i++) {
        jobject element = env->GetObjectArrayElement(static_cast<jobjectArray>(array), i);
        each(element, i);
        env->DeleteLocalRef(element);
    }
    env->DeleteLocalRef(array);
}

void read_tci(JNIEnv *env, jobject tci, jsize index)
{
    std::printf(TRACE_TCI, reinterpret_cast<intptr_t>(tci), static_cast<int>(index));
    env->ExceptionCheck();
    get_ints(env, tci, {"port", "local_tnode", "local_gnid"});
    get_boolean(env, tci, "route_map_striping");
    get_int(env, tci, "topology_type");
    int_region(env, tci, "tnode_to_cnode", NTNODES);
    int_region(env, tci, "gnid_to_tnode", NTNODES);
    boolean_region(env, tci, "tnode_reachable", NTNODES);
    jsize nlinks = array_length(env, tci, "links", SIG_ARRAY(CLASS_LINK_DATA));
    level(env, tci, "links", SIG_ARRAY(CLASS_LINK_DATA), nlinks, [&](jobject link, jsize) {
        env->ExceptionCheck();
        if (get_boolean(env, link, "present")) {
            get_ints(env, link, {"remote_gnid", "remote_port", "remote_link_num"});
        }
    });
}

void read_route(JNIEnv *env, jobject route, jsize)
{
    env->ExceptionCheck();
    get_ints(env, route, {"striping_level", "routing_method", "nswitches"});
    int_region(env, route, "switches", NSWITCHES);
    if (get_int(env, route, "route_type") == ROUTE_BY_TCI) {
        get_int(env, route, "tci_id");
    } else {
        get_int(env, route, "stripe_group_id");
    }
}

void read_policy(JNIEnv *env, jobject policy, jsize)
{
    env->ExceptionCheck();
    get_int(env, policy, "cnodeid");
    get_booleans(env, policy, {"tcis_balanced", "striping_important", "forwarding_allowed"});
    jsize n = array_length(env, policy, "preferred_routes", SIG_ARRAY(CLASS_ROUTE));
    level(env, policy, "preferred_routes", SIG_ARRAY(CLASS_ROUTE), n,
          [&](jobject route, jsize i) { read_route(env, route, i); });
}

void read_member(JNIEnv *env, jobject member, jsize index)
{
    floor_text(TRACE_FINISH_EXCEPTION_CHECK);
    floor_text(TRACE_GET_CNODEID);
    get_int(env, member, "cnodeid");
    get_uint64(env, member, "fmnodeid");
    hostname(env, member);
    floor_text(TRACE_GET_HOSTNAME);
    hostname_text(env, member);
    floor_text(TRACE_GET_EXPORTED);
    ncslices(env, member, "exported_ncslices");
    floor_number(TRACE_DO_EXCEPTION_CHECK, 2, index);
    env->ExceptionCheck();
    floor_text(TRACE_GET_IMPORTED);
    ncslices(env, member, "imported_ncslices");
    floor_text(TRACE_GET_COMM_NCSLICE);
    get_int(env, member, "comm_ncslice");
    floor_text(TRACE_GET_COMM_OFFSET);
    get_uint64(env, member, "comm_offset");
    floor_text(TRACE_GET_LOCAL_OFFSET);
    get_uint64(env, member, "local_offset");
    floor_text(TRACE_GOT_LOCAL_OFFSET);
}

// ---- building Java: the library's constructors, without their checks ----

jobject new_object(JNIEnv *env, const char *class_name, const char *sig, ...)
{
    jclass cls = env->FindClass(class_name);
    jmethodID ctor = env->GetMethodID(cls, CONSTRUCTOR, sig);
    va_list ap;
    va_start(ap, sig);
    jobject obj = env->NewObjectV(cls, ctor, ap);
    va_end(ap);
    env->DeleteLocalRef(cls);
    return obj;
}

// As the library's builder: the element class's constructor is looked up, not used.
jobjectArray new_array(JNIEnv *env, const char *class_name, const char *sig, jsize length)
{
    jclass cls = env->FindClass(class_name);
    env->GetMethodID(cls, CONSTRUCTOR, sig);
    jobjectArray array = env->NewObjectArray(length, cls, nullptr);
    env->DeleteLocalRef(cls);
    return array;
}

jintArray new_ints(JNIEnv *env, const jint *values, jsize n)
{
    jintArray array = env->NewIntArray(n);
    if (n > 0) {
        env->SetIntArrayRegion(array, 0, n, values);
    }
    return array;
}

jintArray new_bytes(JNIEnv *env, const uint8_t *bytes, jsize n)
{
    jint values[64];
    for (jsize i = 0; i < n; i++) {
        values[i] = bytes[i];
    }
    return new_ints(env, values, n);
}

void store(JNIEnv *env, jobjectArray array, jsize i, jobject element)
{
    env->SetObjectArrayElement(array, i, element);
    env->DeleteLocalRef(element);
}

jobjectArray pairs(JNIEnv *env, const tci_config_t *tci, const uint8_t *table)
{
    int indices[NTNODES];
    int count = 0;
    for (int i = 0; i < NTNODES; i++) {
        if (tci->tnode_reachable[i] == 1) {
            indices[count++] = i;
        }
    }
    jobjectArray array = new_array(env, CLASS_VALUE_PAIR_INT_INT, CTOR_VALUE_PAIR_INT_INT, count);
    for (int k = 0; k < count; k++) {
        store(env, array, k,
              new_object(env, CLASS_VALUE_PAIR_INT_INT, CTOR_VALUE_PAIR_INT_INT, indices[k],
                         static_cast<jint>(table[indices[k]])));
    }
    return array;
}

jobject build_tci(JNIEnv *env, const tci_config_t *t, const char *sig)
{
    jobjectArray reachable = pairs(env, t, t->tnode_to_cnode);
    jobjectArray gnids = pairs(env, t, t->gnid_to_tnode);
    jint list[NTNODES];
    jsize nlist = 0;
    for (int i = 0; i < NTNODES; i++) {
        if (t->tnode_reachable[i] == 1) {
            list[nlist++] = i;
        }
    }
    jintArray reachable_list = new_ints(env, list, nlist);
    jobjectArray links = new_array(env, CLASS_LINK_DATA, CTOR_LINK_DATA, NLINKS);
    for (int i = 0; i < NLINKS; i++) {
        const link_config_t &l = t->links[i];
        store(env, links, i,
              new_object(env, CLASS_LINK_DATA, CTOR_LINK_DATA, static_cast<jboolean>(l.present != 0),
                         static_cast<jint>(l.remote_gnid), static_cast<jint>(l.remote_port),
                         static_cast<jint>(l.remote_link_num)));
    }
    jobject obj = new_object(env, CLASS_TCI_DATA, sig, static_cast<jint>(t->port), static_cast<jint>(t->local_tnode),
                             static_cast<jint>(t->local_gnid), static_cast<jboolean>(t->route_map_striping != 0),
                             static_cast<jint>(t->topology_type), reachable, gnids, reachable_list, links);
    env->DeleteLocalRef(reachable);
    env->DeleteLocalRef(gnids);
    env->DeleteLocalRef(reachable_list);
    env->DeleteLocalRef(links);
    return obj;
}

jobject build_route(JNIEnv *env, const preferred_route_config_t *r)
{
    jintArray switches = new_bytes(env, r->switches, NSWITCHES);
    bool by_tci = r->route_type == ROUTE_BY_TCI;
    jint id = static_cast<jint>(r->tci_id);
    jobject obj = new_object(env, CLASS_ROUTE, CTOR_ROUTE, static_cast<jint>(r->striping_level),
                             static_cast<jint>(r->routing_method), static_cast<jint>(r->nswitches), switches,
                             static_cast<jint>(r->route_type), by_tci ? 0 : id, by_tci ? id : 0);
    env->DeleteLocalRef(switches);
    return obj;
}

jobject build_policy(JNIEnv *env, const routing_policy_config_t *p)
{
    jobjectArray routes = new_array(env, CLASS_ROUTE, CTOR_ROUTE, p->npreferred_routes);
    for (int i = 0; i < p->npreferred_routes; i++) {
        store(env, routes, i, build_route(env, p->preferred_routes[i]));
    }
    jobject obj = new_object(env, CLASS_ROUTING_POLICY, CTOR_ROUTING_POLICY, static_cast<jint>(p->cnodeid),
                             static_cast<jboolean>(p->tcis_balanced != 0),
                             static_cast<jboolean>(p->striping_important != 0),
                             static_cast<jboolean>(p->forwarding_allowed != 0), routes);
    env->DeleteLocalRef(routes);
    return obj;
}

jobject build_routing(JNIEnv *env, const routing_config_t *r)
{
    char sig[LINE_SIZE];
    std::snprintf(sig, sizeof sig, CTOR_TCI_DATA_FORMAT, CLASS_VALUE_PAIR_INT_INT, CLASS_VALUE_PAIR_INT_INT,
                  CLASS_LINK_DATA);
    jobjectArray tcis = new_array(env, CLASS_TCI_DATA, sig, r->ntcis);
    for (int i = 0; i < r->ntcis; i++) {
        store(env, tcis, i, build_tci(env, r->tcis[i], sig));
    }
    jobjectArray groups = new_array(env, CLASS_STRIPE_GROUP, CTOR_STRIPE_GROUP, r->nstripe_groups);
    for (int i = 0; i < r->nstripe_groups; i++) {
        const stripe_group_config_t *g = r->stripe_groups[i];
        jint ids[NSTRIPE_TCIS];
        for (int k = 0; k < NSTRIPE_TCIS; k++) {
            ids[k] = static_cast<jint>(g->tcis[k]);
        }
        jintArray list = new_ints(env, ids, NSTRIPE_TCIS);
        store(env, groups, i,
              new_object(env, CLASS_STRIPE_GROUP, CTOR_STRIPE_GROUP, static_cast<jint>(g->group_id),
                         static_cast<jint>(g->ntcis), list));
        env->DeleteLocalRef(list);
    }
    jobjectArray policies = new_array(env, CLASS_ROUTING_POLICY, CTOR_ROUTING_POLICY, r->npolicies);
    for (int i = 0; i < r->npolicies; i++) {
        store(env, policies, i, build_policy(env, r->policy[i]));
    }
    jobject obj = new_object(env, CLASS_ROUTING_DATA, CTOR_ROUTING_DATA,
                             static_cast<jboolean>(r->other_routes_allowed != 0), tcis, groups, policies);
    env->DeleteLocalRef(tcis);
    env->DeleteLocalRef(groups);
    env->DeleteLocalRef(policies);
    return obj;
}

jstring new_hostname(JNIEnv *env, const char *buffer, size_t size)
{
    char text[LINE_SIZE];
    size_t n = strnlen(buffer, size);
    std::memcpy(text, buffer, n);
    text[n] = '\0';
    return env->NewStringUTF(text);
}

jobject build_configuration(JNIEnv *env, const controller_config_t *root)
{
    jobject routing = build_routing(env, root->routing);
    jobjectArray members = new_array(env, CLASS_NET_MEMBER, CTOR_NET_MEMBER, root->nmembers);
    for (int i = 0; i < root->nmembers; i++) {
        const member_config_t *m = root->members[i];
        jintArray imported = new_bytes(env, m->imported_ncslices, NNCSLICES);
        jintArray exported = new_bytes(env, m->exported_ncslices, NNCSLICES);
        jstring host = new_hostname(env, m->hostname, sizeof m->hostname);
        store(env, members, i,
              new_object(env, CLASS_NET_MEMBER, CTOR_NET_MEMBER, static_cast<jint>(m->cnodeid),
                         static_cast<jlong>(m->fmnodeid), host, exported, imported, static_cast<jint>(m->comm_ncslice),
                         static_cast<jlong>(m->comm_offset), static_cast<jlong>(m->local_offset)));
        env->DeleteLocalRef(imported);
        env->DeleteLocalRef(exported);
        env->DeleteLocalRef(host);
    }
    jstring host = new_hostname(env, root->hostname, sizeof root->hostname);
    jobject controller = new_object(env, CLASS_RSM_CONTROLLER, CTOR_RSM_CONTROLLER,
                                    static_cast<jint>(root->config_protocol_version),
                                    static_cast<jint>(root->controller_id), static_cast<jlong>(root->fmnodeid), host,
                                    static_cast<jlong>(root->version_stamp), static_cast<jint>(root->cnodeid), routing,
                                    members);
    env->DeleteLocalRef(routing);
    env->DeleteLocalRef(members);
    env->DeleteLocalRef(host);
    jobject configuration = new_object(env, CLASS_RSM_CONFIGURATION, CTOR_RSM_CONFIGURATION, controller);
    env->DeleteLocalRef(controller);
    return configuration;
}

jobjectArray build_links(JNIEnv *env, const link_kstat_t *links, int count)
{
    for (int i = 0; i < count; i++) {
        const link_kstat_t &l = links[i];
        const int32_t fields[] = {l.controller_id,  l.local_tci_port,  l.local_link,  l.remote_cnodeid,
                                  l.remote_tnodeid, l.remote_tci_port, l.remote_link, l.status};
        floor_text(TRACE_LINK_BEGIN);
        for (size_t k = 0; k < sizeof fields / sizeof fields[0]; k++) {
            floor_number(TRACE_LINK_FIELDS[k], 2, fields[k]);
        }
        floor_text(TRACE_LINK_END);
    }
    jclass cls = env->FindClass(CLASS_LINK_DATA_KSTAT);
    jobjectArray array = env->NewObjectArray(count, cls, nullptr);
    env->DeleteLocalRef(cls);
    for (int i = 0; i < count; i++) {
        const link_kstat_t &l = links[i];
        store(env, array, i,
              new_object(env, CLASS_LINK_DATA_KSTAT, CTOR_LINK_DATA_KSTAT, l.controller_id, l.local_tci_port,
                         l.local_link, l.remote_cnodeid, l.remote_tnodeid, l.remote_tci_port, l.remote_link,
                         l.status));
    }
    return array;
}

// What prepareRead and prepareLinks fetched.
controller_config_t *prepared_tree = nullptr;
link_kstat_t *prepared_links = nullptr;
int prepared_nlinks = 0;

// initialRsmController's reading of the Java tree, with its log lines.
void walk_configuration(JNIEnv *env, jobject configuration)
{
    jobject c = get_object(env, configuration, "controller", SIG_OBJECT(CLASS_RSM_CONTROLLER));
    get_int(env, c, "config_protocol_version");
    get_int(env, c, "controller_id");
    get_long(env, c, "fmnode_id");
    hostname(env, c);
    hostname_text(env, c);
    get_uint64(env, c, "version_stamp");
    get_int(env, c, "cnodeid");
    jsize nmembers = array_length(env, c, "members", SIG_ARRAY(CLASS_NET_MEMBER));

    jobject routing = get_object(env, c, "routing", SIG_OBJECT(CLASS_ROUTING_DATA));
    jsize ntcis = array_length(env, routing, "tcis", SIG_ARRAY(CLASS_TCI_DATA));
    jsize ngroups = array_length(env, routing, "stripe_groups", SIG_ARRAY(CLASS_STRIPE_GROUP));
    jsize npolicies = array_length(env, routing, "policy", SIG_ARRAY(CLASS_ROUTING_POLICY));
    get_boolean(env, routing, "other_routes_allowed");
    level(env, routing, "tcis", SIG_ARRAY(CLASS_TCI_DATA), ntcis, [&](jobject t, jsize i) { read_tci(env, t, i); });
    level(env, routing, "stripe_groups", SIG_ARRAY(CLASS_STRIPE_GROUP), ngroups, [&](jobject g, jsize) {
        env->ExceptionCheck();
        get_int(env, g, "group_id");
        get_int(env, g, "ntcis");
        int_region(env, g, "tcis", NSTRIPE_TCIS);
    });
    level(env, routing, "policy", SIG_ARRAY(CLASS_ROUTING_POLICY), npolicies,
          [&](jobject p, jsize i) { read_policy(env, p, i); });
    env->DeleteLocalRef(routing);

    floor_text(TRACE_MEMBER_ARRAY);
    jobject members = get_object(env, c, "members", SIG_ARRAY(CLASS_NET_MEMBER));
    floor_number(TRACE_MEMBER_ARRAY_COUNT, 2, nmembers);
    for (jsize i = 0; i < nmembers; i++) {
        jobject m = env->GetObjectArrayElement(static_cast<jobjectArray>(members), i);
        read_member(env, m, i);
        env->DeleteLocalRef(m);
    }
    floor_text(TRACE_MEMBERS_DONE);
    env->DeleteLocalRef(members);
    env->DeleteLocalRef(c);
}

} // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *, void *)
{
    std::memset(filler, '.', sizeof filler);
    filler[LINE_SIZE - 2] = '\n';
    return JNI_VERSION_1_8;
}

JNIEXPORT void JNICALL Java_DiviziraFloor_write(JNIEnv *env, jclass, jobject configuration)
{
    walk_configuration(env, configuration);
}

// The walk, then the store writing the records prepareRead fetched (the same configuration).
JNIEXPORT void JNICALL Java_DiviziraFloor_writeThroughStore(JNIEnv *env, jclass, jobject configuration)
{
    walk_configuration(env, configuration);
    trsm_initial_config(prepared_tree);
}

// Fetches the stored configuration of the controller for read and writeThroughStore; false if none.
JNIEXPORT jboolean JNICALL Java_DiviziraFloor_prepareRead(JNIEnv *, jclass, jint controller)
{
    if (prepared_tree != nullptr) {
        trsm_free_config(prepared_tree);
        prepared_tree = nullptr;
    }
    return trsm_get_config(controller, &prepared_tree) == 0 ? JNI_TRUE : JNI_FALSE;
}

// getConfigData's building of the Java tree from the records.
JNIEXPORT jobject JNICALL Java_DiviziraFloor_read(JNIEnv *env, jclass)
{
    return build_configuration(env, prepared_tree);
}

// getConfigData's sequence: the store's records, the Java tree built from them, their release.
JNIEXPORT jobject JNICALL Java_DiviziraFloor_readThroughStore(JNIEnv *env, jclass, jint controller)
{
    controller_config_t *root = nullptr;
    if (trsm_get_config(controller, &root) != 0) {
        return nullptr;
    }
    jobject configuration = build_configuration(env, root);
    trsm_free_config(root);
    return configuration;
}

// Fetches the fabric's links for links(); their number.
JNIEXPORT jint JNICALL Java_DiviziraFloor_prepareLinks(JNIEnv *, jclass)
{
    std::free(prepared_links);
    prepared_links = nullptr;
    prepared_nlinks = get_all_route_links(&prepared_links);
    return prepared_nlinks;
}

// getLinks(): ten lines a link, then the array of link objects.
JNIEXPORT jobjectArray JNICALL Java_DiviziraFloor_links(JNIEnv *env, jclass)
{
    return build_links(env, prepared_links, prepared_nlinks);
}

// getLinks()' sequence: the statistics library's links, the lines and objects, their release.
JNIEXPORT jobjectArray JNICALL Java_DiviziraFloor_linksThroughStandIn(JNIEnv *env, jclass)
{
    link_kstat_t *links = nullptr;
    int count = get_all_route_links(&links);
    if (count <= 0) {
        return nullptr;
    }
    jobjectArray array = build_links(env, links, count);
    std::free(links);
    return array;
}

} // extern "C"
