// The record-to-Java builder: every field of every record comes back in its Java object,
// depth first, with the failures of each level logged in order and nothing built after.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/builder_trees.h"
#include "config_tree.h"
#include "divizira_config_to_java.h"
#include "divizira_config_queries.h"
#include "fakes/fake_alloc.h"
#include "harness/jvm.h"
#include "jni_utils.h"

namespace {

// "[v0, v1, ...]" of n entries, "0" (or dflt) where values names none.
std::string list(int n, std::map<int, std::string> values = {}, const std::string &dflt = "0")
{
    // An index in values at or above n is ignored, and n of 0 gives "[]". For example, list(3,
    // {{1, "9"}}) gives "[0, 9, 0]". The count test comes before values[i], because operator[] on
    // a missing key would insert an empty string.
    std::string out = "[";
    for (int i = 0; i < n; i++) {
        out += (i > 0 ? ", " : "") + (values.count(i) ? values[i] : dflt);
    }
    return out + "]";
}

// Owns the C tree for one scope, so it is released even when an ASSERT leaves the test early. It
// cannot be copied, since two owners would free the same tree twice.
struct Tree {
    controller_config_t *root;
    explicit Tree(controller_config_t *r) : root(r) {}
    ~Tree() { free_config_tree(root); }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
};

class Builder : public ::testing::Test {
protected:
    // Declared before frame, because members are initialised in declaration order and frame is
    // built from env.
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};

    // Walks from obj along a dotted and indexed path on the Java side and returns the value found
    // as text: strings come quoted, null as "null", records as Name{field=value}. An empty path
    // means obj itself.
    std::string at(jobject obj, const char *path)
    {
        LocalRef<jstring> p(env, jstr(env, path));
        LocalRef<jstring> text(env, static_cast<jstring>(call_static_object(
                                        env, "BuilderChecks", "at", "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/String;",
                                        obj, p.get())));
        return from_jstring(env, text.get());
    }

    // The UTF-16 units of the String at path.
    std::u16string utf16_at(jobject obj, const char *path)
    {
        // Names with surrogates or U+0000 are compared as raw units rather than through at(), so
        // that no conversion back to UTF-8 on the test's side can hide a difference. The path must
        // lead to a String that is not null.
        LocalRef<jstring> p(env, jstr(env, path));
        LocalRef<jobject> value(env, call_static_object(env, "BuilderChecks", "value",
                                                        "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/Object;", obj,
                                                        p.get()));
        auto text = static_cast<jstring>(value.get());
        // GetStringLength counts UTF-16 units, not code points: U+1F600 counts as two.
        std::u16string units(static_cast<size_t>(env->GetStringLength(text)), u'\0');
        // The cast is needed because jchar and char16_t are distinct types of the same width.
        env->GetStringRegion(text, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar *>(&units[0]));
        return units;
    }

    // Builds the configuration; expects no log line and no exception.
    jobject build_quietly(const controller_config_t *root)
    {
        // The checks here are EXPECTs, since a gtest ASSERT cannot be used in a function that
        // returns a value. Callers therefore test the result for null themselves before they look
        // into it.
        jobject conf = nullptr;
        Output o = capture([&] { conf = create_jcontroller(env, root); });
        EXPECT_TRUE(NoException(env));
        EXPECT_TRUE(o.err.empty()) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
        return conf;
    }
};

