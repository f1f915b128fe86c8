// The five fabric status queries over the scripted statistics fake, called as the VM calls
// them. The executable is linked with free and realloc wrapped, so every array the fake
// hands out is followed to its release.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira_status_queries.h"
#include "fakes/fake_zezoded.h"
#include "harness/jvm.h"
#include "fixtures/status_fields.h"

namespace {

// Logged both by getTcis and by getLinks(port, controller) when the identity fetch gives a zero or
// negative count. The two link queries that read no identities stay silent on an empty answer, so
// this line tells the cases apart.
constexpr const char *NO_TCIS = "No RSM TCIs were found\n";
constexpr const char *SIG_TCIS = "[Lcom/kel/tolvane/fabric_management/pmgrs/common/RouteData_kstat_TCI;";

using Links = std::vector<std::vector<int>>;

// Spreads n over several fields at offsets of ten, so that two fields swapped on the way to Java
// change the compared values. For n = 3 the arguments after it are 13, 23, 33, 43 and 53. The last
// argument carries n as a byte, which the join test finds again in the final further byte of the
// record.
link_kstat_t link_of(int controller, int port, int n)
{
    return make_link(controller, port, n, 10 + n, 20 + n, 30 + n, 40 + n, 50 + n, static_cast<unsigned char>(n));
}

// The order must match the one links_values reads from the Java objects, since the two results are
// compared element by element. The further bytes are left out because the Java link does not carry
// them.
std::vector<int> values_of(const link_kstat_t &l)
{
    return {l.controller_id, l.local_tci_port, l.local_link, l.remote_cnodeid,
            l.remote_tnodeid, l.remote_tci_port, l.remote_link, l.status};
}

// n runs from first to first + count - 1, so lists given different starts can be told apart after
// a join. links_of(2, 2, 5, 3) holds the records for n = 5, 6 and 7.
std::vector<link_kstat_t> links_of(int controller, int port, int first, int count)
{
    std::vector<link_kstat_t> links;
    for (int n = first; n < first + count; n++) {
        links.push_back(link_of(controller, port, n));
    }
    return links;
}

// Scripts the fake, calls a native query directly and checks the result, the captured log, the
// calls the library received and the release of its arrays. SetUp gives each test a fresh script,
// and TearDown makes the release check part of every test, including those derived from Route.
class Status : public ::testing::Test {
protected:
    // Declared before frame because members are initialised in declaration order and frame takes
    // env in its initialiser.
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
    // A reference to the shared fake, not a copy: what a test writes here is what the query called
    // next receives. It stays usable across fake_stats_reset, which several tests call in the
    // middle.
    FakeStats &fake = fake_stats();

    void SetUp() override { fake_stats_reset(); }
    void TearDown() override
    {
        // Checked before the reset, which starts a new script. A test that resets halfway and
        // cares about the arrays handed out so far has to make the same check itself first, as
        // ALaterDuplicateMatchReplacesTheEarlierLinks does.
        EXPECT_TRUE(EveryArrayReleasedOnce());
        fake_stats_reset();
    }

    // Port comes before controller, as in the native method, while link_of and links_of take the
    // controller first. The log goes out through o so that the returned array can be used directly
    // inside an expectation.
    jobjectArray get_links(int port, int controller, Output *o)
    {
        jobjectArray r = nullptr;
        *o = capture([&] { r = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(
                               env, nullptr, port, controller); });
        return r;
    }

    // A fresh script under which every query finds records: three_tcis(), TCIs 70 and 71
    // with 3 and 2 links, and n links of all routes and of the route.
    void every_query_answers(int n)
    {
        // Resetting first drops whatever an earlier loop round spoiled. TCI 72 also belongs to
        // controller 2 but gets no links here, so a query over that controller joins 3 and 2 links
        // and finds nothing at the third TCI.
        fake_stats_reset();
        three_tcis();
        fake.tci_links[{70, 2}].records = links_of(2, 0, 0, 3);
        fake.tci_links[{71, 2}].records = links_of(2, 1, 0, 2);
        fake.all_links.records = links_of(0, 0, 0, n);
        fake.route_links.records = links_of(0, 0, 0, n);
    }

