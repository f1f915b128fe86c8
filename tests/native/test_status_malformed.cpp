// Malformed status records from the statistics library, at random (fixed seed,
// reproducible): route records whose counts run past their tables or below zero, identity
// and link arrays of every size down to none and negative counts, a huge link array.
// Every query answers a well-formed Java result or null, never reads past a table, leaves
// no exception of its own, and releases every array it received exactly once.
// DIVIZIRA_FUZZ_CASES sets the number of cases (default 1500), DIVIZIRA_FUZZ_SEED the seed.
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "fakes/fake_zezoded.h"
#include "harness/jvm.h"
#include "jni_utils.h"

namespace {

// An unset or empty variable gives the fallback. strtol reads the leading number and ignores the
// rest, so "200x" gives 200 and text without a number gives 0.
long env_number(const char *name, long fallback)
{
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// Finds the field through the object's own class, so the caller names only the field. The name
// must be that of an int field, as the signature is fixed to "I".
jint int_field(JNIEnv *env, jobject obj, const char *name)
{
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    return env->GetIntField(obj, env->GetFieldID(cls.get(), name, "I"));
}

// Gives a new local reference that belongs to the caller; the callers below hold it in a LocalRef
// so that it does not pile up over the loops.
jobject object_field(JNIEnv *env, jobject obj, const char *name, const char *sig)
{
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    return env->GetObjectField(obj, env->GetFieldID(cls.get(), name, sig));
}

// GoogleTest builds a new fixture for each test, so the generator starts from the seed again every
// time and a test draws the same cases alone or after others. Within a test the cases share one
// generator: adding or moving a draw changes all the cases after it.
class MalformedStatus : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    FakeStats &fake = fake_stats();
    std::mt19937 rng{static_cast<unsigned>(env_number("DIVIZIRA_FUZZ_SEED", 20261222))};
    int cases = static_cast<int>(env_number("DIVIZIRA_FUZZ_CASES", 1500));

    int any(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // A count as a faulty library might report it: negative, zero, small, or large.
    int odd_count(int large)
    {
        // Of the six equally likely draws, one gives -1 to -3, one gives 0, one gives the large
        // count, and the remaining three give 1 to 6.
        switch (any(0, 5)) {
        case 0: return -any(1, 3);
        case 1: return 0;
        case 2: return large;
        default: return any(1, 6);
        }
    }

    // Builds n records with random field values, some of them below zero. Callers pass the count
    // cut off at 0 and set the reported count separately, so a negative count goes with an empty
    // array.
    std::vector<link_kstat_t> links(int n, int controller)
    {
        std::vector<link_kstat_t> v;
        for (int i = 0; i < n; i++) {
            v.push_back(make_link(controller, any(-5, 5), i, any(0, 255), any(0, 15), any(0, 3), any(0, 2),
                                  any(-1, 3), static_cast<unsigned char>(any(0, 255))));
        }
        return v;
    }

    void SetUp() override { fake_stats_reset(); }
    void TearDown() override { fake_stats_reset(); }

    // Runs one query in a frame like the VM's; returns the result's array length, or -1 for null.
    template <typename Call>
    jsize run(int index, Call call)
    {
        // The result is a local reference of this frame and ends with it, so only its length
        // leaves the method.
        NativeFrame frame(env);
        jobject result = nullptr;
        capture([&] { result = call(); });
        EXPECT_TRUE(NoException(env)) << "case " << index;
        EXPECT_TRUE(EveryArrayReleasedOnce()) << "case " << index;
        // An empty array would give 0 and null gives -1, which lets the callers tell the two
        // apart.
        jsize n = result == nullptr ? -1 : env->GetArrayLength(static_cast<jarray>(result));
        // Clears the script as well as the release records, so callers must work out what they
        // expect before calling run, and must script the fake again before the next query.
        fake_stats_reset();
        return n;
    }
};

TEST_F(MalformedStatus, RouteRecordsWithCountsPastTheirTables)
{
    for (int index = 0; index < cases; index++) {
        // A frame for each case, so that the route and host string of one case do not add to those
        // of the next.
        NativeFrame frame(env);
        route_kstat_t &r = fake.route;
        r = route_kstat_t{};
        r.route_state = any(-2, 3);
        r.ntcis = any(-3, 8);
        // Every slot is filled, including those at or beyond ntcis, so a bad link count may also
        // stand where the library has no reason to look.
        for (int i = 0; i < ROUTE_MAX_TCIS; i++) {
            r.nlinks[i] = any(-3, 8);
            r.tci_info_a[i] = any(-100, 100);
            for (int j = 0; j < ROUTE_MAX_LINKS; j++) {
                r.link_info_a[i][j] = any(-100, 100);
            }
        }
        fake.route_result = any(0, 5) == 0 ? -1 : 0;
        // Mirrors the rule for an acceptable record: ntcis fits its table, and so do the link
        // counts of the first ntcis entries. ntcis is tested first, which keeps the loop inside
        // nlinks, and the loop stops at the first bad count. With ntcis 2 and nlinks 3, -1 the
        // record is refused; with ntcis 0 it is accepted whatever nlinks holds.
        bool in_tables = r.ntcis >= 0 && r.ntcis <= ROUTE_MAX_TCIS;
        for (int i = 0; in_tables && i < r.ntcis; i++) {
            in_tables = r.nlinks[i] >= 0 && r.nlinks[i] <= ROUTE_MAX_LINKS;
        }
        jobject route = nullptr;
        capture([&] { route = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRoute(
                          env, nullptr, jstr(env, "node1.example"), 0); });
        ASSERT_TRUE(NoException(env)) << "case " << index;
        // A route is expected only if the library call succeeds, a route state is present and the
        // counts fit. Any other mix must give null without an exception.
        bool expected = fake.route_result == 0 && r.route_state != ROUTE_STATE_NONE && in_tables;
        ASSERT_EQ(route != nullptr, expected) << "case " << index << ": ntcis " << r.ntcis;
        if (route == nullptr) {
            continue;
        }
        EXPECT_EQ(int_field(env, route, "ntcis"), r.ntcis);
        LocalRef<jobject> tcis(env, object_field(env, route, "tcis",
                                             "[Lcom/kel/tolvane/fabric_management/pmgrs/common/RouteData_kstat_TCI;"));
        // An ASSERT, because the loop below indexes the array up to ntcis. For ntcis 0 the route
        // must hold an empty array.
        ASSERT_EQ(env->GetArrayLength(static_cast<jarray>(tcis.get())), r.ntcis);
        for (int i = 0; i < r.ntcis; i++) {
            LocalRef<jobject> tci(env, env->GetObjectArrayElement(static_cast<jobjectArray>(tcis.get()), i));
            LocalRef<jobject> tci_links(env, object_field(env, tci.get(), "links",
                                                      "[Lcom/kel/tolvane/fabric_management/pmgrs/common/RouteData_kstat_TCILink;"));
            EXPECT_EQ(env->GetArrayLength(static_cast<jarray>(tci_links.get())), r.nlinks[i]) << "case " << index;
        }
    }
}

TEST_F(MalformedStatus, IdentityAndLinkArraysOfEverySize)
{
    for (int index = 0; index < cases; index++) {
        int controller = any(-1, 2);
        int ntcis = odd_count(any(7, 40));
        // The records follow the count cut off at 0, while the count reported further down stays
        // as drawn: -2 gives no records and a reported count of -2.
        for (int i = 0; i < std::max(ntcis, 0); i++) {
            tci_portid_t t = make_tci(100 + i, any(-1, 3), any(-1, 2));
            fake.tcis.records.push_back(t);
            int n = odd_count(any(50, 400));
            // Links are filed under the queried controller even for a TCI that belongs to another
            // one. A query that failed to leave out such TCIs would find their links and return
            // too many.
            Answer<link_kstat_t> &a = fake.tci_links[{t.tci_key, controller}];
            a.records = links(std::max(n, 0), controller);
            a.count = n;
        }
        fake.tcis.count = ntcis;

        // The expected result: every link of the controller's TCIs, in order.
        jsize expected = 0;
        // Must run before the query, since run resets the fake. For controller 1, TCIs with counts
        // 3 and -2 on it and one with 5 on controller 2 give 3: the negative count adds nothing
        // and the other controller's links are left out.
        for (const tci_portid_t &t : fake.tcis.records) {
            if (t.controller_id == controller) {
                expected += std::max(fake.tci_links[{t.tci_key, controller}].reported(), 0);
            }
        }
        jsize got = run(index, [&] {
            return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(env, nullptr, -1, controller);
        });
        // No links at all must come back as null, not as an empty array.
        ASSERT_EQ(got, expected > 0 ? expected : -1) << "case " << index;
    }
}

TEST_F(MalformedStatus, HugeAndEmptyLinkArrays)
{
    // The negative and zero counts must give null, while 1 and 200000 must give arrays of exactly
    // that length. The count also serves as the case label in failure messages.
    for (int n : {-7, 0, 1, 200000}) {
        fake.all_links.records = links(std::max(n, 0), 1);
        fake.all_links.count = n;
        jsize got = run(n, [&] { return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(env, nullptr); });
        EXPECT_EQ(got, n > 0 ? n : -1);

        // Scripted only now because the first run has already reset the fake.
        fake.route_links.records = links(std::max(n, 0), 1);
        fake.route_links.count = n;
        got = run(n, [&] {
            return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRouteLinks(env, nullptr,
                                                                                         jstr(env, "node2"), 1);
        });
        EXPECT_EQ(got, n > 0 ? n : -1);
    }
}

} // namespace