TEST_F(Builder, EveryFieldComesBackInItsJavaObject)
{
    Tree tree(sample_tree());
    jobject conf = build_quietly(tree.root);
    ASSERT_NE(conf, nullptr);
    // Many values sit at the edge of their type, so that a wrong width or sign shows up. A cnodeid
    // of 255 would come back as -1 if read as a signed byte, and a local_offset of 4294967296 (2
    // to the 32nd) would become 0 if cut to 32 bits. An unsigned 32-bit value with its top bit set
    // is expected as a negative Java int: 0x90000000 gives -1879048192. The stripe group shows all
    // four slots although its ntcis is 2.
    std::pair<const char *, std::string> expected[] = {
        {"controller.config_protocol_version", "-2147483648"},
        {"controller.controller_id", "7"},
        {"controller.fmnode_id", "-5"},
        {"controller.hostname", "\"ctl\""},
        {"controller.version_stamp", "-9223372036854775807"},
        {"controller.cnodeid", "255"},
        {"controller.routing.other_routes_allowed", "true"},
        {"controller.routing.tcis", "[TCIData{port=-1, local_tnode=4, local_gnid=65535, route_map_striping=true, "
                                    "topology_type=2, tnode_to_cnode=" + list(16, {{1, "201"}}) +
                                        ", gnid_to_tnode=" + list(16, {{1, "9"}}) +
                                        ", tnode_reachable=" + list(16, {{1, "true"}}, "false") +
                                        ", links=[LinkData{present=true, remote_gnid=300, remote_port=-2147483648, "
                                        "remote_link_num=2}, LinkData{present=false, remote_gnid=0, remote_port=0, "
                                        "remote_link_num=0}, LinkData{present=true, remote_gnid=1, remote_port=5, "
                                        "remote_link_num=-2}]}]"},
        {"controller.routing.stripe_groups", "[StripeGroup{group_id=-1879048192, ntcis=2, tcis=[11, -1, 0, 0]}]"},
        {"controller.routing.policy[0].cnodeid", "3"},
        {"controller.routing.policy[0].tcis_balanced", "true"},
        {"controller.routing.policy[0].striping_important", "false"},
        {"controller.routing.policy[0].forwarding_allowed", "true"},
        {"controller.routing.policy[0].preferred_routes[0]",
         "Route{striping_level=-1, routing_method=1, nswitches=2, switches=" + list(38, {{0, "250"}, {37, "7"}}) +
             ", route_type=1, tci_id=0, stripe_group_id=-1879048192}"},
        {"controller.routing.policy[0].preferred_routes[1]",
         "Route{striping_level=0, routing_method=0, nswitches=0, switches=" + list(38) +
             ", route_type=2, tci_id=12, stripe_group_id=0}"},
        {"controller.members[0]", "NetMember{cnodeid=200, fmnodeid=-9223372036854775808, hostname=\"m0\", "
                                  "exported_ncslices=[255, 0, 0, 0, 0, 0, 0, 1], "
                                  "imported_ncslices=[0, 128, 0, 0, 0, 0, 0, 0], comm_ncslice=254, comm_offset=-1, "
                                  "local_offset=4294967296}"},
        {"controller.members[1]", "NetMember{cnodeid=1, fmnodeid=0, hostname=\"m1\", exported_ncslices=" + list(8) +
                                      ", imported_ncslices=" + list(8) +
                                      ", comm_ncslice=0, comm_offset=0, local_offset=0}"},
    };
    // EXPECT rather than ASSERT, so that one wrong field does not hide the others; the path names
    // the field that failed.
    for (const auto &e : expected) {
        EXPECT_EQ(at(conf, e.first), e.second) << e.first;
    }
    // The builder leaves this field null even for a tree with TCIs.
    EXPECT_EQ(at(conf, "reconfig_tcis"), "null");
}

TEST_F(Builder, EmptyLevelsGiveEmptyArraysNotNull)
{
    Tree tree(empty_tree());
    jobject conf = build_quietly(tree.root);
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(at(conf, "controller.members"), "[]");
    EXPECT_EQ(at(conf, "controller.routing"),
              "RoutingData{other_routes_allowed=false, tcis=[], stripe_groups=[], policy=[]}");

    // The four counts are TCIs, stripe groups, policies and members, in that order. A policy from
    // tree_with has no routes until set_routes gives it some.
    Tree no_routes(tree_with(0, 0, 1, 0));
    conf = build_quietly(no_routes.root);
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(at(conf, "controller.routing.policy[0].preferred_routes"), "[]");
}

TEST_F(Builder, NullRootGivesNullWithoutALine)
{
    EXPECT_EQ(build_quietly(nullptr), nullptr);
}

