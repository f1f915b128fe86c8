// Record-to-Java builder. Depth first: every array is made before its elements, every
// object after all of its arguments. Every class name and signature comes from java_names.h.
#include "divizira_config_to_java.h"

#include <cstring>

#include "c_memory.h"
#include "divizira.h"
#include "divizira_record_texts.h"
#include "java_names.h"
#include "jni_utils.h"

namespace {

// Within this builder a failure is named where it is noticed: these texts follow the toolkit's
// line for the array or object that failed, and the callers above hand nullptr up without a line
// of their own.
constexpr const char *MSG_NO_CONTROLLER = "divizira: Could not create RsmController\n";
constexpr const char *MSG_NO_CONFIGURATION = "divizira: Could not create RsmConfiguration\n";
constexpr const char *MSG_NO_ROUTING = "divizira: Could not create RoutingData\n";
constexpr const char *MSG_NO_TCIS = "divizira: Could not create TCIData\n";
constexpr const char *MSG_NO_PAIRS = "divizira: Could not create ValuePairIntInt array\n";
constexpr const char *MSG_NO_LINKS = "divizira: Could not create LinkData array\n";
constexpr const char *MSG_NO_STRIPE_GROUPS = "divizira: Could not create StripeGroup array\n";
constexpr const char *MSG_NO_TCI_IDS = "divizira: Could not create TCI ID array\n";
constexpr const char *MSG_NO_POLICIES = "divizira: Could not create RoutingPolicy array\n";
constexpr const char *MSG_NO_ROUTES = "divizira: Could not create Route array\n";
// Logged only when the scratch buffer of create_jswitches cannot be allocated; a failed Java int
// array there adds no text from this table.
constexpr const char *MSG_NO_SWITCH_BUFFER = "divizira:out of memory\n";
constexpr const char *MSG_NO_MEMBERS = "divizira: Could not create NetMember array\n";
// The number here and in the next text is the position in the members array, not the member's
// cnodeid. Imported and exported slices share this text.
constexpr const char *MSG_NO_SLICES = "divizira: Could not create Slice array for NetMember %d\n";
constexpr const char *MSG_NO_MEMBER = "divizira: Could not create NetMember %d\n";

jboolean to_jboolean(boolean_t value)
{
    // Every nonzero value counts as true here, whereas reachable_indices accepts exactly 1: a
    // stored 2 makes a link present but a tnode unreachable.
    return value != 0 ? JNI_TRUE : JNI_FALSE;
}

// The 32 bits of an unsigned field as a Java int: 2^31 and more arrive negative.
jint to_jint(uint32_t value)
{
    // The bits are kept, so Java recovers the unsigned value with value & 0xffffffffL: 0xFFFFFFFE
    // arrives as -2 and masks back to 4294967294.
    return static_cast<jint>(value);
}

// A String of the text in a fixed host-name buffer, read up to its NUL and never past its
// size: a buffer without a NUL gives its first size bytes.
jstring new_hostname(JNIEnv *env, const char *buffer, size_t size)
{
    // The extra byte is for the NUL written below. Since n is capped at CONTROLLER_HOSTNAME_SIZE
    // as well as at the caller's size, text[n] stays inside this array whichever record the name
    // comes from.
    char text[CONTROLLER_HOSTNAME_SIZE + 1];
    size_t n = strnlen(buffer, size < CONTROLLER_HOSTNAME_SIZE ? size : CONTROLLER_HOSTNAME_SIZE);
    std::memcpy(text, buffer, n);
    text[n] = '\0';
    return new_record_string(env, text);
}

// An int array of n bytes, each widened to 0..255.
jintArray new_byte_array(JNIEnv *env, const uint8_t *bytes, jsize n, jint *scratch)
{
    // The source bytes are unsigned, so 200 stays 200 instead of the -56 a Java byte would show.
    // The caller supplies scratch with room for at least n values and needs to keep it only until
    // this call returns.
    for (jsize i = 0; i < n; i++) {
        scratch[i] = bytes[i];
    }
    return new_int_array(env, scratch, n);
}

// An array of count elements of the class, element i made by make(i). When the array
// cannot be made, failure follows the toolkit's line; an element that fails has logged
// its own lines.
template <typename Make>
jobjectArray build_array(JNIEnv *env, const char *class_name, const char *ctor_sig, int count, const char *failure,
                         Make make)
{
    jobjectArray array = create_jarray(env, class_name, CONSTRUCTOR, ctor_sig, count, nullptr);
    if (array == nullptr) {
        log_text(failure);
        return nullptr;
    }
    // A null from here means that an element failed. The failure text is left out in that case, so
    // it always stands for the array itself.
    return fill_array(env, array, count, make);
}

// A level of count records as the configuration library handed it out. A positive count
// without its array, or a NULL entry, is refused with one line before anything of the
// level is read; a negative count is left to create_jarray, which refuses it.
template <typename T>
bool level_ok(T *const *records, int count, const char *name)
{
    // A count of 0 may come with a NULL array: this test is skipped, the loop does not run, and
    // the level becomes an empty Java array. A count of -1 takes the same path and also gives
    // true.
    if (count > 0 && records == nullptr) {
        log_into(msg_string, MSG_MALFORMED, name, FAULT_NO_ARRAY, count);
        return false;
    }
    // The whole level is scanned before its first Java object is made, which is why the element
    // builders dereference records[i] without a test of their own.
    for (int i = 0; i < count; i++) {
        if (records[i] == nullptr) {
            log_into(msg_string, MSG_MALFORMED, name, FAULT_NULL_ENTRY, i);
            return false;
        }
    }
    return true;
}

// The indices 0..15 whose tnode_reachable entry is exactly 1, ascending; gives their count.
int reachable_indices(const tci_config_t *tci, int indices[NTNODES])
{
    // With only entries 0 and 3 equal to 1, indices starts with {0, 3} and the result is 2. Slots
    // from the count onwards are left unset, so callers must not read past it.
    int count = 0;
    for (int i = 0; i < NTNODES; i++) {
        if (tci->tnode_reachable[i] == 1) {
            indices[count++] = i;
        }
    }
    return count;
}

// Pairs (index, table[index]) for each reachable index of the TCI.
jobjectArray create_pairs(JNIEnv *env, const tci_config_t *tci, const uint8_t *table)
{
    int indices[NTNODES];
    int count = reachable_indices(tci, indices);
    // Here k is the position in the compact list and index the original table position. With
    // entries 0 and 3 reachable and table[3] = 7, element 1 is the pair (3, 7). The array has no
    // gaps for unreachable indices.
    return build_array(env, CLASS_VALUE_PAIR_INT_INT, CTOR_VALUE_PAIR_INT_INT, count, MSG_NO_PAIRS, [&](int k) {
        int index = indices[k];
        return create_jobject(env, CLASS_VALUE_PAIR_INT_INT, CONSTRUCTOR, CTOR_VALUE_PAIR_INT_INT, index,
                              static_cast<jint>(table[index]));
    });
}

jobject create_jtci(JNIEnv *env, const tci_config_t *tci)
{
    // The two pair arrays and the plain index list each run the selection again on the same
    // unchanged record, so they agree in length and order. The holders release the arguments on
    // every return, leaving only the new object's reference to the caller.
    LocalRef<jobjectArray> reachable(env, create_jreachable(env, tci));
    if (!reachable) {
        return nullptr;
    }
    LocalRef<jobjectArray> gnid_pairs(env, create_jgnid_to_tnode(env, tci));
    if (!gnid_pairs) {
        return nullptr;
    }
    LocalRef<jintArray> reachable_list(env, create_jis_reachable(env, tci));
    if (!reachable_list) {
        return nullptr;
    }
    LocalRef<jobjectArray> links(env, create_jlinks(env, tci));
    if (!links) {
        return nullptr;
    }
    // Order and JNI types of the arguments have to agree with CTOR_TCI_DATA; the compiler does not
    // compare them with the signature string. The first two arrays are both pair arrays, so
    // exchanging them would raise no error.
    return create_jobject(env, CLASS_TCI_DATA, CONSTRUCTOR, CTOR_TCI_DATA, to_jint(tci->port),
                          static_cast<jint>(tci->local_tnode), static_cast<jint>(tci->local_gnid),
                          to_jboolean(tci->route_map_striping), static_cast<jint>(tci->topology_type),
                          reachable.get(), gnid_pairs.get(), reachable_list.get(), links.get());
}

jobject create_jstripe_group(JNIEnv *env, const stripe_group_config_t *group)
{
    LocalRef<jintArray> tcis(env, create_jstripe_group_tcis(env, group));
    if (!tcis) {
        return nullptr;
    }
    // ntcis goes over as stored, beside an array of fixed length, so the array's length does not
    // tell Java the value of ntcis.
    return create_jobject(env, CLASS_STRIPE_GROUP, CONSTRUCTOR, CTOR_STRIPE_GROUP, to_jint(group->group_id),
                          static_cast<jint>(group->ntcis), tcis.get());
}

jobject create_jpolicy(JNIEnv *env, const routing_policy_config_t *policy)
{
    // The count has to be the policy's own, because create_jpreferred_route takes the records from
    // the policy but trusts the count it is given.
    LocalRef<jobjectArray> routes(env, create_jpreferred_route(env, policy, policy->npreferred_routes));
    if (!routes) {
        return nullptr;
    }
    return create_jobject(env, CLASS_ROUTING_POLICY, CONSTRUCTOR, CTOR_ROUTING_POLICY,
                          static_cast<jint>(policy->cnodeid), to_jboolean(policy->tcis_balanced),
                          to_jboolean(policy->striping_important), to_jboolean(policy->forwarding_allowed),
                          routes.get());
}

// The route's one id field goes to the TCI id when route_type says so, else to the
// stripe group id; the other argument is 0.
jobject create_jroute(JNIEnv *env, const preferred_route_config_t *route)
{
    LocalRef<jintArray> switches(env, create_jswitches(env, route));
    if (!switches) {
        return nullptr;
    }
    bool by_tci = route->route_type == ROUTE_BY_TCI;
    // Read through tci_id for both kinds of route, which relies on the two ids sharing storage.
    // With id 5, a TCI route passes (0, 5) as the last two arguments, and any other route_type
    // passes (5, 0).
    jint id = to_jint(route->tci_id);
    return create_jobject(env, CLASS_ROUTE, CONSTRUCTOR, CTOR_ROUTE, static_cast<jint>(route->striping_level),
                          static_cast<jint>(route->routing_method), static_cast<jint>(route->nswitches),
                          switches.get(), static_cast<jint>(route->route_type), by_tci ? 0 : id, by_tci ? id : 0);
}

jobject create_jmember(JNIEnv *env, const member_config_t *member, int index)
{
    // Imported slices are built first, yet the constructor below takes exported before imported.
    // Both are int arrays, so a swap there would compile and run while exchanging the two sets.
    LocalRef<jintArray> imported(env, create_jslice_array(env, member->imported_ncslices));
    if (!imported) {
        log_into(msg_string, MSG_NO_SLICES, index);
        return nullptr;
    }
    LocalRef<jintArray> exported(env, create_jslice_array(env, member->exported_ncslices));
    if (!exported) {
        log_into(msg_string, MSG_NO_SLICES, index);
        return nullptr;
    }
    LocalRef<jstring> hostname(env, new_hostname(env, member->hostname, sizeof member->hostname));
    jobject obj = nullptr;
    // A missing host name skips the constructor and leaves obj null, so that both failures end in
    // the one MSG_NO_MEMBER line.
    if (hostname) {
        obj = create_jobject(env, CLASS_NET_MEMBER, CONSTRUCTOR, CTOR_NET_MEMBER, static_cast<jint>(member->cnodeid),
                             static_cast<jlong>(member->fmnodeid), hostname.get(), exported.get(), imported.get(),
                             static_cast<jint>(member->comm_ncslice), static_cast<jlong>(member->comm_offset),
                             static_cast<jlong>(member->local_offset));
    }
    if (obj == nullptr) {
        log_into(msg_string, MSG_NO_MEMBER, index);
    }
    return obj;
}

} // namespace

