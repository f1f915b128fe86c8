// The status builders: status records to Java status objects.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "divizira_status_to_java.h"
#include "harness/jvm.h"
#include "fixtures/status_fields.h"

namespace {

// Dotted, the form in which Java reports class names, whereas the two signatures below are JNI
// descriptors: slashes, with "[L" and ";" around the element class of an array.
constexpr const char *PKG = "com.kel.tolvane.fabric_management.pmgrs.common.";
constexpr const char *SIG_TCIS = "[Lcom/kel/tolvane/fabric_management/pmgrs/common/RouteData_kstat_TCI;";
constexpr const char *SIG_TCI_LINKS = "[Lcom/kel/tolvane/fabric_management/pmgrs/common/RouteData_kstat_TCILink;";

// Fills the record by position, not by field name: the int at offset 4 * f gets base + f, so a
// base of -3 gives -3 to 4. It relies on the eight int fields lying next to each other from
// controller_id on, and so also pins down that layout.
link_kstat_t link_record(int base, unsigned char further)
{
    link_kstat_t l{};
    int32_t *fields = &l.controller_id;
    for (int f = 0; f < 8; f++) {
        fields[f] = base + f;
    }
    std::memset(l.further, further, sizeof l.further);
    return l;
}

// Writes at a byte offset from the start of the record, so a test can state the layout
// independently of the declared fields. memcpy keeps this valid for whatever alignment the offset
// has.
void put_int(route_kstat_t &route, size_t offset, int32_t value)
{
    std::memcpy(reinterpret_cast<unsigned char *>(&route) + offset, &value, sizeof value);
}

// Needs no fake and no reset: the builders are given records that live in the test itself. env
// comes before frame because frame is initialised from it.
class Kstat : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
};

TEST_F(Kstat, LinkCarriesItsEightFieldsInOffsetOrderAndNotTheFurtherBytes)
{
    // Two records alike but for the 60 further bytes make equal objects.
    for (unsigned char further : {0x00, 0xff, 0x5a}) {
        link_kstat_t record = link_record(-3, further);
        jobject link = nullptr;
        Output o = capture([&] { link = create_kstat_link(env, &record); });
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(class_name_of(env, link), std::string(PKG) + "LinkData_kstat");
        // Starting below zero also shows that the values stay signed on their way to Java.
        EXPECT_EQ(link_values(env, link), (std::vector<int>{-3, -2, -1, 0, 1, 2, 3, 4}));
        EXPECT_TRUE(o.err.empty());
        env->DeleteLocalRef(link);
    }
}

TEST_F(Kstat, LinksAreBuiltInArrayOrder92BytesApartAndThePointerIsLeftAlone)
{
    // A record is eight ints and 60 further bytes, 32 + 60 = 92. Each record has its own filler,
    // so a wrong step between records would bring filler bytes or a neighbour's fields into the
    // values.
    link_kstat_t records[3] = {link_record(10, 0x11), link_record(20, 0x22), link_record(30, 0x33)};
    link_kstat_t *pointer = records;
    jobjectArray links = nullptr;
    Output o = capture([&] { links = create_kstat_links(env, 3, &pointer); });
    ASSERT_NE(links, nullptr);
    // The builder gets the address of the pointer but must not advance it: callers still need the
    // start of the array afterwards to release it.
    EXPECT_EQ(pointer, records);
    auto values = links_values(env, links);
    ASSERT_EQ(values.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(values[i][0], 10 * (i + 1));
        EXPECT_EQ(values[i][7], 10 * (i + 1) + 7);
    }
    EXPECT_TRUE(NoException(env));
    EXPECT_TRUE(o.err.empty());
}

TEST_F(Kstat, TciGivesControllerFirstThenPortIdAndNeverTheKey)
{
    // Each identity is key, port id, controller. {900, 3, 1} must come out as controller 1 and
    // port id 3, with 900 appearing nowhere.
    tci_portid_t records[2] = {{900, 3, 1}, {901, 0, 7}};
    tci_portid_t *pointer = records;
    jobjectArray tcis = nullptr;
    capture([&] { tcis = create_kstat_tcis(env, 2, &pointer); });
    ASSERT_NE(tcis, nullptr);
    ASSERT_EQ(env->GetArrayLength(tcis), 2);
    int expected[2][2] = {{1, 3}, {7, 0}};
    for (int i = 0; i < 2; i++) {
        jobject tci = env->GetObjectArrayElement(tcis, i);
        EXPECT_EQ(class_name_of(env, tci), std::string(PKG) + "RsmTCIData_kstat");
        EXPECT_EQ(int_field(env, tci, "controller_id"), expected[i][0]);
        EXPECT_EQ(int_field(env, tci, "portid"), expected[i][1]);
        env->DeleteLocalRef(tci);
    }
}

