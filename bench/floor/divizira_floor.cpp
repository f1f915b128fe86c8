// The floor of the bench, made from the design's algorithms and nothing else: for every
// value the design's reader (field readers: GetObjectClass, GetFieldID, the read call; the
// reference readers' calls on top; the array readers' region copies, the buffered ones
// through a zero-filled calloc'ed buffer), every zero-filled record of the tree, every
// construction of the builders, and for every log line that the call logs time(),
// localtime_r() and one write(2) of as many bytes to standard error. Every local reference
// it obtains is deleted once used, so that a call holds a bounded number of them whatever
// the tree's size (the class reference of each read included). It checks nothing that the
// design leaves to the implementer, composes no text and keeps nothing between calls; the
// values go into the records unchecked, which for the bench's valid trees is what a
// checking reader stores too. Plain C in style; C++ only to share the library's headers
// of Java names and trace texts.
#include "divizira_floor.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "java_names.h"
#include "trace_texts.h"

namespace {

// Size of the filler and, less one byte, the length limit of a logged line: floor_line cuts a
// longer one to 511 bytes.
constexpr size_t LINE_SIZE = 512;
constexpr size_t STAMP_AND_SEPARATOR = 26;  // the 24-character time text and ": "

// Filler of the floor's lines: a line of n bytes is the last n of these, so that it ends
// with a newline and a kept log stays one line a write.
char filler[LINE_SIZE];

// Writes one line as long as the 26 bytes of stamp and separator plus the message, without
// composing it. The clock is read and converted for its cost alone; the result never reaches the
// line. A message of 10 bytes gives n = 36, written from filler + 475 up to the newline at index
// 510. floor_init must have run before.
void floor_line(size_t message_bytes)
{
    size_t n = STAMP_AND_SEPARATOR + message_bytes;
    // At n = 511 the write starts at filler + 0; a larger n would start before the buffer.
    if (n > LINE_SIZE - 1) {
        n = LINE_SIZE - 1;
    }
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // One write per line, straight to the descriptor, so that a line costs one system call. The
    // test merely uses the result: a failed write is ignored, and the floor goes on.
    if (write(STDERR_FILENO, filler + LINE_SIZE - 1 - n, n) < 0) {
        return;
    }
}

// For a message without a value: N is deduced from the literal, so its length is known at compile
// time, and N - 1 leaves out the NUL.
template <size_t N>
void floor_text(const char (&)[N])
{
    floor_line(N - 1);
}

// Characters that printf would print for the value, the minus sign included. For -123, n starts at
// 2 for the sign and first digit, and two divisions bring it to 4; zero gives 1.
size_t decimal_digits(long long value)
{
    // Negated as unsigned, since the smallest long long has no positive counterpart and negating
    // it as signed would overflow.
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
    // The conversion itself does not appear in a printed line, so its length is taken off and that
    // of the value put in its place. A format of 20 bytes with "%d" and the value 150 gives 20 - 2
    // + 3 = 21.
    floor_line(std::strlen(format) - conversion_bytes + decimal_digits(value));
}

// ---- the field readers ----

jfieldID field(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    // Three JNI calls for each lookup, repeated for each value read because no ID is kept. The
    // object must not be null and must have a field of this name and signature.
    jclass cls = env->GetObjectClass(obj);
    jfieldID fid = env->GetFieldID(cls, name, sig);
    // The field ID stays valid without this reference: the object being read keeps its class
    // loaded.
    env->DeleteLocalRef(cls);
    return fid;
}

// Four JNI calls in all: the three of field() and the read. The boolean, long and object readers
// below cost the same.
jint get_int(JNIEnv *env, jobject obj, const char *name)
{
    return env->GetIntField(obj, field(env, obj, name, "I"));
}

boolean_t get_boolean(JNIEnv *env, jobject obj, const char *name)
{
    // Reduced to exactly 0 or 1, the form in which the records hold a flag.
    return env->GetBooleanField(obj, field(env, obj, name, "Z")) != JNI_FALSE ? 1 : 0;
}

// The reader without a log line; get_uint64 adds the line on top of it.
jlong get_long(JNIEnv *env, jobject obj, const char *name)
{
    return env->GetLongField(obj, field(env, obj, name, "J"));
}

// The 64-bit unsigned reader logs every value it reads.
uint64_t get_uint64(JNIEnv *env, jobject obj, const char *name)
{
    jlong value = get_long(env, obj, name);
    // The 4 is the length of "%lld". The value is measured as signed, so one with its top bit set
    // counts a minus sign.
    floor_number(TRACE_UINT64, 4, value);
    return static_cast<uint64_t>(value);
}

// Returns a new local reference, or null when the field holds null; the caller deletes it.
jobject get_object(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    return env->GetObjectField(obj, field(env, obj, name, sig));
}

// ---- the reference readers ----

jsize get_array_length(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    // The array is fetched just for its length and released again, so whoever needs the elements
    // fetches it a second time. A null array counts as empty, and the two calls after the test are
    // then not made.
    jobject array = get_object(env, obj, name, sig);
    if (array == nullptr) {
        return 0;
    }
    jsize n = env->GetArrayLength(static_cast<jarray>(array));
    env->DeleteLocalRef(array);
    return n;
}

// The host name: the length in UTF-16 units, then the text copied as modified UTF-8
// straight into the record's zero-filled buffer, which then holds its NUL, and cut at the
// first '.'. A name of fewer than size / 3 units fits whatever its characters, which the
// bench's names do; a longer one is left out.
jsize get_string_length(JNIEnv *env, jobject obj)
{
    // The host name must not be null here, unlike an array in get_array_length.
    jobject text = get_object(env, obj, "hostname", SIG_STRING);
    jsize n = env->GetStringLength(static_cast<jstring>(text));
    env->DeleteLocalRef(text);
    return n;
}

// Takes the length that get_string_length found earlier and fetches the string and its length
// again. When the name is left out, dest keeps its zeros and reads as an empty string.
void get_hostname(JNIEnv *env, jobject obj, jsize units, char *dest, size_t size)
{
    jobject text = get_object(env, obj, "hostname", SIG_STRING);
    auto s = static_cast<jstring>(text);
    jsize n = env->GetStringLength(s);
    // The first test keeps the region inside the string, as GetStringUTFRegion throws otherwise.
    // The second leaves room for three bytes a unit, the most that modified UTF-8 needs, and the
    // NUL: with a buffer of 256 bytes, 85 units pass (255 < 256) and 86 do not (258).
    if (units <= n && static_cast<size_t>(units) * 3 < size) {
        env->GetStringUTFRegion(s, 0, units, dest);
        // "node1.example" is kept as "node1"; the bytes after the new NUL stay in the record.
        char *dot = std::strchr(dest, '.');
        if (dot != nullptr) {
            *dot = '\0';
        }
    }
    env->DeleteLocalRef(text);
}

// ---- the array readers ----

void get_jint_array(JNIEnv *env, jobject obj, const char *name, jint *dest, jsize start, jsize count)
{
    // Copies into memory of the caller's, which must hold count elements. The Java array must
    // reach start + count, or GetIntArrayRegion leaves an exception pending.
    jobject array = get_object(env, obj, name, "[I");
    env->GetIntArrayRegion(static_cast<jintArray>(array), start, count, dest);
    env->DeleteLocalRef(array);
}

// get_uchar_array, get_uint32_t_array and get_int_array: through a zero-filled buffer.
template <typename T>
void get_buffered_array(JNIEnv *env, jobject obj, const char *name, jsize count, T *dest)
{
    // The copy needs jints, while the record's elements may be narrower, hence the buffer and the
    // cast for each element. With T = uint8_t a value of 300 would be stored as 44. The buffer is
    // used even when T is jint, as in get_ncslice_array, because the allocation is part of the
    // cost being measured.
    auto *buffer = static_cast<jint *>(std::calloc(count, sizeof(jint)));
    get_jint_array(env, obj, name, buffer, 0, count);
    for (jsize i = 0; i < count; i++) {
        dest[i] = static_cast<T>(buffer[i]);
    }
    std::free(buffer);
}

// The boolean form of get_buffered_array, with an array of another type and its own region call.
void get_boolean_t_array(JNIEnv *env, jobject obj, const char *name, jsize count, boolean_t *dest)
{
    auto *buffer = static_cast<jboolean *>(std::calloc(count, sizeof(jboolean)));
    jobject array = get_object(env, obj, name, "[Z");
    env->GetBooleanArrayRegion(static_cast<jbooleanArray>(array), 0, count, buffer);
    env->DeleteLocalRef(array);
    for (jsize i = 0; i < count; i++) {
        // Stored as exactly 1 or 0: pairs and build_tci compare these flags with 1.
        dest[i] = buffer[i] != JNI_FALSE ? 1 : 0;
    }
    std::free(buffer);
}

// Fills all NNCSLICES bytes whatever the length of the Java array: a shorter one is padded with
// zeros, a longer one cut. The field is fetched twice, once for the length and once for the copy.
void get_ncslice_array(JNIEnv *env, jobject member, const char *name, uint8_t *ncslices)
{
    jsize length = get_array_length(env, member, name, "[I");
    jint values[NNCSLICES] = {};
    // Asking for no more elements than the array has keeps the region copy from throwing; the rest
    // of values keeps its initial zeros.
    get_buffered_array(env, member, name, length < NNCSLICES ? length : NNCSLICES, values);
    for (int i = 0; i < NNCSLICES; i++) {
        ncslices[i] = i < length ? static_cast<uint8_t>(values[i]) : 0;
    }
}

// ---- the reader's levels ----

template <typename T>
T **allocate_level(jsize count)
{
    // An empty level still gets one slot, holding null, so that a count of 0 does not turn into a
    // calloc of zero bytes, whose result may be null.
    auto **records = static_cast<T **>(std::calloc(count > 0 ? count : 1, sizeof(T *)));
    for (jsize i = 0; i < count; i++) {
        // Each record is a block of its own, zeroed, so the fields that a reader skips hold 0. The
        // blocks belong to the tree that floor_write returns, which call_counts.cpp releases with
        // trsm_free_config.
        records[i] = static_cast<T *>(std::calloc(1, sizeof(T)));
    }
    return records;
}

// Calls read(element, record, index) for every element of the object array field; each
// read makes the exception check after the fetch that the design makes for its level.
template <typename T, typename Read>
T **read_level(JNIEnv *env, jobject parent, const char *name, const char *sig, jsize count, Read read)
{
    // The records are allocated before the array is fetched. The count comes from the caller, who
    // read it earlier with get_array_length, and must not exceed the array's length.
    T **records = allocate_level<T>(count);
    jobject array = get_object(env, parent, name, sig);
    for (jsize i = 0; i < count; i++) {
        jobject element = env->GetObjectArrayElement(static_cast<jobjectArray>(array), i);
        read(element, records[i], i);
        // Released within the loop, so a level holds its array and one element at a time, however
        // many elements there are.
        env->DeleteLocalRef(element);
    }
    env->DeleteLocalRef(array);
    return records;
}

void read_links(JNIEnv *env, jobject tci, link_config_t *links)
{
    // The length is not used: the call is here for its six JNI calls. The loop below reads NLINKS
    // elements in any case, so the array must have at least that many.
    get_array_length(env, tci, "links", SIG_ARRAY(CLASS_LINK_DATA));
    jobject array = get_object(env, tci, "links", SIG_ARRAY(CLASS_LINK_DATA));
    for (jsize i = 0; i < NLINKS; i++) {
        jobject link = env->GetObjectArrayElement(static_cast<jobjectArray>(array), i);
        // The answer is dropped, here and in the other readers: what counts is that the call is
        // made.
        env->ExceptionCheck();
        link_config_t &l = links[i];
        l.present = get_boolean(env, link, "present");
        // An absent link keeps zeros in its other fields and costs less. It takes 7 JNI calls
        // (fetch, check, four for the flag, delete), a present one 12 more for its three ints, 19
        // in all.
        if (l.present) {
            l.remote_gnid = static_cast<uint16_t>(get_int(env, link, "remote_gnid"));
            l.remote_port = static_cast<uint32_t>(get_int(env, link, "remote_port"));
            l.remote_link_num = static_cast<uint32_t>(get_int(env, link, "remote_link_num"));
        }
        env->DeleteLocalRef(link);
    }
    env->DeleteLocalRef(array);
}

void read_tci(JNIEnv *env, jobject tci, tci_config_t *t, jsize index)
{
    // This trace goes to standard output through stdio, not through floor_line, so it is really
    // formatted and is not among the lines counted on standard error.
    std::printf(TRACE_TCI, reinterpret_cast<intptr_t>(tci), static_cast<int>(index));
    env->ExceptionCheck();
    t->port = static_cast<uint32_t>(get_int(env, tci, "port"));
    t->local_tnode = static_cast<uint8_t>(get_int(env, tci, "local_tnode"));
    t->local_gnid = static_cast<uint16_t>(get_int(env, tci, "local_gnid"));
    t->route_map_striping = get_boolean(env, tci, "route_map_striping");
    t->topology_type = get_int(env, tci, "topology_type");
    // The three tables are read at their full NTNODES elements without asking for their lengths,
    // so the Java arrays must be at least that long.
    get_buffered_array(env, tci, "tnode_to_cnode", NTNODES, t->tnode_to_cnode);
    get_buffered_array(env, tci, "gnid_to_tnode", NTNODES, t->gnid_to_tnode);
    get_boolean_t_array(env, tci, "tnode_reachable", NTNODES, t->tnode_reachable);
    read_links(env, tci, t->links);
}

// ntcis is stored as the field gives it; the list is copied whole, NSTRIPE_TCIS elements, whatever
// ntcis says.
void read_stripe_group(JNIEnv *env, jobject group, stripe_group_config_t *g)
{
    env->ExceptionCheck();
    g->group_id = static_cast<uint32_t>(get_int(env, group, "group_id"));
    g->ntcis = get_int(env, group, "ntcis");
    get_buffered_array(env, group, "tcis", NSTRIPE_TCIS, g->tcis);
}

void read_route(JNIEnv *env, jobject route, preferred_route_config_t *r)
{
    env->ExceptionCheck();
    r->striping_level = get_int(env, route, "striping_level");
    r->routing_method = get_int(env, route, "routing_method");
    r->nswitches = get_int(env, route, "nswitches");
    get_buffered_array(env, route, "switches", NSWITCHES, r->switches);
    // Read before the ID, because the type decides which Java field the ID comes from. Both kinds
    // share the record's tci_id, and build_route separates them again by the same type.
    r->route_type = get_int(env, route, "route_type");
    r->tci_id = static_cast<uint32_t>(
        get_int(env, route, r->route_type == ROUTE_BY_TCI ? "tci_id" : "stripe_group_id"));
}

// Reads the flags, then the routes as a level nested in that of the policies. The count is stored
// first because read_level takes it.
void read_policy(JNIEnv *env, jobject policy, routing_policy_config_t *p)
{
    env->ExceptionCheck();
    p->cnodeid = static_cast<uint8_t>(get_int(env, policy, "cnodeid"));
    p->tcis_balanced = get_boolean(env, policy, "tcis_balanced");
    p->striping_important = get_boolean(env, policy, "striping_important");
    p->forwarding_allowed = get_boolean(env, policy, "forwarding_allowed");
    p->npreferred_routes = get_array_length(env, policy, "preferred_routes", SIG_ARRAY(CLASS_ROUTE));
    p->preferred_routes = read_level<preferred_route_config_t>(
        env, policy, "preferred_routes", SIG_ARRAY(CLASS_ROUTE), p->npreferred_routes,
        [&](jobject route, preferred_route_config_t *r, jsize) { read_route(env, route, r); });
}

// Reads one member and writes the log lines in between, 13 in all: nine fixed texts, one with the
// index and three from get_uint64. The --check run of call_counts.cpp fails when the lines for a
// member differ in number from the library's, so a line added or dropped here changes its outcome.
void read_member(JNIEnv *env, jobject member, member_config_t *m, jsize index)
{
    floor_text(TRACE_FINISH_EXCEPTION_CHECK);
    floor_text(TRACE_GET_CNODEID);
    m->cnodeid = static_cast<uint8_t>(get_int(env, member, "cnodeid"));
    m->fmnodeid = get_uint64(env, member, "fmnodeid");
    // The length is taken before the host name's log line and the text after it, which is why the
    // string is fetched twice.
    jsize units = get_string_length(env, member);
    floor_text(TRACE_GET_HOSTNAME);
    get_hostname(env, member, units, m->hostname, sizeof m->hostname);
    floor_text(TRACE_GET_EXPORTED);
    get_ncslice_array(env, member, "exported_ncslices", m->exported_ncslices);
    floor_number(TRACE_DO_EXCEPTION_CHECK, 2, index);
    env->ExceptionCheck();
    floor_text(TRACE_GET_IMPORTED);
    get_ncslice_array(env, member, "imported_ncslices", m->imported_ncslices);
    floor_text(TRACE_GET_COMM_NCSLICE);
    m->comm_ncslice = static_cast<uint8_t>(get_int(env, member, "comm_ncslice"));
    floor_text(TRACE_GET_COMM_OFFSET);
    m->comm_offset = get_uint64(env, member, "comm_offset");
    floor_text(TRACE_GET_LOCAL_OFFSET);
    m->local_offset = get_uint64(env, member, "local_offset");
    floor_text(TRACE_GOT_LOCAL_OFFSET);
}

// Takes the three counts and the flag first, then reads the levels one after another. The routing
// object is released last, since each level fetches its array from it.
void read_routing(JNIEnv *env, jobject controller, routing_config_t *r)
{
    jobject routing = get_object(env, controller, "routing", SIG_OBJECT(CLASS_ROUTING_DATA));
    r->ntcis = get_array_length(env, routing, "tcis", SIG_ARRAY(CLASS_TCI_DATA));
    r->nstripe_groups = get_array_length(env, routing, "stripe_groups", SIG_ARRAY(CLASS_STRIPE_GROUP));
    r->npolicies = get_array_length(env, routing, "policy", SIG_ARRAY(CLASS_ROUTING_POLICY));
    r->other_routes_allowed = get_boolean(env, routing, "other_routes_allowed");
    r->tcis = read_level<tci_config_t>(env, routing, "tcis", SIG_ARRAY(CLASS_TCI_DATA), r->ntcis,
                                       [&](jobject t, tci_config_t *rec, jsize i) { read_tci(env, t, rec, i); });
    r->stripe_groups = read_level<stripe_group_config_t>(
        env, routing, "stripe_groups", SIG_ARRAY(CLASS_STRIPE_GROUP), r->nstripe_groups,
        [&](jobject g, stripe_group_config_t *rec, jsize) { read_stripe_group(env, g, rec); });
    r->policy = read_level<routing_policy_config_t>(
        env, routing, "policy", SIG_ARRAY(CLASS_ROUTING_POLICY), r->npolicies,
        [&](jobject p, routing_policy_config_t *rec, jsize) { read_policy(env, p, rec); });
    env->DeleteLocalRef(routing);
}

// Does by hand what read_level does, because log lines fall between the allocation, the fetch and
// the loop. root->nmembers must be set before. Three lines are written even for an empty array;
// with 13 for each member, four members make 55.
void read_members(JNIEnv *env, jobject controller, controller_config_t *root)
{
    jsize count = root->nmembers;
    root->members = allocate_level<member_config_t>(count);
    floor_text(TRACE_MEMBER_ARRAY);
    jobject members = get_object(env, controller, "members", SIG_ARRAY(CLASS_NET_MEMBER));
    floor_number(TRACE_MEMBER_ARRAY_COUNT, 2, count);
    for (jsize i = 0; i < count; i++) {
        jobject m = env->GetObjectArrayElement(static_cast<jobjectArray>(members), i);
        read_member(env, m, root->members[i], i);
        env->DeleteLocalRef(m);
    }
    floor_text(TRACE_MEMBERS_DONE);
    env->DeleteLocalRef(members);
}

// ---- the constructions ----

jobject new_object(JNIEnv *env, const char *class_name, const char *sig, ...)
{
    // Four JNI calls for each object, the class and constructor being looked up anew each time.
    // The arguments pass through "..." unconverted, so each must have the width that the signature
    // names: a jlong has to be passed as a 64-bit value, hence the casts at the calls.
    jclass cls = env->FindClass(class_name);
    jmethodID ctor = env->GetMethodID(cls, CONSTRUCTOR, sig);
    va_list ap;
    va_start(ap, sig);
    // The arguments are already in a va_list, so the V form is called, and JniCounter lists it as
    // NewObjectV.
    jobject obj = env->NewObjectV(cls, ctor, ap);
    va_end(ap);
    env->DeleteLocalRef(cls);
    return obj;
}

// create_jarray: the element class's constructor is looked up, the array made of nulls.
jobjectArray new_array(JNIEnv *env, const char *class_name, const char *sig, jsize length)
{
    jclass cls = env->FindClass(class_name);
    // The ID is dropped; the lookup is made because the design's create_jarray makes it.
    // new_object_array below is the same without it.
    env->GetMethodID(cls, CONSTRUCTOR, sig);
    jobjectArray array = env->NewObjectArray(length, cls, nullptr);
    env->DeleteLocalRef(cls);
    return array;
}

// create_object_array: no constructor lookup.
jobjectArray new_object_array(JNIEnv *env, const char *class_name, jsize length)
{
    jclass cls = env->FindClass(class_name);
    jobjectArray array = env->NewObjectArray(length, cls, nullptr);
    env->DeleteLocalRef(cls);
    return array;
}

// A length of 0 gives an empty array, as for a TCI with no reachable tnode.
jintArray new_ints(JNIEnv *env, const jint *values, jsize n)
{
    jintArray array = env->NewIntArray(n);
    env->SetIntArrayRegion(array, 0, n, values);
    return array;
}

jintArray new_bytes(JNIEnv *env, const uint8_t *bytes, jsize n)
{
    // NSWITCHES serves as the upper bound of the buffer, so n must not exceed it. The bytes are
    // unsigned and widen without a sign: 200 stays 200.
    jint values[NSWITCHES];
    for (jsize i = 0; i < n; i++) {
        values[i] = bytes[i];
    }
    return new_ints(env, values, n);
}

// create_jswitches: through a temporary buffer of 38 ints.
jintArray new_switches(JNIEnv *env, const uint8_t *switches)
{
    // Unlike new_bytes, this takes its buffer from the heap, so that the allocation and its
    // release are counted. The table is copied whole, regardless of nswitches.
    auto *buffer = static_cast<jint *>(std::calloc(NSWITCHES, sizeof(jint)));
    jintArray array = env->NewIntArray(NSWITCHES);
    for (int i = 0; i < NSWITCHES; i++) {
        buffer[i] = switches[i];
    }
    env->SetIntArrayRegion(array, 0, NSWITCHES, buffer);
    std::free(buffer);
    return array;
}

// Takes over the caller's reference: the array keeps the element alive, and the local reference is
// deleted at once, so filling a long array does not pile them up.
void store(JNIEnv *env, jobjectArray array, jsize i, jobject element)
{
    env->SetObjectArrayElement(array, i, element);
    env->DeleteLocalRef(element);
}

// Makes an array of (tnode, table value) pairs for the reachable tnodes, in rising order. With
// tnodes 0, 2 and 3 reachable, count is 3 and the pairs are (0, table[0]), (2, table[2]) and (3,
// table[3]).
jobjectArray pairs(JNIEnv *env, const tci_config_t *tci, const uint8_t *table)
{
    int indices[NTNODES];
    int count = 0;
    // The indices are collected first because a Java array needs its length when it is made.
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

// The TCI is built from pairs and a list, not from the full tables that read_tci reads, so the
// reachable tnodes are gone through three times: once in each call of pairs and once for the list.
// The caller passes the constructor's signature in sig.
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
    // NLINKS objects are made, the absent links among them, so a link's position in the array is
    // its index in the record.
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
    // The new object has been constructed by now, so the references to its arguments can go; obj
    // is the one local reference left to the caller.
    env->DeleteLocalRef(reachable);
    env->DeleteLocalRef(gnids);
    env->DeleteLocalRef(reachable_list);
    env->DeleteLocalRef(links);
    return obj;
}

jobject build_route(JNIEnv *env, const preferred_route_config_t *r)
{
    jintArray switches = new_switches(env, r->switches);
    bool by_tci = r->route_type == ROUTE_BY_TCI;
    jint id = static_cast<jint>(r->tci_id);
    // The reverse of read_route: the one stored ID goes into one of the last two arguments and 0
    // into the other. An ID of 5 gives (0, 5) for a route by TCI and (5, 0) otherwise.
    jobject obj = new_object(env, CLASS_ROUTE, CTOR_ROUTE, static_cast<jint>(r->striping_level),
                             static_cast<jint>(r->routing_method), static_cast<jint>(r->nswitches), switches,
                             static_cast<jint>(r->route_type), by_tci ? 0 : id, by_tci ? id : 0);
    env->DeleteLocalRef(switches);
    return obj;
}

// A policy without routes gets an empty array, not null.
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

jobject build_stripe_group(JNIEnv *env, const stripe_group_config_t *g)
{
    // Copies all NSTRIPE_TCIS slots, not just the first ntcis; the count goes to the constructor
    // separately.
    jint ids[NSTRIPE_TCIS];
    for (int k = 0; k < NSTRIPE_TCIS; k++) {
        ids[k] = static_cast<jint>(g->tcis[k]);
    }
    jintArray list = new_ints(env, ids, NSTRIPE_TCIS);
    jobject obj = new_object(env, CLASS_STRIPE_GROUP, CTOR_STRIPE_GROUP, static_cast<jint>(g->group_id),
                             static_cast<jint>(g->ntcis), list);
    env->DeleteLocalRef(list);
    return obj;
}

jobject build_routing(JNIEnv *env, const routing_config_t *r)
{
    // The TCIData signature, written out whole like the library's (its formation at run
    // time, once a call, would cost a hundred nanoseconds of a call of milliseconds).
    const char *sig = CTOR_TCI_DATA;
    jobjectArray tcis = new_array(env, CLASS_TCI_DATA, sig, r->ntcis);
    for (int i = 0; i < r->ntcis; i++) {
        store(env, tcis, i, build_tci(env, r->tcis[i], sig));
    }
    jobjectArray groups = new_array(env, CLASS_STRIPE_GROUP, CTOR_STRIPE_GROUP, r->nstripe_groups);
    for (int i = 0; i < r->nstripe_groups; i++) {
        store(env, groups, i, build_stripe_group(env, r->stripe_groups[i]));
    }
    // The three arrays are built one after the other and stay referenced until the constructor has
    // taken them, while store releases their elements along the way.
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

// The record's text up to its NUL, which the store's records always hold within the buffer.
jstring new_hostname(JNIEnv *env, const char *buffer)
{
    return env->NewStringUTF(buffer);
}

jobject build_member(JNIEnv *env, const member_config_t *m)
{
    jintArray imported = new_bytes(env, m->imported_ncslices, NNCSLICES);
    jintArray exported = new_bytes(env, m->exported_ncslices, NNCSLICES);
    jstring host = new_hostname(env, m->hostname);
    // The constructor takes exported before imported, the reverse of the order in which they are
    // built above. Both are jintArray, so the compiler would not notice a swap.
    jobject obj = new_object(env, CLASS_NET_MEMBER, CTOR_NET_MEMBER, static_cast<jint>(m->cnodeid),
                             static_cast<jlong>(m->fmnodeid), host, exported, imported,
                             static_cast<jint>(m->comm_ncslice), static_cast<jlong>(m->comm_offset),
                             static_cast<jlong>(m->local_offset));
    env->DeleteLocalRef(imported);
    env->DeleteLocalRef(exported);
    env->DeleteLocalRef(host);
    return obj;
}

} // namespace

// Must run before the first floor_line: until then the filler is all NULs, and a line would have
// no newline.
void floor_init()
{
    std::memset(filler, '.', sizeof filler);
    // The newline sits at index 510, the last byte that floor_line writes for any length; index
    // 511 is never written.
    filler[LINE_SIZE - 2] = '\n';
}

// Reads a whole Java configuration into a new tree of records, which the caller owns and must
// release, or returns null when the root cannot be allocated. The log lines come from
// version_stamp (one) and read_members, so a tree of four members writes 56.
controller_config_t *floor_write(JNIEnv *env, jobject configuration)
{
    auto *root = static_cast<controller_config_t *>(std::calloc(1, sizeof(controller_config_t)));
    if (root == nullptr) {
        return nullptr;
    }
    jobject c = get_object(env, configuration, "controller", SIG_OBJECT(CLASS_RSM_CONTROLLER));
    root->config_protocol_version = static_cast<uint32_t>(get_int(env, c, "config_protocol_version"));
    root->controller_id = static_cast<uint32_t>(get_int(env, c, "controller_id"));
    // Read with get_long and not get_uint64, so the controller's node ID writes no log line, while
    // each member's does.
    root->fmnodeid = get_long(env, c, "fmnode_id");
    jsize units = get_string_length(env, c);
    get_hostname(env, c, units, root->hostname, sizeof root->hostname);
    root->version_stamp = get_uint64(env, c, "version_stamp");
    root->cnodeid = static_cast<uint8_t>(get_int(env, c, "cnodeid"));
    // Set here because read_members takes its count from the root. The routing tree is read in
    // between, before the members.
    root->nmembers = get_array_length(env, c, "members", SIG_ARRAY(CLASS_NET_MEMBER));
    root->routing = static_cast<routing_config_t *>(std::calloc(1, sizeof(routing_config_t)));
    read_routing(env, c, root->routing);
    read_members(env, c, root);
    env->DeleteLocalRef(c);
    return root;
}

// Builds the Java configuration from the inside out, as each constructor needs its parts ready. It
// leaves the records unchanged, writes no log line and hands the caller one local reference.
jobject floor_read(JNIEnv *env, const controller_config_t *root)
{
    jobject routing = build_routing(env, root->routing);
    jobjectArray members = new_array(env, CLASS_NET_MEMBER, CTOR_NET_MEMBER, root->nmembers);
    for (int i = 0; i < root->nmembers; i++) {
        store(env, members, i, build_member(env, root->members[i]));
    }
    jstring host = new_hostname(env, root->hostname);
    jobject controller = new_object(env, CLASS_RSM_CONTROLLER, CTOR_RSM_CONTROLLER,
                                    static_cast<jint>(root->config_protocol_version),
                                    static_cast<jint>(root->controller_id), static_cast<jlong>(root->fmnodeid), host,
                                    static_cast<jlong>(root->version_stamp), static_cast<jint>(root->cnodeid), routing,
                                    members);
    // The controller now refers to its parts, so their local references are no longer needed; the
    // same holds for the controller once the configuration has it.
    env->DeleteLocalRef(routing);
    env->DeleteLocalRef(members);
    env->DeleteLocalRef(host);
    jobject configuration = new_object(env, CLASS_RSM_CONFIGURATION, CTOR_RSM_CONFIGURATION, controller);
    env->DeleteLocalRef(controller);
    return configuration;
}

// Writes the log lines of all links first and builds the array afterwards. A link costs ten lines
// (begin, eight fields, end) and six JNI calls, four in new_object and two in store. With a count
// of 0 nothing is logged and the array is empty.
jobjectArray floor_links(JNIEnv *env, const link_kstat_t *links, int count)
{
    for (int i = 0; i < count; i++) {
        const link_kstat_t &l = links[i];
        // The order must be that of TRACE_LINK_FIELDS, since value k is measured with format k,
        // and that table needs an entry for each of the eight.
        const int32_t fields[] = {l.controller_id,  l.local_tci_port,  l.local_link,  l.remote_cnodeid,
                                  l.remote_tnodeid, l.remote_tci_port, l.remote_link, l.status};
        floor_text(TRACE_LINK_BEGIN);
        for (size_t k = 0; k < sizeof fields / sizeof fields[0]; k++) {
            floor_number(TRACE_LINK_FIELDS[k], 2, fields[k]);
        }
        floor_text(TRACE_LINK_END);
    }
    jobjectArray array = new_object_array(env, CLASS_LINK_DATA_KSTAT, count);
    for (int i = 0; i < count; i++) {
        const link_kstat_t &l = links[i];
        // The constructor's arguments follow the order of the fields in the log lines above.
        store(env, array, i,
              new_object(env, CLASS_LINK_DATA_KSTAT, CTOR_LINK_DATA_KSTAT, l.controller_id, l.local_tci_port,
                         l.local_link, l.remote_cnodeid, l.remote_tnodeid, l.remote_tci_port, l.remote_link,
                         l.status));
    }
    return array;
}
