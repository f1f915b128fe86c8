// build_controller and its level readers on Java configurations from WriterFixtures:
// the log in order, the TCI trace on standard output, the allocation order, every
// refusal with what it leaves in the tree and in the module buffer, and host names.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config_tree.h"
#include "divizira.h"
#include "divizira_config_from_java.h"
#include "fakes/fake_alloc.h"
#include "harness/jvm.h"
#include "fixtures/writer_trees.h"

namespace {

// The class whose static methods hand out the configurations read by these tests, and the JVM
// descriptor of the type they return. The descriptor keeps its leading L and closing semicolon
// because sig_of appends it unchanged as the return type of a method signature.
constexpr const char *FIXTURES = "WriterFixtures";
constexpr const char *SIG_CONFIG = "Lcom/kel/tolvane/fabric_management/pmgrs/common/RsmConfiguration;";
// Placed in the module buffer before a build, so that a test can tell a reader that composed its
// own text there from one that only logged. Its wording must differ from every message the reader
// composes, or the two outcomes would look the same.
constexpr const char *SENTINEL = "divizira: the command's failure text\n";

// Wraps argument descriptors into a full method signature: an empty argument gives "()Lcom/...;"
// and a string argument gives "(Ljava/lang/String;)Lcom/...;". The result is a temporary, so its
// c_str() is taken inside the call that uses it, where it lives until the end of that expression.
std::string sig_of(const char *args) { return std::string("(") + args + ")" + SIG_CONFIG; }

// Holds the outcome of one build and owns its tree. The destructor also runs when an ASSERT leaves
// the test early or a build stopped halfway, so free_config_tree has to accept partly filled
// trees, and the null root of an object that was never built. Tests pass it by reference, since a
// copy would free the same tree twice.
struct Built {
    int result = 0;
    controller_config_t *root = nullptr;
    Output output;
    std::string buffer;  // the divizira module buffer afterwards
    ~Built() { free_config_tree(root); }
};

class Reader : public ::testing::Test {
protected:
    // env has to stay declared before frame: members are initialised in declaration order, and
    // frame is constructed from env.
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};

    jobject rich() { return call_static_object(env, FIXTURES, "rich", sig_of("").c_str()); }
    // Asks Java for the configuration altered in the way the name says. The name string is
    // released right after the call, because the table test creates one per case inside a single
    // frame; the returned reference is left to the caller to delete.
    jobject variant(const char *name)
    {
        jstring n = jstr(env, name);
        jobject c = call_static_object(env, FIXTURES, "variant", sig_of("Ljava/lang/String;").c_str(), n);
        env->DeleteLocalRef(n);
        return c;
    }

    // Runs the reader on a zeroed root with the sentinel in the module buffer. The zeroing matters
    // to the refusal tests: whatever the reader did not reach must still be null or 0 afterwards.
    // The buffer is copied at once into the result, since the next compose call replaces its
    // contents.
    void build(Built &b, jobject configuration)
    {
        b.root = static_cast<controller_config_t *>(std::calloc(1, sizeof(controller_config_t)));
        compose("%s", SENTINEL);
        b.output = capture([&] { b.result = build_controller(env, configuration, b.root); });
        b.buffer = msg_string;
    }
};

// Returns the last n lines, or all of them if there are fewer. With five lines and n = 2 it gives
// the fourth and fifth. The clamp keeps the start from moving before begin(), so a log that is too
// short shows up as a failed comparison.
std::vector<std::string> tail(const std::vector<std::string> &all, size_t n)
{
    return std::vector<std::string>(all.end() - static_cast<long>(std::min(n, all.size())), all.end());
}

TEST_F(Reader, RichConfigurationBuildsFieldByField)
{
    Built b;
    build(b, rich());
    ASSERT_EQ(b.result, 0);
    EXPECT_TRUE(NoException(env));
    expect_fixture_tree(b.root);
    EXPECT_EQ(check_config_tree(b.root), nullptr);
    EXPECT_EQ(b.buffer, SENTINEL) << "a successful build leaves the module buffer as it was";
}