    // Three TCIs of controller 2 (ports 0, 1, 2; keys 70, 71, 72) and one of controller 5.
    void three_tcis()
    {
        // The arguments are key, port id and controller. Controller 5's TCI stands between two of
        // controller 2's, so a walk that stopped at the first foreign controller would miss key
        // 72. It also shares port id 1 with key 71, so a match on the port alone would pick up too
        // much.
        fake.tcis.records = {make_tci(70, 0, 2), make_tci(71, 1, 2), make_tci(80, 1, 5), make_tci(72, 2, 2)};
    }
};

// --- getTcis ---------------------------------------------------------------------------

TEST_F(Status, GetTcisBuildsOneObjectPerIdentityInOrder)
{
    fake.tcis.records = {make_tci(900, 3, 1), make_tci(901, 0, 0), make_tci(902, 1, 0)};
    jobjectArray tcis = nullptr;
    Output o = capture([&] { tcis = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getTcis(env, nullptr); });
    ASSERT_NE(tcis, nullptr);
    ASSERT_EQ(env->GetArrayLength(tcis), 3);
    // Each pair is controller, then port id, the reverse of make_tci's order: make_tci(900, 3, 1)
    // is expected as {1, 3}. The keys 900 to 902 have no place in the Java object.
    int expected[3][2] = {{1, 3}, {0, 0}, {0, 1}};
    for (int i = 0; i < 3; i++) {
        jobject tci = env->GetObjectArrayElement(tcis, i);
        EXPECT_EQ(int_field(env, tci, "controller_id"), expected[i][0]);
        EXPECT_EQ(int_field(env, tci, "portid"), expected[i][1]);
        env->DeleteLocalRef(tci);
    }
    EXPECT_TRUE(o.err.empty());
    EXPECT_EQ(fake_stats_handed().size(), 1u);
}

TEST_F(Status, NoTcisLogOneLineAndAnswerNull)
{
    for (int count : {0, -1}) {
        fake.tcis.count = count;
        // A value other than null to start with, so that the null checked below can come from
        // nowhere but the query. The other tests that begin with a cast 1 do it for the same
        // reason; the pointer is never dereferenced unless the check has already failed.
        jobjectArray tcis = reinterpret_cast<jobjectArray>(1);
        Output o = capture([&] { tcis = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getTcis(env, nullptr); });
        EXPECT_EQ(tcis, nullptr);
        EXPECT_TRUE(LogIs(o.err, {NO_TCIS}));
        EXPECT_TRUE(NoException(env));
    }
}

// --- getLinks() ------------------------------------------------------------------------

TEST_F(Status, AllRouteLinksAreLoggedTenLinesEachBeforeTheBuild)
{
    fake.all_links.records = {link_of(0, 1, 1), link_of(0, 2, 2), link_of(1, 3, 3)};
    jobjectArray links = nullptr;
    Output o = capture([&] { links = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(env, nullptr); });
    ASSERT_NE(links, nullptr);
    Links expected;
    std::vector<std::string> log;
    for (const link_kstat_t &l : fake.all_links.records) {
        expected.push_back(values_of(l));
        // Eight lines for the eight fields, each in its own buffer. With the opening and closing
        // DEBUG lines a record takes ten, hence 30 for three records. The labels are compared to
        // the letter, spacing and the spelling "remot" included.
        char line[8][64];
        std::snprintf(line[0], 64, "Link:\tcont = %d\n", l.controller_id);
        std::snprintf(line[1], 64, "\tlocal tci port = %d\n", l.local_tci_port);
        std::snprintf(line[2], 64, "\tlocal link     = %d\n", l.local_link);
        std::snprintf(line[3], 64, "\tremot cnode ID = %d\n", l.remote_cnodeid);
        std::snprintf(line[4], 64, "\tremot tnode ID = %d\n", l.remote_tnodeid);
        std::snprintf(line[5], 64, "\tremot tci port = %d\n", l.remote_tci_port);
        std::snprintf(line[6], 64, "\tremot link     = %d\n", l.remote_link);
        std::snprintf(line[7], 64, "\tstatus         = %d\n", l.status);
        log.push_back("DEBUG: link\n");
        // Each 64-character buffer becomes a string that ends at its terminator, so the unused
        // rest of the buffer does not enter the comparison.
        log.insert(log.end(), std::begin(line), std::end(line));
        log.push_back("DEBUG: link ... done\n");
    }
    EXPECT_EQ(log.size(), 30u);
    EXPECT_TRUE(LogIs(o.err, log));
    EXPECT_EQ(links_values(env, links), expected);
}

TEST_F(Status, NoRouteLinksAnswerNullSilently)
{
    // The count set here overrides the number of scripted records. Zero and a negative count are
    // both an ordinary empty answer, for which nothing is logged, unlike a missing list of TCIs.
    for (int count : {0, -3}) {
        fake.all_links.count = count;
        jobjectArray links = reinterpret_cast<jobjectArray>(1);
        Output o = capture([&] { links = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(env, nullptr); });
        EXPECT_EQ(links, nullptr);
        EXPECT_TRUE(o.err.empty());
    }
}

// --- getLinks(int, int) ----------------------------------------------------------------

TEST_F(Status, EveryTciOfTheControllerJoinsItsLinksInOrder)
{
    // Key 70 gives two records, 71 none and 72 three. The joined array must therefore hold n = 0,
    // 1, 5, 6, 7, in the order in which the TCIs were listed.
    three_tcis();
    fake.tci_links[{70, 2}].records = links_of(2, 0, 0, 2);
    fake.tci_links[{71, 2}].records = {};
    fake.tci_links[{72, 2}].records = links_of(2, 2, 5, 3);
    fake.tci_links[{80, 5}].records = links_of(5, 1, 9, 4);  // another controller's: never asked
    Output o;
    jobjectArray links = get_links(-1, 2, &o);
    ASSERT_NE(links, nullptr);
    Links expected;
    for (const auto &l : fake.tci_links[{70, 2}].records) expected.push_back(values_of(l));
    for (const auto &l : fake.tci_links[{72, 2}].records) expected.push_back(values_of(l));
    EXPECT_EQ(links_values(env, links), expected);
    EXPECT_TRUE(o.err.empty());
    // Key 71 is asked although it has nothing to give, and key 80 is not asked at all: the
    // controller is compared before the library is called for links.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"tcis", "tci_links 70 2", "tci_links 71 2", "tci_links 72 2"}));
    // One growth, to exactly the joined size, with every byte of each record carried along.
    EXPECT_EQ(fake.realloc_sizes, (std::vector<size_t>{5 * sizeof(link_kstat_t)}));
    // The block itself is inspected because the Java objects leave out the further bytes. Index 4
    // is the last of the five joined records, built with n = 7, and further[59] is its very last
    // byte, so a copy that fell short by even one byte would show.
    const Handed &joined = fake_stats_handed().back();
    ASSERT_EQ(joined.bytes, 5 * sizeof(link_kstat_t));
    EXPECT_EQ(static_cast<const link_kstat_t *>(joined.address)[4].further[59], 7);
}

TEST_F(Status, ASingleReportingTciGivesItsOwnArrayWithoutACopy)
{
    three_tcis();
    fake.tci_links[{71, 2}].records = links_of(2, 1, 3, 2);
    Output o;
    jobjectArray links = get_links(-1, 2, &o);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links_values(env, links),
              (Links{values_of(fake.tci_links[{71, 2}].records[0]), values_of(fake.tci_links[{71, 2}].records[1])}));
    // Keys 70 and 72 report nothing, so the array received for 71 is taken over as it is. Growth
    // starts with the second array that holds links, which is why no realloc may appear here.
    EXPECT_TRUE(fake.realloc_sizes.empty());
    EXPECT_EQ(fake_stats_handed().size(), 2u);  // the identities and the one link array
}

