// The stand-in statistics library: the fabric file's format, its refusals, and the
// answers of the five operations.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "zezoded.h"

namespace {

// count holds the call's raw return value, so a test can check it apart from the copied records.
struct Answer {
    int count;
    std::vector<link_kstat_t> links;
};

// The library hands over a heap array that the caller must free. It is copied into the vector and
// freed here, so tests own nothing; with a result of 0 or less the pointer is neither read nor
// freed.
Answer tci_links(int key, int controller)
{
    link_kstat_t *links = nullptr;
    int n = get_tci_links(key, controller, &links);
    Answer a{n, {}};
    if (n > 0) {
        a.links.assign(links, links + n);
        std::free(links);
    }
    return a;
}

// Follows the same ownership rule as tci_links, for the links of all routes together.
Answer all_links()
{
    link_kstat_t *links = nullptr;
    int n = get_all_route_links(&links);
    Answer a{n, {}};
    if (n > 0) {
        a.links.assign(links, links + n);
        std::free(links);
    }
    return a;
}

// Returns the links in the order the library gives them, which the route tests compare with the
// order of the hops.
Answer route_links(int controller, const char *host)
{
    link_kstat_t *links = nullptr;
    int n = get_route_links(controller, host, &links);
    Answer a{n, {}};
    if (n > 0) {
        a.links.assign(links, links + n);
        std::free(links);
    }
    return a;
}

// count receives the library's return value when a test wants it; tests preset their variable to
// -5, so a 0 found there must have come from the call.
std::vector<tci_portid_t> tcis(int *count = nullptr)
{
    tci_portid_t *array = nullptr;
    int n = fetch_rsm_tci_portids(&array);
    if (count != nullptr) {
        *count = n;
    }
    std::vector<tci_portid_t> v;
    if (n > 0) {
        v.assign(array, array + n);
        std::free(array);
    }
    return v;
}

// The local link numbers (with the TCI port) of the links, for compact comparison.
std::vector<std::pair<int, int>> ports_and_links(const std::vector<link_kstat_t> &links)
{
    std::vector<std::pair<int, int>> v;
    for (const link_kstat_t &l : links) {
        v.emplace_back(l.local_tci_port, l.local_link);
    }
    return v;
}

// Gives each test a fabric file of its own, named after the test, and points the library at it
// through ZEZODED_FABRIC.
class Zezoded : public ::testing::Test {
protected:
    std::string path;

