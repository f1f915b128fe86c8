// The builder when a constructor throws: the toolkit's line, then the builder's own where
// it has one, then nothing more; getConfigData replaces the constructor's exception with
// its own. Runs with the replacement classes that the build writes (see CMakeLists.txt),
// whose constructors throw for marker values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/builder_trees.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "config_tree.h"
#include "divizira_config_to_java.h"
#include "fakes/fake_trsmconf.h"
#include "harness/jvm.h"
#include "jni_utils.h"

namespace {

// The markers of BuilderMarker.java.
constexpr uint32_t MARK = 0x7EADBEEF;
// The marker for fields of one byte, which MARK does not fit into.
constexpr uint8_t SMALL = 254;
// RoutingData is marked by its number of policies. The tree from full_tree has one policy and is
// therefore not marked.
constexpr int POLICIES = 3;

const std::string PKG = "com/kel/tolvane/fabric_management/pmgrs/common/";

std::string not_made(const std::string &cls)
{
    // The toolkit's line for an object whose constructor failed. It comes before any line of the
    // builder's own.
    return "divizira: Could not find create object " + cls + "\n";
}

// One of each record, two members, reachable tnode 0: every constructor runs once.
controller_config_t *full_tree()
{
    controller_config_t *root = tree_with(1, 1, 1, 2);
    // Index 0 is where the pair cases of CASES put their marker. An entry that is not reachable
    // gets no pair, so the marker would go unseen.
    root->routing->tcis[0]->tnode_reachable[0] = 1;
    set_routes(root->routing->policy[0], 1);
    return root;
}

// Swaps the policies for n fresh ones without routes.
void replace_policies(routing_config_t *routing, int n)
{
    // Frees routes, then the route array, then the policy, while npolicies still holds the old
    // count; the new count is set after the loop.
    for (int i = 0; i < routing->npolicies; i++) {
        for (int k = 0; k < routing->policy[i]->npreferred_routes; k++) {
            std::free(routing->policy[i]->preferred_routes[k]);
        }
        std::free(routing->policy[i]->preferred_routes);
        std::free(routing->policy[i]);
    }
    std::free(routing->policy);
    routing->npolicies = n;
    routing->policy = records<routing_policy_config_t>(n);
    for (int i = 0; i < n; i++) {
        // Each new policy gets an empty route array, so that it has the same shape as one from
        // tree_with.
        routing->policy[i]->preferred_routes = records<preferred_route_config_t>(0);
    }
}

// mark changes a finished tree so that one chosen constructor throws; lines is the full log
// expected from the build.
struct Case {
    const char *what;
    void (*mark)(controller_config_t *);
    std::vector<std::string> lines;
};

// Routing, member, controller and configuration add a line of their own after the toolkit's. The
// pairs, links, TCIs, stripe groups, routes and policies do not, so their cases expect a single
// line.
const Case CASES[] = {
    {"reachable pair", [](controller_config_t *r) { r->routing->tcis[0]->tnode_to_cnode[0] = SMALL; },
     {not_made("com/kel/tolvane/fabric_management/common/ValuePairIntInt")}},
    {"gnid pair", [](controller_config_t *r) { r->routing->tcis[0]->gnid_to_tnode[0] = SMALL; },
     {not_made("com/kel/tolvane/fabric_management/common/ValuePairIntInt")}},
    {"link", [](controller_config_t *r) { r->routing->tcis[0]->links[2].remote_port = MARK; },
     {not_made(PKG + "LinkData")}},
    {"TCI", [](controller_config_t *r) { r->routing->tcis[0]->port = MARK; }, {not_made(PKG + "TCIData")}},
    {"stripe group", [](controller_config_t *r) { r->routing->stripe_groups[0]->group_id = MARK; },
     {not_made(PKG + "StripeGroup")}},
    {"route", [](controller_config_t *r) { r->routing->policy[0]->preferred_routes[0]->striping_level = MARK; },
     {not_made(PKG + "Route")}},
    {"policy", [](controller_config_t *r) { r->routing->policy[0]->cnodeid = SMALL; },
     {not_made(PKG + "RoutingPolicy")}},
    {"routing", [](controller_config_t *r) { replace_policies(r->routing, POLICIES); },
     {not_made(PKG + "RoutingData"), "divizira: Could not create RoutingData\n"}},
    {"second member", [](controller_config_t *r) { r->members[1]->fmnodeid = MARK; },
     {not_made(PKG + "NetMember"), "divizira: Could not create NetMember 1\n"}},
    {"controller", [](controller_config_t *r) { r->controller_id = MARK; },
     {not_made(PKG + "RsmController"), "divizira: Could not create RsmController\n"}},
    {"configuration", [](controller_config_t *r) { r->cnodeid = SMALL; },
     {not_made(PKG + "RsmConfiguration"), "divizira: Could not create RsmConfiguration\n"}},
    // Depth first: the TCIs are built before the members, so a marked TCI is all one hears of.
    {"TCI before member",
     [](controller_config_t *r) {
         r->routing->tcis[0]->port = MARK;
         r->members[0]->fmnodeid = MARK;
     },
     {not_made(PKG + "TCIData")}},
};

class BuilderThrowing : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
    void SetUp() override
    {
        fake_conf_reset();
        // BuilderMarker exists just among the replacement classes, so finding it proves that they
        // are the ones loaded. With the ordinary classes no marker would throw, and the tests
        // would fail for a confusing reason.
        LocalRef<jclass> marker(env, env->FindClass((PKG + "BuilderMarker").c_str()));
        if (!marker) {
            // A failed FindClass leaves an exception pending, which must be cleared before any
            // further JNI work. The FAIL then keeps the test body from running.
            env->ExceptionClear();
            FAIL() << "the replacement classes are not on the class path: run through ctest";
        }
    }
};