TEST_F(Status, OnePortIdSelectsThatTciOfTheController)
{
    three_tcis();
    // Port id 1 exists under controllers 2 and 5, and both have links scripted. Asking for port 1
    // of controller 2 must give the three links of key 71 and leave key 80 unasked.
    fake.tci_links[{71, 2}].records = links_of(2, 1, 0, 3);
    fake.tci_links[{80, 5}].records = links_of(5, 1, 0, 1);
    Output o;
    jobjectArray links = get_links(1, 2, &o);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links_values(env, links).size(), 3u);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"tcis", "tci_links 71 2"}));
    EXPECT_TRUE(o.err.empty());
}

TEST_F(Status, NothingSelectedAnswersNullSilently)
{
    // The expected calls matter as much as the null result: they separate a TCI that was asked and
    // had no links from one that was never selected.
    struct Case {
        const char *what;
        int port, controller;
        std::vector<std::string> calls;
    } cases[] = {
        {"the selected TCI reports no links", 2, 2, {"tcis", "tci_links 72 2"}},
        {"port id only under another controller", 3, 2, {"tcis"}},
        {"no controller of that id", -1, 9, {"tcis"}},
        {"every TCI of the controller reports none", -1, 2, {"tcis", "tci_links 70 2", "tci_links 71 2", "tci_links 72 2"}},
    };
    for (const Case &c : cases) {
        fake_stats_reset();
        three_tcis();
        // Puts port id 3 under controller 5 alone, with links of its own. A query for port 3 of
        // controller 2 that ignored the controller would find those two links instead of answering
        // null.
        fake.tcis.records.push_back(make_tci(81, 3, 5));
        // A negative count for one selected TCI means no links, the same as zero. It ends neither
        // the walk nor adds a log line.
        fake.tci_links[{72, 2}].count = -1;
        fake.tci_links[{81, 5}].records = links_of(5, 3, 0, 2);
        Output o;
        EXPECT_EQ(get_links(c.port, c.controller, &o), nullptr) << c.what;
        EXPECT_TRUE(o.err.empty()) << c.what;
        EXPECT_EQ(fake.calls, c.calls) << c.what;
        // Needed in each round, since the reset at the top of the next one would leave TearDown
        // with the arrays of the last case alone.
        EXPECT_TRUE(EveryArrayReleasedOnce()) << c.what;
    }
}