TEST_F(Builder, ReachabilitySelectsEntriesEqualToExactlyOne)
{
    auto *tci = zeroed<tci_config_t>();
    // Each table gets its own range, so a value tells both its table and its index: 107 can only
    // be tnode_to_cnode[7], and 207 only gnid_to_tnode[7]. The highest value, 215, still fits in a
    // byte.
    for (int i = 0; i < NTNODES; i++) {
        tci->tnode_to_cnode[i] = static_cast<uint8_t>(100 + i);
        tci->gnid_to_tnode[i] = static_cast<uint8_t>(200 + i);
    }
    // Entries 5 and 9 hold 2 and -1, which a plain test for nonzero would accept. With the test
    // for exactly 1, just 3, 7 and 15 remain, which gives the count of 3.
    tci->tnode_reachable[3] = 1;
    tci->tnode_reachable[5] = 2;
    tci->tnode_reachable[7] = 1;
    tci->tnode_reachable[9] = -1;
    tci->tnode_reachable[15] = 1;
    EXPECT_EQ(get_reachable_count(tci), 3);
    LocalRef<jobjectArray> reachable(env, create_jreachable(env, tci));
    LocalRef<jobjectArray> gnids(env, create_jgnid_to_tnode(env, tci));
    LocalRef<jintArray> list(env, create_jis_reachable(env, tci));
    ASSERT_TRUE(NoException(env));
    // In each pair, first is the tnode index and second is the table's entry at that index. The
    // plain list below holds the same indexes in the same ascending order.
    EXPECT_EQ(at(reachable.get(), ""), "[ValuePairIntInt{first=3, second=103}, ValuePairIntInt{first=7, second=107}, "
                                       "ValuePairIntInt{first=15, second=115}]");
    EXPECT_EQ(at(gnids.get(), ""), "[ValuePairIntInt{first=3, second=203}, ValuePairIntInt{first=7, second=207}, "
                                   "ValuePairIntInt{first=15, second=215}]");
    EXPECT_EQ(at(list.get(), ""), "[3, 7, 15]");

    std::memset(tci->tnode_reachable, 0, sizeof tci->tnode_reachable);
    // A single entry of 2 leaves nothing selected, and all three functions must then give an empty
    // array rather than null.
    tci->tnode_reachable[0] = 2;
    EXPECT_EQ(get_reachable_count(tci), 0);
    reachable.reset(create_jreachable(env, tci));
    gnids.reset(create_jgnid_to_tnode(env, tci));
    list.reset(create_jis_reachable(env, tci));
    EXPECT_EQ(at(reachable.get(), ""), "[]");
    EXPECT_EQ(at(gnids.get(), ""), "[]");
    EXPECT_EQ(at(list.get(), ""), "[]");
    // This record belongs to no Tree, so it is freed by hand.
    std::free(tci);
}

TEST_F(Builder, RouteIdGoesWhereRouteTypeSaysAndArraysKeepTheirFixedLengths)
{
    // The id 5 is written through tci_id whatever the type is. Java must receive it as tci_id for
    // ROUTE_BY_TCI and as stripe_group_id for every other type tried, including the values 0 and
    // 3; the field not chosen stays 0.
    struct Case {
        int route_type;
        const char *ids;  // tci_id, stripe_group_id
    } cases[] = {{ROUTE_BY_TCI, "tci_id=5, stripe_group_id=0"},
                 {ROUTE_BY_STRIPE_GROUP, "tci_id=0, stripe_group_id=5"},
                 {0, "tci_id=0, stripe_group_id=5"},
                 {3, "tci_id=0, stripe_group_id=5"}};
    for (const Case &c : cases) {
        auto *policy = zeroed<routing_policy_config_t>();
        set_routes(policy, 1);
        preferred_route_config_t *route = policy->preferred_routes[0];
        route->route_type = c.route_type;
        route->tci_id = 5;
        route->nswitches = 100;  // never read as a length
        LocalRef<jobjectArray> routes(env, create_jpreferred_route(env, policy, 1));
        ASSERT_TRUE(routes) << c.route_type;
        // The count of 100 is passed on as a plain number, while the switches array keeps its 38
        // entries.
        EXPECT_EQ(at(routes.get(), "[0]"), "Route{striping_level=0, routing_method=0, nswitches=100, switches=" +
                                               list(38) + ", route_type=" + std::to_string(c.route_type) + ", " +
                                               c.ids + "}");
        // Freed from the inside out, because the route pointer is read through the array and the
        // array through the policy.
        std::free(policy->preferred_routes[0]);
        std::free(policy->preferred_routes);
        std::free(policy);
    }
    stripe_group_config_t group{};
    // More than the four slots a group has: the Java array still gets exactly four entries.
    group.ntcis = 9;
    LocalRef<jintArray> tcis(env, create_jstripe_group_tcis(env, &group));
    EXPECT_EQ(at(tcis.get(), ""), "[0, 0, 0, 0]");
}