    // mkdir may fail because the directory exists already, which does no harm. Removing a leftover
    // file makes each test start without a fabric, and the final 1 of setenv replaces the path set
    // by an earlier test.
    void SetUp() override
    {
        mkdir(TEST_TMP_DIR, 0755);
        path = std::string(TEST_TMP_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::remove(path.c_str());
        setenv("ZEZODED_FABRIC", path.c_str(), 1);
    }

    // Replaces the whole file. The stream closes on return, so the text is written out before the
    // test calls the library.
    void write(const std::string &text)
    {
        std::ofstream out(path, std::ios::trunc);
        out << text;
    }
};

// A via belongs to the route above it and a hop to the via above it. Route alpha thus leaves first
// by TCI 2 with one hop and then by TCI 1 with two, whose links are listed as 1 before 0; beta
// shares link 1 of TCI 1 with alpha. The tests below depend on this order and sharing.
constexpr const char *SMALL = R"(# two TCIs of controller 0, one of controller 1
tci key=1 port=0 controller=0
tci key=2 port=1 controller=0   # trailing comment
tci key=0x10 port=3 controller=1

link tci=1 link=0 remote_cnode=5 remote_tnode=6 remote_port=7 remote_link=8 status=9
link tci=1 link=1 remote_cnode=-5 remote_tnode=-6 remote_port=-7 remote_link=-8 status=-9 fill=0xa5
link tci=2 link=0 remote_cnode=1 remote_tnode=1 remote_port=1 remote_link=1 status=1
link tci=16 link=4 remote_cnode=1 remote_tnode=1 remote_port=1 remote_link=1 status=1

route controller=0 host=alpha state=3 info_a=4 info_b=5 info_c=6
via tci=2 info_a=21 info_b=22
hop link=0 info_a=31 info_b=32 info_c=33
via tci=1
hop link=1
hop link=0 info_c=-1
route controller=0 host=beta
via tci=1
hop link=1
route controller=0 host=gone state=-1
route controller=1 host=alpha
via tci=16
hop link=4
)";

// A missing file is a valid empty fabric and not an error: the lists are empty, get_route fails,
// and nothing goes to stderr. Compare the refusals further down, which do print a message.
TEST_F(Zezoded, NoFileIsAnEmptyFabric)
{
    ::testing::internal::CaptureStderr();
    int n = -5;
    EXPECT_TRUE(tcis(&n).empty());
    EXPECT_EQ(n, 0);
    EXPECT_EQ(tci_links(1, 0).count, 0);
    EXPECT_EQ(all_links().count, 0);
    route_kstat_t r{};
    EXPECT_NE(get_route(0, "alpha", &r), 0);
    EXPECT_EQ(route_links(0, "alpha").count, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Zezoded, TcisComeInFileOrder)
{
    write(SMALL);
    std::vector<tci_portid_t> t = tcis();
    ASSERT_EQ(t.size(), 3u);
    // The keys also show both notations: 0x10 in the file comes back as 16.
    EXPECT_EQ(t[0].tci_key, 1);
    EXPECT_EQ(t[1].portid, 1);
    EXPECT_EQ(t[2].tci_key, 16);
    EXPECT_EQ(t[2].portid, 3);
    EXPECT_EQ(t[2].controller_id, 1);
}

// Controller and port aren't written on the link line; they come from the tci line with the same
// key.
TEST_F(Zezoded, LinksOfATciCarryItsControllerAndPortAndTheirFill)
{
    write(SMALL);
    Answer a = tci_links(1, 0);
    ASSERT_EQ(a.count, 2);
    const link_kstat_t &l = a.links[1];
    EXPECT_EQ(l.controller_id, 0);
    EXPECT_EQ(l.local_tci_port, 0);
    EXPECT_EQ(l.local_link, 1);
    EXPECT_EQ(l.remote_cnodeid, -5);
    EXPECT_EQ(l.remote_tnodeid, -6);
    EXPECT_EQ(l.remote_tci_port, -7);
    EXPECT_EQ(l.remote_link, -8);
    EXPECT_EQ(l.status, -9);
    // fill=0xa5 sets every byte of this area, while link 0, which has no fill, gets zeros.
    for (unsigned char b : l.further) {
        EXPECT_EQ(b, 0xa5);
    }
    for (unsigned char b : a.links[0].further) {
        EXPECT_EQ(b, 0);
    }
    // at() throws on an empty answer, where an index would read past the end.
    EXPECT_EQ(tci_links(16, 1).links.at(0).local_tci_port, 3);
    EXPECT_EQ(tci_links(1, 1).count, 0);   // the TCI belongs to controller 0
    EXPECT_EQ(tci_links(99, 0).count, 0);  // no such TCI
}

// The tables are indexed first by via and then by hop, both in file order. The second hop of the
// second via has info_c=-1, hence link_info_c[1][1].
TEST_F(Zezoded, RoutesGiveTheirHeaderAndTables)
{
    write(SMALL);
    route_kstat_t r{};
    ASSERT_EQ(get_route(0, "alpha", &r), 0);
    EXPECT_EQ(r.route_state, 3);
    EXPECT_EQ(r.route_info_a, 4);
    EXPECT_EQ(r.ntcis, 2);
    EXPECT_EQ(r.route_info_b, 5);
    EXPECT_EQ(r.route_info_c, 6);
    EXPECT_EQ(r.tci_info_a[0], 21);
    EXPECT_EQ(r.tci_info_b[0], 22);
    EXPECT_EQ(r.nlinks[0], 1);
    EXPECT_EQ(r.nlinks[1], 2);
    EXPECT_EQ(r.link_info_a[0][0], 31);
    EXPECT_EQ(r.link_info_b[0][0], 32);
    EXPECT_EQ(r.link_info_c[0][0], 33);
    EXPECT_EQ(r.link_info_c[1][1], -1);
    // Alpha has two vias, so the slot after them must be zero.
    EXPECT_EQ(r.nlinks[2], 0);

    // A route declared with state=-1 is found, with return value 0 and that state; an undeclared
    // one gives a nonzero return value.
    route_kstat_t absent{};
    ASSERT_EQ(get_route(0, "gone", &absent), 0);
    EXPECT_EQ(absent.route_state, -1);
    EXPECT_NE(get_route(1, "beta", &absent), 0);  // not a host of controller 1
    ASSERT_EQ(get_route(1, "alpha", &r), 0);
    EXPECT_EQ(r.ntcis, 1);
}

// The route of beta uses port 0, link 1, which alpha has used already, so the list of all route
// links has four entries and not five, in order of first use.
TEST_F(Zezoded, RouteLinksFollowTheHopsAndAllRouteLinksEachOnce)
{
    write(SMALL);
    EXPECT_EQ(ports_and_links(route_links(0, "alpha").links),
              (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {0, 0}}));
    EXPECT_EQ(ports_and_links(route_links(0, "beta").links), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(route_links(0, "gone").count, 0);
    EXPECT_EQ(route_links(0, "nobody").count, 0);
    Answer all = all_links();
    EXPECT_EQ(ports_and_links(all.links), (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {0, 0}, {3, 4}}));
    EXPECT_EQ(all.links[3].controller_id, 1);
}

// Each write is followed by a new query, so an answer kept from the previous content would fail
// the test.
TEST_F(Zezoded, EveryChangeOfTheFileIsSeen)
{
    write("tci key=1 port=0 controller=0\n");
    EXPECT_EQ(tcis().size(), 1u);
    write("tci key=1 port=0 controller=0\ntci key=2 port=1 controller=0\n");
    EXPECT_EQ(tcis().size(), 2u);
    // Rewritten at once with the same size: the time stamps may not have moved.
    for (int port = 3; port <= 9; port++) {
        // Ports 3 to 9 have one digit each, which keeps the file size equal between the rewrites.
        write("tci key=1 port=" + std::to_string(port) + " controller=0\n");
        ASSERT_EQ(tcis().size(), 1u);
        EXPECT_EQ(tcis()[0].portid, port);
    }
    // Deleting a file that was read before must lead back to the empty fabric.
    std::remove(path.c_str());
    EXPECT_EQ(tcis().size(), 0u);
}

// realloc is allowed only on memory from the malloc family, so this pins down how the library
// allocates. After it succeeds only grown is valid, and it is the one pointer freed.
TEST_F(Zezoded, ArraysComeFromTheHeapAndMayGrow)
{
    write(SMALL);
    link_kstat_t *links = nullptr;
    ASSERT_EQ(get_tci_links(1, 0, &links), 2);
    auto *grown = static_cast<link_kstat_t *>(std::realloc(links, 5 * sizeof(link_kstat_t)));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[1].status, -9);
    std::free(grown);
}