// For the port, -1 selects every TCI of the controller; for the controller it is an ordinary id to
// be matched. Of the three identities just the one whose controller is -1, key 2, is asked for
// links, even with both arguments at -1.
TEST_F(Status, MinusOneAsControllerIsNoWildcard)
{
    fake.tcis.records = {make_tci(1, 0, 0), make_tci(2, 0, -1), make_tci(3, 1, 4)};
    fake.tci_links[{2, -1}].records = links_of(-1, 0, 0, 1);
    Output o;
    jobjectArray links = get_links(-1, -1, &o);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links_values(env, links).size(), 1u);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"tcis", "tci_links 2 -1"}));
}

TEST_F(Status, NoTcisForTheFilteredQueryLogOneLine)
{
    fake.tcis.count = 0;
    Output o;
    EXPECT_EQ(get_links(-1, 0, &o), nullptr);
    EXPECT_TRUE(LogIs(o.err, {NO_TCIS}));
}

// The same controller and port id twice: the later match replaces the earlier one's links,
// whose array is released, also when the later one reports none.
TEST_F(Status, ALaterDuplicateMatchReplacesTheEarlierLinks)
{
    // Keys 1 and 2 are both port 0 of controller 0, so the walk may not stop at its first match.
    // The two links of key 1 are dropped when key 2 answers, leaving the single link with n = 7.
    // Key 3 has another port id and is not asked.
    fake.tcis.records = {make_tci(1, 0, 0), make_tci(2, 0, 0), make_tci(3, 1, 0)};
    fake.tci_links[{1, 0}].records = links_of(0, 0, 0, 2);
    fake.tci_links[{2, 0}].records = links_of(0, 0, 7, 1);
    Output o;
    jobjectArray links = get_links(0, 0, &o);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links_values(env, links), (Links{values_of(link_of(0, 0, 7))}));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"tcis", "tci_links 1 0", "tci_links 2 0"}));
    // Checked here as well as in TearDown because the reset that follows begins a new script.
    EXPECT_TRUE(EveryArrayReleasedOnce());

    fake_stats_reset();
    fake.tcis.records = {make_tci(1, 0, 0), make_tci(2, 0, 0)};
    // Key 2 has no links scripted. Its empty answer still replaces the two links of key 1, so the
    // result is null rather than the earlier array.
    fake.tci_links[{1, 0}].records = links_of(0, 0, 0, 2);
    EXPECT_EQ(get_links(0, 0, &o), nullptr);
    EXPECT_TRUE(o.err.empty());
}