// Uses the fixture with one TCI and one member, which keeps the complete log short enough to state
// line by line. 1099511627776 is 2 to the power 40, so a reader that narrowed comm_offset to 32
// bits would log 0 here. The progress lines also fix the order in which a member's fields are
// read.
TEST_F(Reader, LogLinesAndTciTraceInOrder)
{
    Built b;
    build(b, call_static_object(env, FIXTURES, "small", sig_of("").c_str()));
    ASSERT_EQ(b.result, 0);
    EXPECT_TRUE(LogIs(b.output.err, {
                                        "divizira: get_uint64_t value = 1234567890123\n",
                                        "get NetMember Object Array \n",
                                        "get NetMember Object Array 1 \n",
                                        "finish ExceptionCheck \n",
                                        "get cnodeid \n",
                                        "divizira: get_uint64_t value = 1000\n",
                                        "get hostname \n",
                                        "get export_ncslices slice \n",
                                        "do ExceptionCheck 0 \n",
                                        "get import_ncslices slice \n",
                                        "get comm_ncslice \n",
                                        "get comm_offset\n",
                                        "divizira: get_uint64_t value = 1099511627776\n",
                                        "get local_offset\n",
                                        "divizira: get_uint64_t value = 0\n",
                                        "got local_offset\n",
                                        " got_member info ok \n",
                                    }));
    // regex_match has to consume the whole of standard output, so a second trace line or any stray
    // text fails the test. The dollar signs are escaped because an unescaped one is an end anchor,
    // and the number may carry a minus sign.
    EXPECT_TRUE(std::regex_match(b.output.out, std::regex("\\$\\$\\$\\$\\$\\$\\$\\$\\$\\$ tci_object -?[0-9]+ i = 0 \n")))
        << b.output.out;
}

TEST_F(Reader, TciTraceLinePerTciWithItsIndex)
{
    Built b;
    build(b, rich());
    // Group 1 is the printed reference, group 2 the index. Unlike the full match in the test
    // before, the iterator picks out each matching line and skips other text. The regex is a named
    // variable because the iterator keeps a pointer to it while it advances.
    std::regex line("\\$\\$\\$\\$\\$\\$\\$\\$\\$\\$ tci_object (-?[0-9]+) i = ([0-9]+) \n");
    std::vector<std::string> indexes;
    for (auto it = std::sregex_iterator(b.output.out.begin(), b.output.out.end(), line); it != std::sregex_iterator();
         ++it) {
        EXPECT_NE((*it)[1].str(), "0") << "a TCI element is a non-null reference";
        indexes.push_back((*it)[2].str());
    }
    EXPECT_EQ(indexes, (std::vector<std::string>{"0", "1", "2"}));
}

// Each level's pointer array first, then its records in order, all before its elements
// are read; a policy's routes are allocated when the policy is read.
TEST_F(Reader, AllocationOrder)
{
    // The Java configuration and the root are both created before recording starts, so the
    // recorded list begins with what happens during the build.
    jobject configuration = rich();
    Built b;
    b.root = static_cast<controller_config_t *>(std::calloc(1, sizeof(controller_config_t)));
    fake_alloc_record(true);
    capture([&] { b.result = build_controller(env, configuration, b.root); });
    fake_alloc_record(false);
    ASSERT_EQ(b.result, 0);
    const AllocCall *calls = nullptr;
    size_t n = fake_alloc_recorded(&calls);
    std::vector<std::string> got;
    for (size_t k = 0; k < n; k++) {
        size_t s = calls[k].size;
        // Keeps the allocations whose element size is that of a pointer or of one of the tree's
        // records, and drops the rest that happen during the build. The filter uses sizeof while
        // the expected list holds literal sizes, so a change to a record's layout makes this test
        // fail even if the order is unchanged.
        if (s == 8 || s == sizeof(routing_config_t) || s == sizeof(tci_config_t) || s == sizeof(stripe_group_config_t) ||
            s == sizeof(routing_policy_config_t) || s == sizeof(preferred_route_config_t) ||
            s == sizeof(member_config_t)) {
            got.push_back(std::to_string(calls[k].nmemb) + "x" + std::to_string(s));
        }
    }
    // Each entry is the element count, an x and the element size: "3x8" is one array of three
    // pointers, and the three "1x160" after it are separate records. The routes of policy 0 come
    // after both policy records, since they wait until that policy is read. Policy 1 asks for
    // "1x8" with no routes, which gives it a non-null array.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "1x40",                                   // routing
                       "3x8", "1x160", "1x160", "1x160",         // TCIs
                       "2x8", "1x24", "1x24",                    // stripe groups
                       "2x8", "1x64", "1x64",                    // policies
                       "2x8", "1x60", "1x60",                    // routes of policy 0
                       "1x8",                                    // policy 1: no route, still an array
                       "3x8", "1x304", "1x304", "1x304",         // members
                   }));
}