TEST_F(Builder, HostNamesStopAtTheirNulOrAtTheEndOfTheirBuffer)
{
    Tree tree(tree_with(0, 0, 0, 2));
    // Fills the whole buffer and leaves no NUL in it, so the end of the buffer is all that can
    // stop the read. The expected lengths are 256 characters for the controller and 255 for a
    // member.
    std::memset(tree.root->hostname, 'c', sizeof tree.root->hostname);
    std::memset(tree.root->members[0]->hostname, 'm', sizeof tree.root->members[0]->hostname);
    // Ten bytes cover "short", the NUL and "tail". A string copy would stop at the NUL and leave
    // out the tail, whose absence from the result is what is tested.
    std::memcpy(tree.root->members[1]->hostname, "short\0tail", 10);
    // What follows each buffer must never reach the String.
    tree.root->version_stamp = 0x4141414141414141ull;
    tree.root->members[0]->exported_ncslices[0] = 'X';
    jobject conf = build_quietly(tree.root);
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(at(conf, "controller.hostname"), "\"" + std::string(256, 'c') + "\"");
    EXPECT_EQ(at(conf, "controller.members[0].hostname"), "\"" + std::string(255, 'm') + "\"");
    EXPECT_EQ(at(conf, "controller.members[1].hostname"), "\"short\"");
}

// Host names reach Java as modified UTF-8 reads, and a 4-byte sequence of plain UTF-8 as
// its surrogate pair; bytes that are neither form give what NewStringUTF makes of them.
TEST_F(Builder, HostNamesInModifiedOrPlainUtf8GiveTheSameString)
{
    // In plain UTF-8, U+1F600 is F0 9F 98 80. Modified UTF-8 encodes its surrogates D83D and DE00
    // separately, as ED A0 BD and ED B8 80. Both must give the same two units. U+0000 has to be
    // written as C0 80, since a zero byte would end the name; in the expected text it is appended
    // as a single character, because a literal would stop at it.
    struct Case {
        const char *what;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"plain UTF-8", "rsmctl\xF0\x9F\x98\x80", u"rsmctl\U0001F600"},
        {"modified UTF-8", "rsmctl\xED\xA0\xBD\xED\xB8\x80", u"rsmctl\U0001F600"},
        {"both, and U+0000 as C0 80", "\xF0\x9F\x98\x80-\xED\xA0\xBD\xED\xB8\x80\xC0\x80\xC3\xA9\xE2\x82\xAC",
         std::u16string(u"\U0001F600-\U0001F600") + u'\0' + u"\u00E9\u20AC"},
        {"the highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // Neither form: the text goes to NewStringUTF as it stands. It counts one character
        // a byte that is no continuation byte, and takes a byte it cannot read as the
        // character of that value.
        {"a 4-byte sequence beside a stray continuation byte", "a\xF0\x9F\x98\x80\x80", u"a\u00F0"},
        {"a stray continuation byte", "a\x80z", u"a\u0080"},
        {"a lead byte cut short", "ab\xE2\x82", u"ab\u00E2"},
        {"a 4-byte sequence cut short", "rsmctl\xF0\x9F\x98", u"rsmctl\u00F0"},
        {"an overlong form", "\xC1\x81x", u"Ax"},
        {"a code point above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4"},
        {"a byte no form has", "x\xFFy", u"x\u00FFy"},
    };
    for (const Case &c : cases) {
        // Names the case in failures reported from inside build_quietly too, which knows nothing
        // of the table.
        SCOPED_TRACE(c.what);
        // A fresh tree for each case keeps bytes of a longer earlier name out of this one. The
        // copies below bring no NUL with them, so the name ends where the untouched zero bytes of
        // the buffer begin.
        Tree tree(tree_with(0, 0, 0, 1));
        std::memcpy(tree.root->hostname, c.bytes.data(), c.bytes.size());
        std::memcpy(tree.root->members[0]->hostname, c.bytes.data(), c.bytes.size());
        // Drops the local references of each case when it ends, so that they do not pile up in the
        // fixture's frame over the whole table.
        NativeFrame scope(env, 64);
        jobject conf = build_quietly(tree.root);
        ASSERT_NE(conf, nullptr);
        EXPECT_EQ(utf16_at(conf, "controller.hostname"), c.expected);
        EXPECT_EQ(utf16_at(conf, "controller.members[0].hostname"), c.expected);
    }
}