jobject create_jcontroller(JNIEnv *env, const controller_config_t *root)
{
    // Returns without a log line; the lines for a missing tree are the caller's, as in
    // getConfigData.
    if (root == nullptr) {
        return nullptr;
    }
    // The finished objects consist of Java arrays, strings and scalars and keep no pointer into
    // the records, so the caller may release the tree as soon as this function returns.
    LocalRef<jobject> routing(env, create_jrouting(env, root->routing));
    if (!routing) {
        return nullptr;
    }
    LocalRef<jobjectArray> members(env, create_jmembers(env, root->members, root->nmembers));
    if (!members) {
        return nullptr;
    }
    LocalRef<jstring> hostname(env, new_hostname(env, root->hostname, sizeof root->hostname));
    LocalRef<jobject> controller(env);
    if (hostname) {
        controller.reset(create_jobject(env, CLASS_RSM_CONTROLLER, CONSTRUCTOR, CTOR_RSM_CONTROLLER,
                                        to_jint(root->config_protocol_version), to_jint(root->controller_id),
                                        static_cast<jlong>(root->fmnodeid), hostname.get(),
                                        static_cast<jlong>(root->version_stamp), static_cast<jint>(root->cnodeid),
                                        routing.get(), members.get()));
    }
    // Covers a failed host name as well as a failed constructor, since controller stays empty in
    // both cases.
    if (!controller) {
        log_text(MSG_NO_CONTROLLER);
        return nullptr;
    }
    // The controller has been constructed from these three, so their local references are no
    // longer needed. Deleting them drops only this native frame's handles, not objects the
    // controller refers to, and the last construction runs with fewer references held.
    routing.reset();
    members.reset();
    hostname.reset();
    jobject configuration =
        create_jobject(env, CLASS_RSM_CONFIGURATION, CONSTRUCTOR, CTOR_RSM_CONFIGURATION, controller.get());
    if (configuration == nullptr) {
        log_text(MSG_NO_CONFIGURATION);
    }
    return configuration;
}