// One refused configuration. last_lines is compared with the end of the log only, so progress
// lines before it need not be listed. When reader_message is true the module buffer must equal the
// last of these lines, which therefore may not be empty; when false the buffer must still hold the
// sentinel. check may be null when the tree needs no look.
struct Refusal {
    const char *variant;
    std::vector<std::string> last_lines;
    bool reader_message;  // the reader composed its own text in the module buffer
    std::function<void(const controller_config_t *)> check;
};

// These helpers build the expected log lines around a field name. The lines are compared as whole
// strings, so the wording here, spelling and final newline included, has to stay equal to what the
// readers print.
std::string null_object(const char *f) { return std::string("divizira: Null object, cannot read field [") + f + "]\n"; }
std::string null_value(const char *f) { return std::string("divizira: Field [") + f + "] holds null\n"; }
std::string uchar(const char *f) { return std::string("divizira: Value out of vaild range for uchar [") + f + "]\n"; }
std::string enum_range(const char *f) { return std::string("divizira: Value out of vaild range for enum [") + f + "]\n"; }
// For example, too_short("switches", 38, 37) gives "divizira: Array [switches] too short, required
// = 38, length = 37" and a newline.
std::string too_short(const char *f, int required, int length)
{
    return std::string("divizira: Array [") + f + "] too short, required = " + std::to_string(required) +
           ", length = " + std::to_string(length) + "\n";
}

const routing_config_t *routing_of(const controller_config_t *root) { return root->routing; }