TEST_F(Status, AFailedGrowthKeepsEveryArrayAccountedForAndAnswersNull)
{
    for (int failing : {0, 1}) {  // the first growth, or the second after one succeeded
        fake_stats_reset();
        three_tcis();
        fake.tci_links[{70, 2}].records = links_of(2, 0, 0, 2);
        fake.tci_links[{71, 2}].records = links_of(2, 1, 2, 1);
        fake.tci_links[{72, 2}].records = links_of(2, 2, 3, 3);
        // Growths are numbered from 0. The first array needs none, so growth 0 joins key 71 (2 + 1
        // links) and growth 1 joins key 72 (3 + 3). A realloc that fails leaves the old block
        // allocated, so both it and the array just received still have to be released.
        fake.fail_realloc_from = failing;
        Output o;
        EXPECT_EQ(get_links(-1, 2, &o), nullptr);
        EXPECT_TRUE(LogIs(o.err, {"divizira: out of memory\n"}));
        // The failed attempt is recorded too, hence failing + 1. The calls are the identities plus
        // two or three link queries: 3 when growth 0 fails, 4 when growth 1 does.
        EXPECT_EQ(fake.realloc_sizes.size(), static_cast<size_t>(failing + 1));
        // The walk stops at the failure.
        EXPECT_EQ(fake.calls.size(), static_cast<size_t>(3 + failing));
        EXPECT_TRUE(EveryArrayReleasedOnce()) << "failing growth " << failing;
        EXPECT_TRUE(NoException(env));
    }
}

// Counts whose sum no int holds are refused before any growth or copy. No heap block can
// back such counts, which the queries refuse first (below), so the join is called alone.
TEST_F(Status, LinkCountsBeyondAnyArrayAreRefused)
{
    // INT_MAX - 1 plus 2 is 2147483648, one more than an int can hold. The single record behind
    // acc does not back this count, so the sum has to be refused before anything is read or
    // copied.
    int count = INT_MAX - 1;
    auto *acc = static_cast<link_kstat_t *>(std::calloc(1, sizeof(link_kstat_t)));
    auto *received = static_cast<link_kstat_t *>(std::calloc(2, sizeof(link_kstat_t)));
    Output o = capture([&] { EXPECT_EQ(copy_links(&count, &acc, 2, received), -1); });
    EXPECT_TRUE(LogIs(o.err, {"divizira: cannot join 2 more links to 2147483646\n"}));
    // A refusal leaves the caller's count as it was, and acc remains the caller's to free.
    EXPECT_EQ(count, INT_MAX - 1);
    std::free(acc);
}

// The count of the answer set to n, or, without one, to one record more than the heap
// block handed out holds, its allocator's slack included (which depends on the heap's state).
template <typename T>
void spoil_answer(Answer<T> &answer, std::optional<int> n)
{
    // With a value in n the count is fixed and past_block is off; without one the count is cleared
    // and the fake works it out from the block. The test on n asks whether a value is present, so
    // a given count of 0 would still be a fixed count.
    answer.count = n;
    answer.past_block = !n;
}

