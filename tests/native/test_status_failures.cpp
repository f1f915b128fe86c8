// Status objects whose constructors fail: this executable runs with the replacement status
// classes of tests/native/throwing ahead of the library's own, each throwing for the
// marker value -77. Every level of a failing build logs on the way out, the VM's error
// stays pending, and every array received is still released once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "fakes/fake_zezoded.h"
#include "harness/jvm.h"

namespace {

// The marker of StatusMarker.java.
constexpr int MARK = -77;
// A string literal, so that the compiler joins it to the literal after it: the same prefix serves
// the class names given to FindClass and the class paths inside the expected log lines.
#define COMMON "com/kel/tolvane/fabric_management/pmgrs/common/"

// Reads the static counter of a replacement class and sets it back to zero, so each call gives the
// constructions since the last one. A missing class or field records a test failure and gives -1;
// the pending JNI error is cleared first, because the calls that follow may not run with one.
int constructed(JNIEnv *env, const char *class_name)
{
    jclass cls = env->FindClass(class_name);
    if (cls == nullptr) {
        env->ExceptionClear();
        ADD_FAILURE() << "no class " << class_name;
        return -1;
    }
    // The missing field is the sign that the library's own class was loaded ahead of the
    // replacement; without this check the marker value would throw nothing and the tests would
    // fail for unclear reasons.
    jfieldID fid = env->GetStaticFieldID(cls, "constructed", "I");
    if (fid == nullptr) {
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        ADD_FAILURE() << class_name << " is the library's own, not the replacement: run through ctest";
        return -1;
    }
    jint n = env->GetStaticIntField(cls, fid);
    env->SetStaticIntField(cls, fid, 0);
    env->DeleteLocalRef(cls);
    return n;
}

// Members initialise in declaration order, so env must stay above frame, which is built from it.
// The frame lasts as long as the fixture, so one frame serves a whole test body, loops included.
class Failures : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
    FakeStats &fake = fake_stats();

    void SetUp() override
    {
        fake_stats_reset();
        // The counters are static fields of classes that stay loaded between tests. Reading each
        // one here, with the result dropped, zeroes it, so a test counts its own objects alone.
        for (const char *c : {COMMON "LinkData_kstat", COMMON "RsmTCIData_kstat", COMMON "RouteData_kstat_TCILink",
                              COMMON "RouteData_kstat_TCI", COMMON "RouteData_kstat"}) {
            constructed(env, c);
        }
    }
    void TearDown() override
    {
        // The release check must come before the reset, which puts the fake back to its starting
        // state.
        EXPECT_TRUE(EveryArrayReleasedOnce());
        fake_stats_reset();
    }
};

// The marker sits at index 3 of 5 so that a failure has finished objects before it and an untried
// record after it. The other four records carry 0 in that place.
std::vector<link_kstat_t> five_links_failing_at_3()
{
    std::vector<link_kstat_t> links;
    for (int i = 0; i < 5; i++) {
        links.push_back(make_link(0, 0, i, 1, 1, 1, 1, i == 3 ? MARK : 0));
    }
    return links;
}

// The innermost level logs first. Both forms of getLinks and getRouteLinks are expected to end
// with these same three lines.
const std::vector<std::string> LINK_FAILURE = {
    "divizira: Could not find create object " COMMON "LinkData_kstat\n",
    "divizira: Could not create Java LinkData_kstat\n", "divizira: NULL LinkData_kstat\n"};

TEST_F(Failures, ALinkFailingAtIndex3Of5EndsTheBuildWithItsThreeMessages)
{
    fake.all_links.records = five_links_failing_at_3();
    // Starts as a non-null value that is only ever compared, so the null check below proves that
    // the call returned null and not that the variable was left alone.
    jobjectArray links = reinterpret_cast<jobjectArray>(1);
    Output o = capture([&] { links = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(env, nullptr); });
    EXPECT_EQ(links, nullptr);
    std::vector<std::string> messages = log_messages(o.err);
    // 5 records of ten debug lines plus 3 failure lines make 53: all five records are logged
    // although the build stops at the fourth. This is an ASSERT because the next line steps back
    // three messages from the end.
    ASSERT_EQ(messages.size(), 5u * 10 + 3);  // the debug lines come first, then the failure
    EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()), LINK_FAILURE);
    EXPECT_TRUE(ExceptionIs(env, "java.lang.IllegalStateException", "marked LinkData_kstat"));
    EXPECT_EQ(constructed(env, COMMON "LinkData_kstat"), 4);  // indexes 0 to 3; 4 never tried
}