// Runs one table of refusals through the same steps: the build returns -1, the log ends in the
// expected lines, the buffer is the reader's text or the sentinel, and the tree keeps what was
// read up to the refusal. To add a case, name a variant known to the Java fixture and give its
// closing log lines.
TEST_F(Reader, EdgeCasesAndRefusals)
{
    const std::string no_int = "divizira: Could not get int value ";
    std::vector<Refusal> cases = {
        {"controller-null", {null_object("config_protocol_version")}, false,
         [](const controller_config_t *r) { EXPECT_EQ(r->routing, nullptr); }},
        {"routing-null", {null_object("tcis"), "divizira: Could not get array object [tcis]\n"}, false,
         [](const controller_config_t *r) {
             ASSERT_NE(r->routing, nullptr);
             EXPECT_EQ(r->routing->ntcis, -1) << "a count that could not be read is stored as -1";
             EXPECT_EQ(r->routing->tcis, nullptr);
             // The member count is stored before the routing is read, but the member array is
             // allocated only after it. A refusal in the routing thus leaves a count of 3 beside a
             // null array, so code that walks or frees such a tree cannot go by the count alone.
             EXPECT_EQ(r->nmembers, 3);
             EXPECT_EQ(r->members, nullptr);
         }},
        {"controller-hostname-null",
         {null_value("hostname"), "divizira: ERROR determining hostname string length = -1\n"}, true, nullptr},
        {"controller-cnodeid-256", {uchar("cnodeid")}, false, nullptr},
        {"version-stamp-negative",
         {"divizira: get_uint64_t value = -2\n", "divizira: negative value in get_uint64_t for field version_stamp\n"},
         false, nullptr},
        {"tci-two-links", {"divizira: link array size mismatch required = 3, specified = 2\n"}, true,
         [](const controller_config_t *r) {
             // The three TCI records are allocated before the first is read. A refusal in the
             // second therefore leaves the first complete, the second filled up to its links, and
             // the third present but all zero.
             const routing_config_t *g = routing_of(r);
             expect_fixture_tci(g->tcis[0], 0);
             EXPECT_EQ(g->tcis[1]->port, 101u) << "the TCI's own fields come before its links";
             EXPECT_TRUE(all_zero(g->tcis[2], 0, sizeof(tci_config_t)));
             EXPECT_EQ(g->stripe_groups, nullptr) << "the build stopped before the stripe groups";
         }},
        {"tci-null-links", {"divizira: link array size mismatch required = 3, specified = 0\n"}, true, nullptr},
        {"tci-null-element", {null_object("port")}, false, nullptr},
        {"tci-null-link-element", {null_object("present")}, false, nullptr},
        {"topology-3", {enum_range("topology_type")}, false, nullptr},
        {"local-gnid-negative", {"divizira: negative value in get_uint16_t for field local_gnid\n"}, false, nullptr},
        {"tnode-to-cnode-short", {too_short("tnode_to_cnode", 16, 15)}, false, nullptr},
        {"tnode-to-cnode-null", {null_value("tnode_to_cnode")}, false, nullptr},
        {"gnid-to-tnode-300", {uchar("gnid_to_tnode")}, false,
         [](const controller_config_t *r) {
             // The elements are converted and stored one at a time. In TCI 2 the first four are
             // 253, 252, 251 and 250; the fifth is 300, which does not fit in a byte, so the copy
             // stops there and the other 12 of the 16 bytes stay zero.
             const tci_config_t *t = routing_of(r)->tcis[2];
             for (int j = 0; j < 4; j++) {
                 EXPECT_EQ(t->gnid_to_tnode[j], 255 - j - 2) << "stored before the refused element";
             }
             EXPECT_TRUE(all_zero(t->gnid_to_tnode, 4, 12));
         }},
        {"reachable-short", {too_short("tnode_reachable", 16, 4)}, false, nullptr},
        {"link-remote-port-negative", {"divizira: negative value in get_uint32_t for field remote_port\n"}, false, nullptr},
        {"stripe-tcis-short", {too_short("tcis", 4, 3)}, false, nullptr},
        {"stripe-tcis-negative", {"divizira: negative value in get_uint32_t_array for field tcis\n"}, false,
         [](const controller_config_t *r) {
             // The length is checked before any element is read, but the sign is checked per
             // element. So 1 and 2 are already stored when the third is refused, and its slot
             // keeps the 0 it was allocated with.
             const stripe_group_config_t *g = routing_of(r)->stripe_groups[0];
             EXPECT_EQ(g->tcis[0], 1u);
             EXPECT_EQ(g->tcis[1], 2u);
             EXPECT_EQ(g->tcis[2], 0u);
             EXPECT_EQ(routing_of(r)->policy, nullptr) << "the build stopped before the policies";
             EXPECT_EQ(routing_of(r)->npolicies, 2) << "their count was read before";
         }},
        {"route-type-0", {enum_range("route_type")}, false, nullptr},
        {"route-type-3", {enum_range("route_type")}, false, nullptr},
        {"routing-method-2", {enum_range("routing_method")}, false, nullptr},
        {"switches-short", {too_short("switches", 38, 37)}, false, nullptr},
        {"route-tci-id-negative", {"divizira: negative value in get_uint32_t for field tci_id\n"}, false, nullptr},
        {"policy-cnodeid-negative", {uchar("cnodeid")}, false,
         [](const controller_config_t *r) {
             // The policies come before the members, so a bad policy leaves the member array
             // unallocated although its count is known.
             EXPECT_EQ(r->members, nullptr);
             EXPECT_EQ(r->nmembers, 3);
         }},
        {"member-null-element",
         {"finish ExceptionCheck \n", "get cnodeid \n", null_object("cnodeid"), no_int + "[cnodeid]\n"}, false, nullptr},
        {"member-hostname-null",
         {"get cnodeid \n", "divizira: get_uint64_t value = 1002\n", null_value("hostname"),
          "divizira: ERROR determining hostname string length\n"},
         true, nullptr},
        {"member-fmnodeid-negative",
         {"get cnodeid \n", "divizira: get_uint64_t value = -1\n",
          "divizira: negative value in get_uint64_t for field fmnodeid\n"},
         false, nullptr},
        {"member-ncslices-null", {"get import_ncslices slice \n", null_value("imported_ncslices")}, false, nullptr},
        {"comm-ncslice-256", {"get comm_ncslice \n", uchar("comm_ncslice")}, false, nullptr},
        {"local-offset-negative",
         {"get local_offset\n", "divizira: get_uint64_t value = -1\n",
          "divizira: negative value in get_uint64_t for field local_offset\n"},
         false, nullptr},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.variant);
        jobject configuration = variant(c.variant);
        // Declared inside the loop, so each case starts from a fresh zeroed root and its partial
        // tree is freed before the next case begins.
        Built b;
        build(b, configuration);
        EXPECT_EQ(b.result, -1);
        EXPECT_EQ(tail(log_messages(b.output.err), c.last_lines.size()), c.last_lines);
        // A reader that composes its text also logs it, so the buffer and the last log line must
        // agree. The other refusals only log, and any change to the buffer would hide the text
        // that was there before.
        if (c.reader_message) {
            EXPECT_EQ(b.buffer, c.last_lines.back());
        } else {
            EXPECT_EQ(b.buffer, SENTINEL);
        }
        if (c.check) {
            c.check(b.root);
        }
        // It also has to be cleared before the next pass, because most JNI functions may not be
        // called while an exception is pending.
        take_exception(env);  // a failed lookup may leave its error; the command replaces it
        env->DeleteLocalRef(configuration);
    }
}