TEST_F(Zezoded, AMalformedFileIsRefusedNamingTheFileAndLine)
{
    const std::string good = "tci key=1 port=0 controller=0\nlink tci=1 link=0 remote_cnode=1 remote_tnode=1 "
                             "remote_port=1 remote_link=1 status=1\nroute controller=0 host=h\nvia tci=1\n";
    struct Case {
        std::string extra;  // appended as line 5
        std::string problem;
    } cases[] = {
        {"bridge key=1", "unknown directive \"bridge\""},
        {"tci key=2 port=0", "missing controller="},
        {"tci key=2 port=0 controller=0 colour=red", "unknown key \"colour\""},
        {"tci key=2 port=x controller=0", "port=x is not a number from -2147483648 to 2147483647"},
        {"tci key=2 port=4294967296 controller=0", "port=4294967296 is not a number from -2147483648 to 2147483647"},
        {"tci key=2 port port=1 controller=0", "expected key=value, found \"port\""},
        {"tci key=2 port=1 port=2 controller=0", "\"port\" given twice"},
        {"tci key=1 port=1 controller=0", "tci key=1 declared twice"},
        {"link tci=9 link=0 remote_cnode=1 remote_tnode=1 remote_port=1 remote_link=1 status=1",
         "link of undeclared tci 9"},
        {"link tci=1 link=0 remote_cnode=1 remote_tnode=1 remote_port=1 remote_link=1 status=1",
         "link 0 of tci 1 declared twice"},
        {"link tci=1 link=1 remote_cnode=1 remote_tnode=1 remote_port=1 remote_link=1 status=1 fill=256",
         "fill=256 is not a number from 0 to 255"},
        {"route controller=0 host=h", "route toward h through controller 0 declared twice"},
        {"route controller=0 host=h.example", "host \"h.example\": 1 to 24 characters without \".\""},
        {"route controller=0 host=" + std::string(25, 'h'),
         "host \"" + std::string(25, 'h') + "\": 1 to 24 characters without \".\""},
        {"via tci=7", "via tci 7: no such TCI of controller 0"},
        {"hop link=3", "hop link 3: no such link of tci 1"},
        {"route controller=0 host=x state=-1\nvia tci=1", "via of a route declared absent (state=-1)"},
        {"via tci=1\nvia tci=1\nvia tci=1\nvia tci=1", "a route leaves by at most 4 TCIs"},
        {"hop link=0\nhop link=0\nhop link=0\nhop link=0\nhop link=0", "a via holds at most 4 hops"},
    };
    for (const Case &c : cases) {
        write(good + c.extra + "\n");
        // The offending line is the last one written.
        int line = 5 + static_cast<int>(std::count(c.extra.begin(), c.extra.end(), '\n'));
        ::testing::internal::CaptureStderr();
        // A refusal looks like an empty fabric to the caller, with 0 entries; the reason is found
        // on stderr alone.
        int n = -5;
        EXPECT_TRUE(tcis(&n).empty()) << c.extra;
        EXPECT_EQ(n, 0);
        std::string err = ::testing::internal::GetCapturedStderr();
        // The whole output is compared, so a second message for the same call would fail too.
        EXPECT_EQ(err, "zezoded: " + path + ":" + std::to_string(line) + ": " + c.problem + "\n");
        ::testing::internal::CaptureStderr();
        route_kstat_t r{};
        // The good lines before the bad one must not be served either: TCI 1 and host h are
        // declared there, yet each operation answers as if the file were empty.
        EXPECT_NE(get_route(0, "h", &r), 0) << c.extra;
        EXPECT_EQ(tci_links(1, 0).count, 0);
        EXPECT_EQ(all_links().count, 0);
        EXPECT_EQ(route_links(0, "h").count, 0);
        ::testing::internal::GetCapturedStderr();
    }
    write(good);
    EXPECT_EQ(tcis().size(), 1u);  // the same file without the bad line is accepted
}