// A count that needs more records than the heap block handed with it holds is refused as
// a count without its array is, before anything of the block is read: INT_MAX over a block
// of two records, and one record more than the block holds.
TEST_F(Status, ACountBeyondItsBlockIsRefusedWithOneLine)
{
    auto malformed = [](const char *call, int count) {
        return "divizira: malformed platform data, " + std::string(call) + ": heap block too small for count " +
               std::to_string(count) + "\n";
    };
    // Calls and changes are stored rather than made at once, because each round must first script
    // the fake, then spoil one answer, and run the query only inside capture.
    struct Query {
        const char *what;
        const char *call;
        std::function<jobjectArray()> run;
        std::function<void(FakeStats &, std::optional<int>)> spoil;  // the count given, or one past the block
    };
    const std::vector<Query> queries = {
        {"getTcis", "fetch_rsm_tci_portids",
         [this] { return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getTcis(env, nullptr); },
         [](FakeStats &f, std::optional<int> n) { spoil_answer(f.tcis, n); }},
        {"getLinks()", "get_all_route_links",
         [this] { return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(env, nullptr); },
         [](FakeStats &f, std::optional<int> n) { spoil_answer(f.all_links, n); }},
        {"getLinks(-1, controller), after a TCI with links", "get_tci_links",
         [this] { return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(env, nullptr, -1, 2); },
         [](FakeStats &f, std::optional<int> n) { spoil_answer(f.tci_links[{71, 2}], n); }},
        {"getLinks(port, controller)", "get_tci_links",
         [this] { return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(env, nullptr, 1, 2); },
         [](FakeStats &f, std::optional<int> n) { spoil_answer(f.tci_links[{71, 2}], n); }},
        {"getRouteLinks", "get_route_links",
         [this] {
             // The host string is created anew on each run and its local reference stays in the
             // fixture's frame, which has room for the few rounds made here.
             return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRouteLinks(env, nullptr, jstr(env, "n1"), 0);
         },
         [](FakeStats &f, std::optional<int> n) { spoil_answer(f.route_links, n); }},
    };
    for (const Query &q : queries) {
        for (bool huge : {true, false}) {
            SCOPED_TRACE(std::string(q.what) + (huge ? ", count INT_MAX" : ", one record past the block"));
            // Scripts everything afresh, so just the answer spoiled next is at fault. For the
            // joined query, key 70 has already delivered three links when key 71 is refused, and
            // that first array must be released as well.
            every_query_answers(2);
            q.spoil(fake, huge ? std::optional<int>(INT_MAX) : std::nullopt);
            jobjectArray result = reinterpret_cast<jobjectArray>(1);
            Output o = capture([&] { result = q.run(); });
            EXPECT_EQ(result, nullptr);
            // The count one past the block depends on how much the allocator really set aside, so
            // it cannot be written down beforehand. The fake is asked afterwards which count it
            // last gave.
            EXPECT_TRUE(LogIs(o.err, {malformed(q.call, fake_stats_last_count())}));
            EXPECT_TRUE(NoException(env));
            EXPECT_TRUE(EveryArrayReleasedOnce());
        }
    }
}