// Inputs near the refused ones that must still succeed. A null member array counts as an empty
// one, and empty levels still get a non-null pointer array. The controller's fmnodeid may be -1,
// whereas the same value in a member is refused in the table above. An empty log list skips the
// log comparison for that case.
TEST_F(Reader, AcceptedEdgeCases)
{
    struct Accepted {
        const char *variant;
        std::function<void(const controller_config_t *)> check;
        std::vector<std::string> log;  // empty: not checked
    } cases[] = {
        {"members-null",
         [](const controller_config_t *r) {
             EXPECT_EQ(r->nmembers, 0);
             EXPECT_NE(r->members, nullptr);
         },
         {"divizira: get_uint64_t value = 1234567890123\n", "get NetMember Object Array \n",
          "get NetMember Object Array 0 \n", " got_member info ok \n"}},
        {"members-empty", [](const controller_config_t *r) { EXPECT_EQ(r->nmembers, 0); },
         {"divizira: get_uint64_t value = 1234567890123\n", "get NetMember Object Array \n",
          "get NetMember Object Array 0 \n", " got_member info ok \n"}},
        {"routing-levels-empty",
         [](const controller_config_t *r) {
             EXPECT_EQ(r->routing->ntcis, 0);
             EXPECT_EQ(r->routing->nstripe_groups, 0);
             EXPECT_EQ(r->routing->npolicies, 0);
             EXPECT_NE(r->routing->tcis, nullptr);
             EXPECT_NE(r->routing->stripe_groups, nullptr);
             EXPECT_NE(r->routing->policy, nullptr);
             EXPECT_EQ(check_config_tree(r), nullptr);
         },
         {}},
        {"controller-fmnode-id-negative", [](const controller_config_t *r) { EXPECT_EQ(r->fmnodeid, -1); }, {}},
    };
    for (const Accepted &c : cases) {
        SCOPED_TRACE(c.variant);
        Built b;
        build(b, variant(c.variant));
        ASSERT_EQ(b.result, 0);
        EXPECT_TRUE(NoException(env));
        c.check(b.root);
        if (!c.log.empty()) {
            EXPECT_TRUE(LogIs(b.output.err, c.log));
        }
    }
}

// The refused value is the third member's comm_ncslice. Since all five records exist before the
// first is read, the tree afterwards shows three states: members 0 and 1 complete, member 2 filled
// up to the refused field, members 3 and 4 zero.
TEST_F(Reader, FailureInTheThirdOfFiveMembers)
{
    Built b;
    build(b, call_static_object(env, FIXTURES, "thirdOfFiveFails", sig_of("").c_str()));
    ASSERT_EQ(b.result, -1);
    ASSERT_EQ(b.root->nmembers, 5);
    for (int k = 0; k < 5; k++) {
        ASSERT_NE(b.root->members[k], nullptr) << "all five records are allocated";
    }
    expect_fixture_member(b.root->members[0], 0);
    expect_fixture_member(b.root->members[1], 1);
    // The checks follow the reading order: the four fields read before comm_ncslice hold their
    // values, while comm_ncslice itself and comm_offset, which is read after it, are still 0.
    const member_config_t *m = b.root->members[2];
    EXPECT_EQ(m->cnodeid, 22);
    EXPECT_EQ(m->fmnodeid, 1002u);
    EXPECT_STREQ(m->hostname, "node-2");
    EXPECT_EQ(m->imported_ncslices[0], 2);
    EXPECT_EQ(m->comm_ncslice, 0) << "the refused value is not stored";
    EXPECT_EQ(m->comm_offset, 0u);
    EXPECT_TRUE(all_zero(b.root->members[3], 0, sizeof(member_config_t)));
    EXPECT_TRUE(all_zero(b.root->members[4], 0, sizeof(member_config_t)));
}