// A 4-byte sequence that the end of a member's buffer cuts is no sequence: the name keeps
// what NewStringUTF makes of its bytes.
TEST_F(Builder, AFourByteSequenceCutByTheBufferEndIsNotJoined)
{
    Tree tree(tree_with(0, 0, 0, 1));
    char *name = tree.root->members[0]->hostname;
    std::memset(name, 'm', MEMBER_HOSTNAME_SIZE);
    // The last two bytes of the buffer and the first two after it together spell F0 9F 98 80, a
    // complete U+1F600. A builder that looked past the end would join them into a surrogate pair.
    // Stopping at the end leaves F0 as the character U+00F0, while the continuation byte 9F adds
    // none.
    std::memcpy(name + MEMBER_HOSTNAME_SIZE - 2, "\xF0\x9F", 2);
    std::memcpy(tree.root->members[0]->exported_ncslices, "\x98\x80", 2);  // what follows the buffer
    jobject conf = build_quietly(tree.root);
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(utf16_at(conf, "controller.members[0].hostname"), std::u16string(MEMBER_HOSTNAME_SIZE - 2, u'm') + u"\u00F0");
}

// A level that cannot be made stops the whole build: its lines, then null, nothing more.
TEST_F(Builder, ArrayThatCannotBeMadeStopsTheBuildWithItsLines)
{
    const std::string pkg = "com/kel/tolvane/fabric_management/pmgrs/common/";
    auto refused = [&](const char *cls) {
        return "divizira: Could not find create array of -1 " + pkg + cls + " elements\n";
    };
    // Each spoil sets a count to -1, a length no array can have. Two lines are expected, innermost
    // first: one from the array creation with the count and the class, then one from the level
    // that asked for it.
    struct Case {
        const char *what;
        void (*spoil)(controller_config_t *);
        std::vector<std::string> lines;
    } cases[] = {
        {"TCIs", [](controller_config_t *r) { r->routing->ntcis = -1; },
         {refused("TCIData"), "divizira: Could not create TCIData\n"}},
        {"TCIs first, members never reached",
         [](controller_config_t *r) {
             // Both levels are broken, but the TCIs come first in the build, so the members' lines
             // must not appear.
             r->routing->ntcis = -1;
             r->nmembers = -1;
         },
         {refused("TCIData"), "divizira: Could not create TCIData\n"}},
        {"stripe groups", [](controller_config_t *r) { r->routing->nstripe_groups = -1; },
         {refused("StripeGroup"), "divizira: Could not create StripeGroup array\n"}},
        {"policies", [](controller_config_t *r) { r->routing->npolicies = -1; },
         {refused("RoutingPolicy"), "divizira: Could not create RoutingPolicy array\n"}},
        {"routes", [](controller_config_t *r) { r->routing->policy[0]->npreferred_routes = -1; },
         {refused("Route"), "divizira: Could not create Route array\n"}},
        {"members", [](controller_config_t *r) { r->nmembers = -1; },
         {refused("NetMember"), "divizira: Could not create NetMember array\n"}},
    };
    for (const Case &c : cases) {
        // One record of each kind, so that the levels before the spoiled one are really built and
        // the build gets as far as the failure.
        Tree tree(tree_with(1, 1, 1, 1));
        c.spoil(tree.root);
        // Starts as a value that is not null and is never followed, so the null found afterwards
        // must have come from the call itself.
        jobject conf = reinterpret_cast<jobject>(1);
        Output o = capture([&] { conf = create_jcontroller(env, tree.root); });
        EXPECT_EQ(conf, nullptr) << c.what;
        EXPECT_TRUE(LogIs(o.err, c.lines)) << c.what;
        EXPECT_TRUE(NoException(env)) << c.what;
    }
}