jobject create_jrouting(JNIEnv *env, const routing_config_t *routing)
{
    // The routing record is a single pointer without a count, so the line reports 1 as the number
    // of records expected.
    if (routing == nullptr) {
        log_into(msg_string, MSG_MALFORMED, "routing", FAULT_NO_ARRAY, 1);
        return nullptr;
    }
    // Each call builds its complete subtree before the next one starts, and a failure ends the
    // build there, so later levels are neither checked nor read.
    LocalRef<jobjectArray> tcis(env, create_jtcis(env, routing->tcis, routing->ntcis));
    if (!tcis) {
        return nullptr;
    }
    LocalRef<jobjectArray> groups(env, create_jstripe_groups(env, routing->stripe_groups, routing->nstripe_groups));
    if (!groups) {
        return nullptr;
    }
    LocalRef<jobjectArray> policies(env, create_jpolicies(env, routing->policy, routing->npolicies));
    if (!policies) {
        return nullptr;
    }
    jobject obj = create_jobject(env, CLASS_ROUTING_DATA, CONSTRUCTOR, CTOR_ROUTING_DATA,
                                 to_jboolean(routing->other_routes_allowed), tcis.get(), groups.get(), policies.get());
    if (obj == nullptr) {
        log_text(MSG_NO_ROUTING);
    }
    return obj;
}