// Host names are cut at their first '.'; the copy never passes the record's buffer, and
// a first label too long for it (with its NUL) is refused.
TEST_F(Reader, HostNames)
{
    // Repeats a unit n times. The count is in units, not bytes, so rep(e_acute, 127) is 254 bytes
    // long.
    auto rep = [](const std::string &unit, int n) {
        std::string s;
        for (int k = 0; k < n; k++) {
            s += unit;
        }
        return s;
    };
    // Both characters have the same bytes in standard UTF-8 and in the modified UTF-8 that JNI
    // uses, so the byte counts below hold on either side of the conversion.
    const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC";  // 2 and 3 bytes
    // One pair of host names with what each record must hold afterwards. The limits are in bytes:
    // 255 plus the NUL for the controller, 254 plus the NUL for a member. So 84 three-byte
    // characters (252 bytes) fit a member and 85 (255 bytes) do not. Where only the member is
    // refused, the controller's name is already stored.
    struct Host {
        const char *what;
        std::string controller, member;
        std::string stored_controller, stored_member;  // a refused one stays all zero
        std::string refusal;                           // empty: accepted
    } cases[] = {
        {"domains cut", "alpha.beta.gamma", "m1.rack.example.com", "alpha", "m1", ""},
        {"no period kept whole", "solo", "single", "solo", "single", ""},
        {"leading period gives empty", ".lead", ".x", "", "", ""},
        {"controller label of 255 bytes fits", rep("a", 255), "m", rep("a", 255), "m", ""},
        {"controller label of 256 bytes refused", rep("a", 256), "m", "", "",
         "divizira: hostname too long, given = 256 max = 255\n"},
        {"long name with a short label is cut", "a." + rep("b", 1000), "m." + rep("c", 600), "a", "m", ""},
        {"member label of 254 bytes fits", "c", rep("m", 254) + ".d", "c", rep("m", 254), ""},
        {"member label of 255 bytes refused", "c", rep("m", 255), "c", "",
         "divizira: hostname too long, given = 255 max = 254\n"},
        {"127 two-byte units fit the controller", rep(e_acute, 127), "m", rep(e_acute, 127), "m", ""},
        {"128 two-byte units (256 bytes) refused", rep(e_acute, 128) + ".x", "m", "", "",
         "divizira: hostname too long, given = 256 max = 255\n"},
        {"84 three-byte units fit a member", "c", rep(euro, 84), "c", rep(euro, 84), ""},
        {"85 three-byte units (255 bytes) refused in a member", "c", rep(euro, 85), "c", "",
         "divizira: hostname too long, given = 255 max = 254\n"},
    };
    for (const Host &c : cases) {
        SCOPED_TRACE(c.what);
        jstring ch = jstr(env, c.controller), mh = jstr(env, c.member);
        jobject configuration = call_static_object(env, FIXTURES, "hostnames",
                                                   sig_of("Ljava/lang/String;Ljava/lang/String;").c_str(), ch, mh);
        Built b;
        build(b, configuration);
        if (c.refusal.empty()) {
            ASSERT_EQ(b.result, 0);
            // The name is read at byte offset 0x010 of the root and its padding through the field,
            // so the test also depends on where the field lies. For "alpha" the 5 bytes of the
            // name are followed by 251 zero bytes, which shows that nothing of the cut domain was
            // copied.
            EXPECT_EQ(text_at(b.root, 0x010), c.stored_controller);
            EXPECT_TRUE(all_zero(b.root->hostname, c.stored_controller.size(), 256 - c.stored_controller.size()));
            const member_config_t *m = b.root->members[0];
            EXPECT_EQ(std::string(m->hostname), c.stored_member);
            EXPECT_TRUE(all_zero(m->hostname, c.stored_member.size(), 255 - c.stored_member.size()));
            EXPECT_EQ(m->exported_ncslices[0], 1) << "the bytes after the name are the next field's";
        } else {
            EXPECT_EQ(b.result, -1);
            EXPECT_EQ(b.buffer, c.refusal);
            EXPECT_EQ(log_messages(b.output.err).back(), c.refusal);
            EXPECT_EQ(text_at(b.root, 0x010), c.stored_controller);
            EXPECT_TRUE(all_zero(b.root->hostname, c.stored_controller.size(), 256 - c.stored_controller.size()));
            // The controller's name is read before the members are allocated, so the array is null
            // when that name was refused. When the member's name was refused the record exists,
            // and its buffer must be untouched, with no shortened name in it.
            if (b.root->members != nullptr) {
                EXPECT_TRUE(all_zero(b.root->members[0]->hostname, 0, 255));
            }
        }
        EXPECT_TRUE(NoException(env));
        env->DeleteLocalRef(configuration);
        env->DeleteLocalRef(ch);
        env->DeleteLocalRef(mh);
    }
}