TEST_F(Failures, AFailedBuildStillReleasesTheJoinedLinksAndTheIdentities)
{
    fake.tcis.records = {make_tci(1, 0, 0), make_tci(2, 1, 0)};
    std::vector<link_kstat_t> links = five_links_failing_at_3();
    // The five links are split over two TCIs of controller 0: indexes 0 and 1 go to key 1, indexes
    // 2 to 4 to key 2. The marked link is thus the second one of the second array, and the failure
    // comes after links of both arrays have been joined.
    fake.tci_links[{1, 0}].records.assign(links.begin(), links.begin() + 2);
    fake.tci_links[{2, 0}].records.assign(links.begin() + 2, links.end());
    jobjectArray result = reinterpret_cast<jobjectArray>(1);
    Output o = capture([&] { result = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(
                                 env, nullptr, -1, 0); });
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(LogIs(o.err, LINK_FAILURE));
    EXPECT_TRUE(ExceptionIs(env, "java.lang.IllegalStateException", "marked LinkData_kstat"));

    // Drops the first query's script, so getRouteLinks runs with nothing but its own links set.
    fake_stats_reset();
    fake.route_links.records = five_links_failing_at_3();
    jstring host = jstr(env, "node1");
    o = capture([&] { result = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRouteLinks(
                          env, nullptr, host, 0); });
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(LogIs(o.err, LINK_FAILURE));
    EXPECT_TRUE(ExceptionIs(env, "java.lang.IllegalStateException", "marked LinkData_kstat"));
}

TEST_F(Failures, AFailingTciEndsGetTcis)
{
    // The marked record is the second of three, so the counter must read 2 at the end: one
    // finished object and the one that threw, with the third never tried.
    fake.tcis.records = {make_tci(1, 0, 0), make_tci(2, MARK, 0), make_tci(3, 2, 0)};
    jobjectArray tcis = reinterpret_cast<jobjectArray>(1);
    Output o = capture([&] { tcis = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getTcis(env, nullptr); });
    EXPECT_EQ(tcis, nullptr);
    EXPECT_TRUE(LogIs(o.err, {"divizira: Could not find create object " COMMON "RsmTCIData_kstat\n",
                              "divizira: Could not create Java RsmTCIData_kstat\n",
                              "divizira: NULL RsmTCIkData_kstat\n"}));
    EXPECT_TRUE(ExceptionIs(env, "java.lang.IllegalStateException", "marked RsmTCIData_kstat"));
    // Comes after the exception check because constructed calls FindClass, which JNI does not
    // allow while an exception is pending.
    EXPECT_EQ(constructed(env, COMMON "RsmTCIData_kstat"), 2);
}

TEST_F(Failures, ARouteFailsAtEveryLevelInnermostFirst)
{
    struct Case {
        const char *what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing. Each
        // puts the marker in one field of an otherwise valid record.
        void (*mark)(route_kstat_t &);
        std::vector<std::string> log;
        const char *exception;
        // Constructor runs expected for the outer RouteData_kstat. It is 0 when a link or TCI
        // entry fails, since those are built before the route object, and 1 when the route itself
        // throws, since the counter includes the failing object.
        int route_objects;
    } cases[] = {
        {"link entry", [](route_kstat_t &r) { r.link_info_a[1][1] = MARK; },
         {"divizira: Could not find create object " COMMON "RouteData_kstat_TCILink\n",
          "divizira: Could not create Java RouteData_kstat_TCILink\n",
          "divizira: Could not create Java RouteData_kstat_TCI\n", "NULL jrouteTCIs was returned"},
         "marked RouteData_kstat_TCILink", 0},
        {"TCI entry", [](route_kstat_t &r) { r.tci_info_a[1] = MARK; },
         {"divizira: Could not find create object " COMMON "RouteData_kstat_TCI\n",
          "divizira: Could not create Java RouteData_kstat_TCI\n", "NULL jrouteTCIs was returned"},
         "marked RouteData_kstat_TCI", 0},
        {"route", [](route_kstat_t &r) { r.route_info_a = MARK; },
         {"divizira: Could not find create object " COMMON "RouteData_kstat\n",
          "divizira: Could not create Java RouteData_kstat\n"},
         "marked RouteData_kstat", 1},
    };
    for (const Case &c : cases) {
        // A fresh record removes the marker of the previous case. With two TCIs of two links each,
        // a marker at [1][1] is the last link of the last TCI, so every other link entry comes
        // before it.
        fake.route = route_kstat_t{};
        fake.route.ntcis = 2;
        fake.route.nlinks[0] = 2;
        fake.route.nlinks[1] = 2;
        c.mark(fake.route);
        jstring host = jstr(env, "node1");
        jobject route = reinterpret_cast<jobject>(1);
        Output o = capture([&] { route = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRoute(
                                     env, nullptr, host, 0); });
        // The frame spans all the cases, so the string is released in each round. DeleteLocalRef
        // is one of the few JNI calls allowed while the exception from getRoute is still pending.
        env->DeleteLocalRef(host);
        EXPECT_EQ(route, nullptr) << c.what;
        EXPECT_TRUE(LogIs(o.err, c.log)) << c.what;
        EXPECT_TRUE(ExceptionIs(env, "java.lang.IllegalStateException", c.exception)) << c.what;
        EXPECT_EQ(constructed(env, COMMON "RouteData_kstat"), c.route_objects) << c.what;
    }
}

} // namespace