jobjectArray create_jtcis(JNIEnv *env, tci_config_t *const *tcis, int count)
{
    if (!level_ok(tcis, count, "tcis")) {
        return nullptr;
    }
    return build_array(env, CLASS_TCI_DATA, CTOR_TCI_DATA, count, MSG_NO_TCIS,
                       [&](int i) { return create_jtci(env, tcis[i]); });
}

int get_reachable_count(const tci_config_t *tci)
{
    // The list is filled only to share the selection rule; the count therefore equals the length
    // of the arrays built by create_jreachable, create_jgnid_to_tnode and create_jis_reachable.
    int indices[NTNODES];
    return reachable_indices(tci, indices);
}

jobjectArray create_jreachable(JNIEnv *env, const tci_config_t *tci)
{
    return create_pairs(env, tci, tci->tnode_to_cnode);
}

// Selected by the same tnode_reachable test at the same index as the reachable pairs.
jobjectArray create_jgnid_to_tnode(JNIEnv *env, const tci_config_t *tci)
{
    return create_pairs(env, tci, tci->gnid_to_tnode);
}

jintArray create_jis_reachable(JNIEnv *env, const tci_config_t *tci)
{
    int indices[NTNODES];
    int count = reachable_indices(tci, indices);
    jint values[NTNODES];
    // Copied one by one because jint is not the type int on every platform, so an int array cannot
    // simply be passed as jint data.
    for (int k = 0; k < count; k++) {
        values[k] = indices[k];
    }
    return new_int_array(env, values, count);
}