// These arrays follow looser rules than the other fields: a short one is padded with zeros, a long
// one is cut after eight elements, and a value is narrowed to its low byte, so 300 becomes 300 -
// 256 = 44. By contrast, 256 in comm_ncslice is refused.
TEST_F(Reader, NcsliceArrays)
{
    Built b;
    build(b, rich());
    ASSERT_EQ(b.result, 0);
    // {1, 2, 3} then zeros; ten elements: the first eight, 300 as 44; empty: all zero.
    const uint8_t expected[3][8] = {{1, 2, 3, 0, 0, 0, 0, 0}, {44, 5, 6, 7, 8, 9, 10, 11}, {}};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(std::memcmp(b.root->members[k]->exported_ncslices, expected[k], 8), 0) << k;
    }
}

// An allocation that fails in the middle of a level: logged, the rest of the level null.
TEST_F(Reader, OutOfMemoryInsideALevel)
{
    // Picks one allocation by element size, element count and the number of matching ones to let
    // through first. With skip 1, the first TCI record succeeds and the second fails. The TCI and
    // member pointer arrays are both 3 x 8 bytes; skip 0 hits the TCI one because it comes first.
    struct Fault {
        const char *what;
        size_t size;
        int skip;
        size_t nmemb;
        std::function<void(const controller_config_t *)> check;
    } cases[] = {
        {"routing record", sizeof(routing_config_t), 0, 1,
         [](const controller_config_t *r) { EXPECT_EQ(r->routing, nullptr); }},
        {"TCI pointer array", 8, 0, 3,
         [](const controller_config_t *r) {
             EXPECT_EQ(r->routing->ntcis, 3);
             EXPECT_EQ(r->routing->tcis, nullptr);
         }},
        {"second TCI record", sizeof(tci_config_t), 1, 1,
         [](const controller_config_t *r) {
             ASSERT_NE(r->routing->tcis, nullptr);
             EXPECT_NE(r->routing->tcis[0], nullptr);
             EXPECT_EQ(r->routing->tcis[1], nullptr);
             EXPECT_EQ(r->routing->tcis[2], nullptr);
             EXPECT_TRUE(all_zero(r->routing->tcis[0], 0, sizeof(tci_config_t))) << "nothing read before";
         }},
        {"third member record", sizeof(member_config_t), 2, 1,
         [](const controller_config_t *r) {
             EXPECT_NE(r->members[1], nullptr);
             EXPECT_EQ(r->members[2], nullptr);
         }},
    };
    for (const Fault &c : cases) {
        SCOPED_TRACE(c.what);
        jobject configuration = rich();
        Built b;
        // The steps of build are written out because the fault has to be armed after the root is
        // allocated and the sentinel composed, and disarmed as soon as the reader has returned.
        b.root = static_cast<controller_config_t *>(std::calloc(1, sizeof(controller_config_t)));
        compose("%s", SENTINEL);
        fake_alloc_fail(c.size, c.skip, c.nmemb);
        b.output = capture([&] { b.result = build_controller(env, configuration, b.root); });
        fake_alloc_disarm();
        // Shows that the size and count in the table still match an allocation the reader makes;
        // without it, a -1 from some other cause could pass for this one.
        EXPECT_TRUE(fake_alloc_fired());
        EXPECT_EQ(b.result, -1);
        EXPECT_EQ(log_messages(b.output.err).back(), "divizira: out of memory\n");
        EXPECT_EQ(std::string(msg_string), "divizira: out of memory\n");
        c.check(b.root);
        EXPECT_TRUE(NoException(env));
        env->DeleteLocalRef(configuration);
    }
}

} // namespace