TEST_F(Builder, SwitchBufferThatCannotBeHadStopsTheBuild)
{
    Tree tree(tree_with(0, 0, 1, 0));
    // The buffer is needed for a route's switches, so the policy must have at least one route for
    // the failure to be reached.
    set_routes(tree.root->routing->policy[0], 1);
    jobject conf = reinterpret_cast<jobject>(1);
    // Armed just before the build and disarmed just after it, so that allocations of the test
    // itself are not hit.
    fake_alloc_fail(sizeof(jint), 0, NSWITCHES);
    Output o = capture([&] { conf = create_jcontroller(env, tree.root); });
    fake_alloc_disarm();
    // Shows that the null result comes from the refused buffer and not from some other failure.
    EXPECT_TRUE(fake_alloc_fired());
    EXPECT_EQ(conf, nullptr);
    // The one line is all: none of the levels above adds its own.
    EXPECT_TRUE(LogIs(o.err, {"divizira:out of memory\n"}));
    EXPECT_TRUE(NoException(env));
}

// A native call has 16 local references to spend; a build of any size must fit in them.
TEST_F(Builder, LocalReferencesStayBoundedWhateverTheTreeSize)
{
    // With eight routes for each of 16 policies this makes 128 routes, besides 64 TCIs and 1000
    // members. One local reference left behind for each record would go far beyond the 16 allowed.
    Tree tree(tree_with(64, 16, 16, 1000));
    for (int i = 0; i < 16; i++) {
        set_routes(tree.root->routing->policy[i], 8);
    }
    for (int i = 0; i < 64; i++) {
        // Every second tnode gives eight pairs for each TCI in both pair arrays, 1024 pair objects
        // over the 64 TCIs.
        for (int t = 0; t < NTNODES; t += 2) {
            tree.root->routing->tcis[i]->tnode_reachable[t] = 1;
        }
    }
    for (int i = 0; i < 1000; i++) {
        std::snprintf(tree.root->members[i]->hostname, MEMBER_HOSTNAME_SIZE, "member%d", i);
        // The cast wraps at 256: member 999 gets 231.
        tree.root->members[i]->cnodeid = static_cast<uint8_t>(i);
    }
    jobject conf = nullptr;
    Output o = capture([&] {
        NativeFrame call(env, 16);
        // The result is a local reference of the inner frame, so keep must carry it out before
        // that frame ends; otherwise conf would be dead in the checks below.
        conf = call.keep(create_jcontroller(env, tree.root));
    });
    ASSERT_TRUE(NoException(env));
    ASSERT_NE(conf, nullptr);
    EXPECT_TRUE(o.err.empty()) << o.err.substr(0, 2000);
    // The checks from here on look at the last member, TCI and route, to show that the build ran
    // to the end of each level.
    EXPECT_EQ(at(conf, "controller.members[999].hostname"), "\"member999\"");
    EXPECT_EQ(at(conf, "controller.routing.tcis[63].tnode_reachable"),
              list(16, {{0, "true"}, {2, "true"}, {4, "true"}, {6, "true"}, {8, "true"}, {10, "true"},
                        {12, "true"}, {14, "true"}},
                   "false"));
    EXPECT_EQ(at(conf, "controller.routing.policy[15].preferred_routes[7].route_type"), "0");
}

TEST_F(Builder, DebugControllerLogsTheRootScalars)
{
    Tree tree(sample_tree());
    // Just the root is logged: nmembers appears as a number, but nothing of the members or the
    // routing. The most extreme values must print with their sign, and cnodeid as 255.
    Output o = capture([&] { debug_controller(tree.root); });
    EXPECT_TRUE(LogIs(o.err, {"DEBUG: controller\n", "config_protocol_version = -2147483648\n", "controller_id = 7\n",
                              "fmnodeid = -5\n", "hostname = ctl\n", "version_stamp = -9223372036854775807\n",
                              "cnodeid = 255\n", "nmembers = 2\n", "DEBUG: controller ... done\n"}));
}

} // namespace