// Each element's reference is deleted once stored: a build of many elements stays within
// the local frame's capacity, which -Xcheck:jni would otherwise report.
TEST_F(Kstat, LargeArraysHoldABoundedNumberOfLocalReferences)
{
    std::vector<link_kstat_t> records(5000, link_record(1, 0));
    std::vector<tci_portid_t> identities(5000, tci_portid_t{1, 2, 3});
    link_kstat_t *links = records.data();
    tci_portid_t *tcis = identities.data();
    Output o = capture([&] {
        // Sixteen references against 5000 elements per array: a builder that kept a reference for
        // each element would far exceed the frame. The frame closes inside the captured block, and
        // with it go the two finished arrays.
        NativeFrame inner(env, 16);
        EXPECT_NE(create_kstat_links(env, 5000, &links), nullptr);
        EXPECT_NE(create_kstat_tcis(env, 5000, &tcis), nullptr);
    });
    EXPECT_TRUE(o.err.empty()) << o.err.substr(0, 400);
}

TEST_F(Kstat, RouteTakesItsHeaderAndEveryEntryInUse)
{
    route_kstat_t route{};
    route.route_state = -5;  // only the query looks at route_state
    route.route_info_a = 11;
    route.ntcis = 2;
    route.route_info_b = 12;
    route.route_info_c = 13;
    for (int i = 0; i < 2; i++) {
        route.tci_info_a[i] = 100 + i;
        route.tci_info_b[i] = 200 + i;
        route.nlinks[i] = i == 0 ? 0 : 3;  // an entry with no link entries
    }
    // Link entry [1][2] from offsets 92, 156 and 220; [1][0] and [1][1] through the fields.
    put_int(route, 92, 1012);
    // Entry [1][2] is number 1 * 4 + 2 = 6 of a four by four table of ints, so it lies 24 bytes
    // in. The three tables start at 68, 132 and 196, 64 bytes apart, which gives 92, 156 and 220.
    put_int(route, 156, 2012);
    put_int(route, 220, 3012);
    for (int j = 0; j < 2; j++) {
        route.link_info_a[1][j] = 1010 + j;
        route.link_info_b[1][j] = 2010 + j;
        route.link_info_c[1][j] = 3010 + j;
    }
    // Never read: beyond ntcis, and beyond nlinks[i].
    route.nlinks[2] = 99;
    // Entry 0 has no link entries, so this value must not surface. Likewise the 99 above would be
    // refused as a count if entry 2 were looked at, but ntcis is 2.
    route.link_info_a[0][0] = -1;

    jobject obj = nullptr;
    Output o = capture([&] { obj = create_route_kstat(env, &route); });
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(o.err.empty());
    EXPECT_EQ(class_name_of(env, obj), std::string(PKG) + "RouteData_kstat");
    EXPECT_EQ(int_field(env, obj, "route_state"), -5);
    EXPECT_EQ(int_field(env, obj, "route_info_a"), 11);
    EXPECT_EQ(int_field(env, obj, "ntcis"), 2);
    EXPECT_EQ(int_field(env, obj, "route_info_b"), 12);
    EXPECT_EQ(int_field(env, obj, "route_info_c"), 13);
    jobjectArray tcis = array_field(env, obj, "tcis", SIG_TCIS);
    ASSERT_NE(tcis, nullptr);
    ASSERT_EQ(env->GetArrayLength(tcis), 2);
    for (int i = 0; i < 2; i++) {
        jobject tci = env->GetObjectArrayElement(tcis, i);
        EXPECT_EQ(int_field(env, tci, "tci_info_a"), 100 + i);
        EXPECT_EQ(int_field(env, tci, "tci_info_b"), 200 + i);
        EXPECT_EQ(int_field(env, tci, "nlinks"), route.nlinks[i]);
        jobjectArray links = array_field(env, tci, "links", SIG_TCI_LINKS);
        ASSERT_NE(links, nullptr);  // an entry with no link entries has an empty array
        ASSERT_EQ(env->GetArrayLength(links), route.nlinks[i]);
        // Entry 0 skips this loop. For entry 1, j = 0 and 1 read what was set through the fields,
        // and j = 2 reads 1012, 2012 and 3012 written by offset, so both views of the record must
        // agree.
        for (int j = 0; j < route.nlinks[i]; j++) {
            jobject link = env->GetObjectArrayElement(links, j);
            EXPECT_EQ(int_field(env, link, "link_info_a"), 1010 + j);
            EXPECT_EQ(int_field(env, link, "link_info_b"), 2010 + j);
            EXPECT_EQ(int_field(env, link, "link_info_c"), 3010 + j);
            env->DeleteLocalRef(link);
        }
        env->DeleteLocalRef(links);
        env->DeleteLocalRef(tci);
    }
}