// A leading zero doesn't mean octal: 010 is 10 and 0x010 is 16. Both ends of the int32_t range are
// accepted in either notation.
TEST_F(Zezoded, NumbersAreDecimalUnlessMarkedHexadecimal)
{
    struct Accepted {
        const char *text;
        int32_t value;
    } accepted[] = {
        {"0", 0},           {"00", 0},          {"010", 10},         {"09", 9},
        {"-010", -10},      {"+7", 7},          {"0x10", 16},        {"0X1f", 31},
        {"0x010", 16},      {"-0x10", -16},     {"+0xA", 10},        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},             {"0x7fffffff", INT32_MAX},
        {"-0x80000000", INT32_MIN},
    };
    for (const Accepted &c : accepted) {
        write(std::string("tci key=1 port=") + c.text + " controller=0\n");
        ::testing::internal::CaptureStderr();
        std::vector<tci_portid_t> t = tcis();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.text;
        ASSERT_EQ(t.size(), 1u) << c.text;
        EXPECT_EQ(t[0].portid, c.value) << c.text;
    }
    // Includes a form feed and a vertical tab, which strtol would skip as white space, and values
    // one past the range: 0x80000000 must not wrap to a negative port.
    const char *refused[] = {"",     "+",    "-",     "0x",  "0x-5",  "-0x",        "0xg",        "0b1",
                             "1e3",  "08x",  "+-1",   "--1", "\f5",  "0x0x5",      "0x80000000", "2147483648",
                             "1.5",  "x10",  "-\v1", "0o7", "-0x80000001"};
    for (const char *text : refused) {
        write(std::string("tci key=1 port=") + text + " controller=0\n");
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(tcis().empty()) << text;
        // The message repeats the text as written, so the empty value gives "port= is not a
        // number".
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "zezoded: " + path + ":1: port=" + text + " is not a number from -2147483648 to 2147483647\n");
    }
}