// Always three elements: an absent link passes false and its remote fields as they are.
jobjectArray create_jlinks(JNIEnv *env, const tci_config_t *tci)
{
    // The links are stored inside the TCI record, not behind pointers, so there is no level to
    // check for NULL first.
    return build_array(env, CLASS_LINK_DATA, CTOR_LINK_DATA, NLINKS, MSG_NO_LINKS, [&](int i) {
        const link_config_t &l = tci->links[i];
        return create_jobject(env, CLASS_LINK_DATA, CONSTRUCTOR, CTOR_LINK_DATA, to_jboolean(l.present),
                              static_cast<jint>(l.remote_gnid), to_jint(l.remote_port), to_jint(l.remote_link_num));
    });
}

jobjectArray create_jstripe_groups(JNIEnv *env, stripe_group_config_t *const *groups, int count)
{
    if (!level_ok(groups, count, "stripe_groups")) {
        return nullptr;
    }
    return build_array(env, CLASS_STRIPE_GROUP, CTOR_STRIPE_GROUP, count, MSG_NO_STRIPE_GROUPS,
                       [&](int i) { return create_jstripe_group(env, groups[i]); });
}

// Always the four entries, whatever ntcis says.
jintArray create_jstripe_group_tcis(JNIEnv *env, const stripe_group_config_t *group)
{
    jint values[NSTRIPE_TCIS];
    for (int i = 0; i < NSTRIPE_TCIS; i++) {
        values[i] = to_jint(group->tcis[i]);
    }
    jintArray array = new_int_array(env, values, NSTRIPE_TCIS);
    if (array == nullptr) {
        log_text(MSG_NO_TCI_IDS);
    }
    return array;
}

jobjectArray create_jpolicies(JNIEnv *env, routing_policy_config_t *const *policies, int count)
{
    if (!level_ok(policies, count, "policy")) {
        return nullptr;
    }
    return build_array(env, CLASS_ROUTING_POLICY, CTOR_ROUTING_POLICY, count, MSG_NO_POLICIES,
                       [&](int i) { return create_jpolicy(env, policies[i]); });
}

jobjectArray create_jpreferred_route(JNIEnv *env, const routing_policy_config_t *policy, int count)
{
    if (!level_ok(policy->preferred_routes, count, "preferred_routes")) {
        return nullptr;
    }
    return build_array(env, CLASS_ROUTE, CTOR_ROUTE, count, MSG_NO_ROUTES,
                       [&](int i) { return create_jroute(env, policy->preferred_routes[i]); });
}

// Always the 38 entries, whatever nswitches says.
jintArray create_jswitches(JNIEnv *env, const preferred_route_config_t *route)
{
    // The scratch buffer belongs to the CPtr, which frees it on return; the Java array must have
    // its values by then.
    CPtr<jint> buffer;
    if (!buffer.allocate(NSWITCHES)) {
        log_text(MSG_NO_SWITCH_BUFFER);
        return nullptr;
    }
    return new_byte_array(env, route->switches, NSWITCHES, buffer.get());
}

jobjectArray create_jmembers(JNIEnv *env, member_config_t *const *members, int count)
{
    if (!level_ok(members, count, "members")) {
        return nullptr;
    }
    // The index is passed along with the record only for the log lines of create_jmember.
    return build_array(env, CLASS_NET_MEMBER, CTOR_NET_MEMBER, count, MSG_NO_MEMBERS,
                       [&](int i) { return create_jmember(env, members[i], i); });
}

jintArray create_jslice_array(JNIEnv *env, const uint8_t *slices)
{
    jint values[NNCSLICES];
    // A failure adds no line here, because create_jmember logs it with the member's index, which
    // this function does not know.
    return new_byte_array(env, slices, NNCSLICES, values);
}