TEST_F(BuilderThrowing, UnmarkedTreeIsBuiltByTheReplacementClasses)
{
    // The control case: the same tree without a marker builds silently, so the failures in the
    // other tests come from the marker.
    controller_config_t *root = full_tree();
    jobject conf = nullptr;
    Output o = capture([&] { conf = create_jcontroller(env, root); });
    EXPECT_NE(conf, nullptr);
    EXPECT_TRUE(NoException(env));
    EXPECT_TRUE(o.err.empty()) << o.err;
    free_config_tree(root);
}

TEST_F(BuilderThrowing, EachThrowingConstructorGivesItsLinesInOrderAndStopsTheBuild)
{
    for (const Case &c : CASES) {
        controller_config_t *root = full_tree();
        c.mark(root);
        jobject conf = reinterpret_cast<jobject>(1);
        Output o = capture([&] { conf = create_jcontroller(env, root); });
        EXPECT_EQ(conf, nullptr) << c.what;
        EXPECT_TRUE(LogIs(o.err, c.lines)) << c.what;
        // The constructor's own exception is left pending for the native method.
        std::string pending = take_exception(env);
        // rfind with position 0 looks at the start alone, so this asks whether the text begins
        // with the class name. The message after it may differ from case to case.
        EXPECT_EQ(pending.rfind("java.lang.IllegalStateException: ", 0), 0u) << c.what << ": " << pending;
        free_config_tree(root);
    }
}

TEST_F(BuilderThrowing, GetConfigDataRaisesItsOwnExceptionInsteadOfTheConstructors)
{
    const std::string building = "divizira: Error Building Java Configuration for Controller ID 9\n";
    for (const Case &c : CASES) {
        // Reset for each case, so that the counts of trees handed out and freed start afresh.
        fake_conf_reset();
        // Captures c by reference, which holds because the tree is asked for within the same turn
        // of the loop. The tree returned is not freed here: the last check of the loop expects the
        // native method to have given it back.
        fake_conf().trees[9] = [&c] {
            controller_config_t *root = full_tree();
            c.mark(root);
            return root;
        };
        jobject conf = reinterpret_cast<jobject>(1);
        Output o = capture([&] {
            conf = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getConfigData(env, nullptr, 9);
        });
        EXPECT_EQ(conf, nullptr) << c.what;
        EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", building)) << c.what;
        // A copy, since the table is constant. The line of getConfigData comes after those of the
        // builder, because it is logged once the build has returned null.
        std::vector<std::string> lines = c.lines;
        lines.push_back(building);
        EXPECT_TRUE(LogIs(o.err, lines)) << c.what;
        EXPECT_EQ(fake_conf().freed, fake_conf().handed_out) << c.what;
    }
}

} // namespace