TEST_F(Zezoded, AnUnreadableFileIsRefusedWithItsReason)
{
    mkdir(path.c_str(), 0755);  // a directory where the file should be
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(tcis().empty());
    std::string err = ::testing::internal::GetCapturedStderr();
    rmdir(path.c_str());
    // rfind with position 0 tests for a prefix. The reason after it is left open and only shown
    // when the check fails.
    EXPECT_EQ(err.rfind("zezoded: " + path + ": ", 0), 0u) << err;
}

// Only a regular file within the size limit is read: nothing at the path blocks a call
// (a bound of 5 s ends the test otherwise) or fills memory, also in place of a file read before.
TEST_F(Zezoded, OnlyARegularFileWithinTheLimitIsRead)
{
    const std::string fifo = path + ".fifo", big = path + ".big";
    std::remove(fifo.c_str());
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // blocking open would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(big, std::ios::trunc).close();
    // 64 << 20 is 67108864, the limit itself; the added byte makes the file just too large.
    ASSERT_EQ(truncate(big.c_str(), (off_t{64} << 20) + 1), 0);  // sparse: costs no disk
    const struct {
        std::string at;
        const char *reason;
    } cases[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {big, "larger than the limit of 67108864 bytes"},
    };
    for (const auto &c : cases) {
        setenv("ZEZODED_FABRIC", c.at.c_str(), 1);
        // If the call hangs, SIGALRM ends the test program. alarm(0) cancels the timer after each
        // case so that it can't strike a later one.
        alarm(5);
        ::testing::internal::CaptureStderr();
        int n = -5;
        EXPECT_TRUE(tcis(&n).empty()) << c.at;
        EXPECT_EQ(n, 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zezoded: " + c.at + ": " + c.reason + "\n");
        alarm(0);
    }
    // A FIFO renamed over a file already parsed is refused as well.
    setenv("ZEZODED_FABRIC", path.c_str(), 1);
    write(SMALL);
    EXPECT_EQ(tcis().size(), 3u);
    // The rename replaces the regular file in one step and uses up the FIFO's old name, so the
    // cleanup below has just path and big to remove.
    ASSERT_EQ(rename(fifo.c_str(), path.c_str()), 0);
    alarm(5);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(tcis().empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zezoded: " + path + ": not a regular file\n");
    alarm(0);
    std::remove(path.c_str());
    std::remove(big.c_str());
}

// Checks the sample file for its overall shape and not for exact values, so it can be edited
// within these bounds.
TEST_F(Zezoded, TheSampleFabricDescribesTwoControllers)
{
    setenv("ZEZODED_FABRIC", SAMPLE_FABRIC, 1);
    ::testing::internal::CaptureStderr();
    std::vector<tci_portid_t> t = tcis();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    int per_controller[2] = {0, 0};
    for (const tci_portid_t &i : t) {
        // ASSERT leaves the test at once on another id, which protects the two-element array
        // indexed below.
        ASSERT_TRUE(i.controller_id == 0 || i.controller_id == 1);
        EXPECT_TRUE(i.portid >= 0 && i.portid <= 3);
        per_controller[i.controller_id]++;
    }
    EXPECT_GE(per_controller[0], 2);
    EXPECT_GE(per_controller[1], 2);
    route_kstat_t r{};
    for (const char *host : {"node1", "node2"}) {
        ASSERT_EQ(get_route(0, host, &r), 0) << host;
        EXPECT_NE(r.route_state, -1);
        EXPECT_GT(r.ntcis, 0);
        EXPECT_GT(route_links(0, host).count, 0);
    }
    // node3 is the sample's host with a route declared absent: the call succeeds and the state is
    // -1.
    ASSERT_EQ(get_route(0, "node3", &r), 0);
    EXPECT_EQ(r.route_state, -1);
    EXPECT_GT(all_links().count, 0);
}

} // namespace