// A faulty library that reports records without handing out their array: each query
// answers null with one line naming the call, reads nothing, and releases every array it
// did receive (the links joined before the fault among them).
TEST_F(Status, ACountWithoutItsArrayIsRefusedWithOneLine)
{
    auto malformed = [](const char *call, int count) {
        return "divizira: malformed platform data, " + std::string(call) + ": NULL array for count " +
               std::to_string(count) + "\n";
    };
    auto get_tcis = [this] { return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getTcis(env, nullptr); };
    auto all_links = [this] { return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(env, nullptr); };
    auto joined_links = [this] {
        return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(env, nullptr, -1, 2);
    };
    auto port_links = [this] {
        return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__II(env, nullptr, 1, 2);
    };
    auto route_links = [this] {
        return Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRouteLinks(env, nullptr, jstr(env, "n1"), 0);
    };
    // spoil can be a plain function pointer because those lambdas capture nothing, while query
    // holds lambdas that capture the fixture for env and therefore needs std::function.
    struct Case {
        const char *what;
        void (*spoil)(FakeStats &);
        std::function<jobjectArray()> query;
        std::string line;
    } cases[] = {
        {"getTcis", [](FakeStats &f) { f.tcis.no_array = true; }, get_tcis, malformed("fetch_rsm_tci_portids", 4)},
        {"getLinks()", [](FakeStats &f) { f.all_links.no_array = true; }, all_links,
         malformed("get_all_route_links", 1)},
        {"getLinks(port, controller), identities", [](FakeStats &f) { f.tcis.no_array = true; }, port_links,
         malformed("fetch_rsm_tci_portids", 4)},
        {"getLinks(-1, controller), after a TCI with links",
         [](FakeStats &f) { f.tci_links[{71, 2}].no_array = true; }, joined_links, malformed("get_tci_links", 2)},
        {"getLinks(port, controller), the selected TCI",
         [](FakeStats &f) { f.tci_links[{71, 2}].no_array = true; }, port_links, malformed("get_tci_links", 2)},
        {"getRouteLinks", [](FakeStats &f) { f.route_links.no_array = true; }, route_links,
         malformed("get_route_links", 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Fixes the counts named in the expected lines: four identities, two links for key 71, and
        // one record each for the two route queries. Changing the script in every_query_answers
        // means changing those lines too.
        every_query_answers(1);
        c.spoil(fake);
        jobjectArray result = reinterpret_cast<jobjectArray>(1);
        Output o = capture([&] { result = c.query(); });
        EXPECT_EQ(result, nullptr);
        EXPECT_TRUE(LogIs(o.err, {c.line}));
        EXPECT_TRUE(NoException(env));
        EXPECT_TRUE(EveryArrayReleasedOnce());
    }
}

// An empty or negative count is success, 0, and not the -1 of a refusal. A null array is
// acceptable with it, and a null accumulator stays null, so the walk can still take over the first
// real array whole.
TEST_F(Status, CopyLinksIgnoresAnEmptyArray)
{
    int count = 0;
    link_kstat_t *acc = nullptr;
    EXPECT_EQ(copy_links(&count, &acc, 0, nullptr), 0);
    EXPECT_EQ(copy_links(&count, &acc, -4, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(acc, nullptr);
}

// --- getRoute and getRouteLinks --------------------------------------------------------

class Route : public Status {
protected:
    // The name is made outside capture and its reference is dropped after the call, so loops over
    // many hosts do not fill the frame. JNI allows DeleteLocalRef while an exception is pending,
    // which is the state after a refused name.
    jobject get_route(const std::string &host, int controller, Output *o)
    {
        jobject r = nullptr;
        jstring name = jstr(env, host);
        *o = capture([&] { r = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRoute(env, nullptr, name,
                                                                                                  controller); });
        env->DeleteLocalRef(name);
        return r;
    }
    jobjectArray get_route_links(const std::string &host, int controller, Output *o)
    {
        jobjectArray r = nullptr;
        jstring name = jstr(env, host);
        *o = capture([&] { r = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRouteLinks(
                               env, nullptr, name, controller); });
        env->DeleteLocalRef(name);
        return r;
    }
};

TEST_F(Route, HostNamesReachTheLibraryCutAtTheFirstPeriod)
{
    // A name that starts with a period is cut to an empty string and still goes to the library.
    // The name of 24 characters is the longest that passes, as the refusals in the next test begin
    // at 25.
    struct Case {
        std::string given, received;
    } cases[] = {{"node1.example.com", "node1"}, {"node2", "node2"}, {".hidden", ""},
                 {std::string(24, 'h'), std::string(24, 'h')}, {"a.b.c", "a"}};
    for (const Case &c : cases) {
        fake_stats_reset();
        // Any state other than -1 counts as a route, so 0 makes getRoute return an object.
        fake.route.route_state = 0;
        fake.route_links.records = links_of(0, 0, 0, 1);
        Output o;
        EXPECT_NE(get_route(c.given, 3, &o), nullptr) << c.given;
        EXPECT_NE(get_route_links(c.given, 3, &o), nullptr) << c.given;
        EXPECT_EQ(fake.hosts, (std::vector<std::string>{c.received, c.received}));
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"route 3 " + c.received, "route_links 3 " + c.received}));
    }
}

TEST_F(Route, TooLongHostNamesAreRefusedBeforeTheLibrary)
{
    // The length is taken in bytes and before the cut at the period. 24 letters plus ".x" are
    // refused as 26 although the cut would leave 24, and 13 two-byte characters count as 26. A
    // name of exactly 25 bytes is already too long despite "max = 25".
    struct Case {
        std::string host;  // modified UTF-8
        int given;
    } cases[] = {{std::string(25, 'h'), 25}, {std::string(24, 'h') + ".x", 26},
                 // 13 characters taking 26 bytes
                 {[] { std::string s; for (int i = 0; i < 13; i++) s += "\xc3\xbc"; return s; }(), 26}};
    for (const Case &c : cases) {
        std::string refusal = "divizira: name length too long, given = " + std::to_string(c.given) + " max = 25";
        Output o;
        EXPECT_EQ(get_route(c.host, 0, &o), nullptr);
        EXPECT_TRUE(LogIs(o.err, {refusal}));
        EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", refusal));
        EXPECT_EQ(get_route_links(c.host, 0, &o), nullptr);
        EXPECT_TRUE(LogIs(o.err, {refusal}));
        EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", refusal));
    }
    // There is no reset inside the loop, so the empty list covers both queries for all the names.
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Route, OnlyTheStateMinusOneMeansNoRoute)
{
    // The result is judged first: anything but 0 means null, even with a usable state. State -2
    // shows that the query compares with -1 and does not test the sign.
    struct Case {
        int result, state;
        bool built;
    } cases[] = {{0, -1, false}, {0, -2, true}, {0, 0, true}, {0, 7, true}, {1, 0, false}, {-1, 0, false}};
    for (const Case &c : cases) {
        fake.route_result = c.result;
        fake.route = route_kstat_t{};
        fake.route.route_state = c.state;
        Output o;
        jobject route = get_route("node1", 0, &o);
        EXPECT_EQ(route != nullptr, c.built) << c.result << " " << c.state;
        EXPECT_TRUE(o.err.empty());
        if (route != nullptr) {
            EXPECT_EQ(int_field(env, route, "route_state"), c.state);
        }
    }
}

TEST_F(Route, RouteRecordReachesJavaWhole)
{
    // Each field gets its own number, so a mix-up would be visible. ntcis and nlinks[0] must be 1
    // for the TCI entry and its link entry to be built at all.
    fake.route.route_state = 1;
    fake.route.route_info_a = 2;
    fake.route.ntcis = 1;
    fake.route.route_info_b = 3;
    fake.route.route_info_c = 4;
    fake.route.tci_info_a[0] = 5;
    fake.route.tci_info_b[0] = 6;
    fake.route.nlinks[0] = 1;
    fake.route.link_info_a[0][0] = 7;
    fake.route.link_info_b[0][0] = 8;
    fake.route.link_info_c[0][0] = 9;
    Output o;
    jobject route = get_route("node2", 1, &o);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(int_field(env, route, "route_info_c"), 4);
    jobjectArray tcis = array_field(env, route, "tcis", SIG_TCIS);
    ASSERT_EQ(env->GetArrayLength(tcis), 1);
    jobject tci = env->GetObjectArrayElement(tcis, 0);
    EXPECT_EQ(int_field(env, tci, "tci_info_b"), 6);
    EXPECT_TRUE(o.err.empty());
}

// A library that writes outside the route record (another layout) writes into room the
// library keeps around it: the frame survives and the record reaches Java as filled.
TEST_F(Route, WritesOutsideTheRecordLandInItsRoom)
{
    fake.route.route_state = 1;
    fake.route.route_info_c = 4;
    fake.route_spill = sizeof(route_kstat_t);
    Output o;
    jobject route = get_route("node1", 0, &o);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(int_field(env, route, "route_info_c"), 4);
}

TEST_F(Route, RouteLinksAreBuiltInTheLibrarysOrder)
{
    fake.route_links.records = links_of(1, 2, 4, 3);
    Output o;
    jobjectArray links = get_route_links("node1", 1, &o);
    ASSERT_NE(links, nullptr);
    Links expected;
    for (const auto &l : fake.route_links.records) expected.push_back(values_of(l));
    EXPECT_EQ(links_values(env, links), expected);
    EXPECT_TRUE(o.err.empty());

    // The three records are still scripted, but the count set here takes precedence. Both values
    // give null without a log line, as for getLinks().
    for (int count : {0, -1}) {
        fake.route_links.count = count;
        EXPECT_EQ(get_route_links("node1", 1, &o), nullptr);
        EXPECT_TRUE(o.err.empty());
    }
}

} // namespace