// No entries gives an array of length 0, not null, so Java code can loop over it without a check.
// The 7 in nlinks[0] exceeds the four link entries there is room for and would have the record
// refused if it were examined.
TEST_F(Kstat, RouteWithNoTciEntriesHasAnEmptyTciArray)
{
    route_kstat_t route{};
    route.nlinks[0] = 7;  // beyond ntcis: never read
    jobject obj = nullptr;
    capture([&] { obj = create_route_kstat(env, &route); });
    ASSERT_NE(obj, nullptr);
    jobjectArray tcis = array_field(env, obj, "tcis", SIG_TCIS);
    ASSERT_NE(tcis, nullptr);
    EXPECT_EQ(env->GetArrayLength(tcis), 0);
}

// A count that does not fit the record's tables marks a corrupt record: it is refused as
// a whole rather than read past its tables or shown in part.
TEST_F(Kstat, RouteWithCountsBeyondItsTablesIsRefused)
{
    // A bad ntcis is refused before any entry is built and logs two lines. A bad nlinks is found
    // at its entry and logs one more, for the entry that could not be created. With ntcis 4 and
    // entry 3 at fault, the three good entries before it are given up too.
    struct Case {
        int ntcis;
        int bad_entry;  // -1: ntcis itself is the bad count
        int nlinks;
        std::vector<std::string> log;
    } cases[] = {
        {5, -1, 0, {"divizira: route record holds 5 TCI entries, room for 4\n", "NULL jrouteTCIs was returned"}},
        {-1, -1, 0, {"divizira: route record holds -1 TCI entries, room for 4\n", "NULL jrouteTCIs was returned"}},
        {4, 3, 5,
         {"divizira: route TCI entry 3 holds 5 link entries, room for 4\n",
          "divizira: Could not create Java RouteData_kstat_TCI\n", "NULL jrouteTCIs was returned"}},
        {2, 1, -2,
         {"divizira: route TCI entry 1 holds -2 link entries, room for 4\n",
          "divizira: Could not create Java RouteData_kstat_TCI\n", "NULL jrouteTCIs was returned"}},
    };
    for (const Case &c : cases) {
        route_kstat_t route{};
        route.ntcis = c.ntcis;
        for (int i = 0; i < 4; i++) {
            // The remaining entries get 4, the largest count that fits, so nothing but the
            // intended count can cause the refusal. With bad_entry at -1 no index matches and
            // every nlinks is valid.
            route.nlinks[i] = i == c.bad_entry ? c.nlinks : 4;
        }
        jobject obj = reinterpret_cast<jobject>(1);
        Output o = capture([&] { obj = create_route_kstat(env, &route); });
        EXPECT_EQ(obj, nullptr) << c.ntcis;
        EXPECT_TRUE(LogIs(o.err, c.log));
        // A corrupt record is reported through the log and a null result, with no Java exception
        // left pending.
        EXPECT_TRUE(NoException(env));
    }
}

// Shows that 4 is still accepted for both counts, the other side of the limit that the previous
// test crosses with 5.
TEST_F(Kstat, RouteEntriesHoldingFourEachAreBuiltWhole)
{
    route_kstat_t route{};
    route.ntcis = 4;
    for (int i = 0; i < 4; i++) {
        route.nlinks[i] = 4;
        for (int j = 0; j < 4; j++) {
            // 10 * i + j gives each of the sixteen entries its own value. The last, [3][3], is 33,
            // and finding it in the last link of the last TCI shows that neither loop ended early
            // and that the indices were not exchanged.
            route.link_info_c[i][j] = 10 * i + j;
        }
    }
    jobject obj = nullptr;
    capture([&] { obj = create_route_kstat(env, &route); });
    ASSERT_NE(obj, nullptr);
    jobjectArray tcis = array_field(env, obj, "tcis", SIG_TCIS);
    ASSERT_EQ(env->GetArrayLength(tcis), 4);
    jobject last = env->GetObjectArrayElement(tcis, 3);
    jobjectArray links = array_field(env, last, "links", SIG_TCI_LINKS);
    ASSERT_EQ(env->GetArrayLength(links), 4);
    jobject link = env->GetObjectArrayElement(links, 3);
    EXPECT_EQ(int_field(env, link, "link_info_c"), 33);
}

} // namespace
