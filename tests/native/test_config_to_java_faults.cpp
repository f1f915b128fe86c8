// The builder and the controller list when the VM refuses a Java allocation: each int
// array, object array and String that cannot be made gives its lines in order and stops
// the build; getConfigData and getRsmControllers raise their own exception instead.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/builder_jni_fault.h"
#include "fixtures/builder_trees.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "config_tree.h"
#include "divizira_config_to_java.h"
#include "fakes/fake_trsmconf.h"
#include "harness/jvm.h"
#include "jni_utils.h"

namespace {

const std::string PKG = "com/kel/tolvane/fabric_management/pmgrs/common/";
// The pair class lives in common directly under fabric_management, not under pmgrs like the record
// classes, so it cannot be built from PKG.
const std::string PAIR = "com/kel/tolvane/fabric_management/common/ValuePairIntInt";

// The line logged by the array creation itself, before the line of the level that asked for it.
// For example, array_refused(3, PKG + "LinkData") is the refusal of a TCI's three links.
std::string array_refused(int n, const std::string &cls)
{
    return "divizira: Could not find create array of " + std::to_string(n) + " " + cls + " elements\n";
}

// One of each record, a reachable tnode, two members: every allocation happens once
// (twice for the members'), in a known order.
controller_config_t *full_tree()
{
    // The reachable tnode gives both pair arrays and the reachable list one entry each, and the
    // route brings in the switches array. CASES counts on these exact numbers.
    controller_config_t *root = tree_with(1, 1, 1, 2);
    root->routing->tcis[0]->tnode_reachable[4] = 1;
    set_routes(root->routing->policy[0], 1);
    return root;
}

// which is the kind of allocation to refuse, and skip is how many of that kind succeed first. An
// empty lines means the build stops without logging anything.
struct Case {
    const char *what;
    JniAlloc which;
    int skip;
    std::vector<std::string> lines;
};

// The skips follow the build order and are counted separately for each kind. Int arrays run:
// reachable list 0, group TCI ids 1, switches 2, then imported and exported slices of the first
// member 3 and 4, and of the second 5 and 6. An allocation added to the builder, or moved within
// it, shifts the skips after it.
const Case CASES[] = {
    {"TCI array", JniAlloc::OBJECT_ARRAY, 0, {array_refused(1, PKG + "TCIData"), "divizira: Could not create TCIData\n"}},
    {"reachable pairs", JniAlloc::OBJECT_ARRAY, 1,
     {array_refused(1, PAIR), "divizira: Could not create ValuePairIntInt array\n"}},
    {"gnid pairs", JniAlloc::OBJECT_ARRAY, 2,
     {array_refused(1, PAIR), "divizira: Could not create ValuePairIntInt array\n"}},
    {"reachable list", JniAlloc::INT_ARRAY, 0, {}},
    {"link array", JniAlloc::OBJECT_ARRAY, 3,
     {array_refused(3, PKG + "LinkData"), "divizira: Could not create LinkData array\n"}},
    {"stripe group array", JniAlloc::OBJECT_ARRAY, 4,
     {array_refused(1, PKG + "StripeGroup"), "divizira: Could not create StripeGroup array\n"}},
    {"stripe group TCI ids", JniAlloc::INT_ARRAY, 1, {"divizira: Could not create TCI ID array\n"}},
    {"policy array", JniAlloc::OBJECT_ARRAY, 5,
     {array_refused(1, PKG + "RoutingPolicy"), "divizira: Could not create RoutingPolicy array\n"}},
    {"route array", JniAlloc::OBJECT_ARRAY, 6,
     {array_refused(1, PKG + "Route"), "divizira: Could not create Route array\n"}},
    {"switches", JniAlloc::INT_ARRAY, 2, {}},
    {"member array", JniAlloc::OBJECT_ARRAY, 7,
     {array_refused(2, PKG + "NetMember"), "divizira: Could not create NetMember array\n"}},
    {"first member's imported slices", JniAlloc::INT_ARRAY, 3,
     {"divizira: Could not create Slice array for NetMember 0\n"}},
    {"first member's exported slices", JniAlloc::INT_ARRAY, 4,
     {"divizira: Could not create Slice array for NetMember 0\n"}},
    {"second member's exported slices", JniAlloc::INT_ARRAY, 6,
     {"divizira: Could not create Slice array for NetMember 1\n"}},
    {"second member's host name", JniAlloc::STRING, 1, {"divizira: Could not create NetMember 1\n"}},
    {"controller's host name", JniAlloc::STRING, 2, {"divizira: Could not create RsmController\n"}},
};

class BuilderFaults : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
    void SetUp() override { fake_conf_reset(); }
};

TEST_F(BuilderFaults, EachRefusedAllocationGivesItsLinesAndStopsTheBuild)
{
    for (const Case &c : CASES) {
        controller_config_t *root = full_tree();
        jobject conf = reinterpret_cast<jobject>(1);
        Output o;
        bool fired = false;
        {
            // The inner scope ends the faults before the checks, which make JNI calls of their
            // own. Whether the fault fired must therefore be read inside it.
            JniFaults faults(env);
            faults.arm(c.which, c.skip);
            o = capture([&] { conf = create_jcontroller(env, root); });
            fired = faults.fired();
        }
        EXPECT_TRUE(fired) << c.what;
        EXPECT_EQ(conf, nullptr) << c.what;
        EXPECT_TRUE(LogIs(o.err, c.lines)) << c.what;
        // The builder logs the failure but leaves the VM's exception pending; replacing it is up
        // to the native method that called.
        EXPECT_TRUE(ExceptionIs(env, "java.lang.OutOfMemoryError", "refused by the test")) << c.what;
        free_config_tree(root);
    }
}

TEST_F(BuilderFaults, TheTableNamesTheLastAllocationOfEachKind)
{
    // The last of each kind in the table is the last the build makes: one more is never asked for.
    struct Last {
        // Each skip is one above the highest in CASES for its kind (7, 6 and 2), and so equals the
        // number of such allocations in a full build. If a new allocation makes one of these fire,
        // CASES needs a new entry.
        JniAlloc which;
        int skip;
    } lasts[] = {{JniAlloc::OBJECT_ARRAY, 8}, {JniAlloc::INT_ARRAY, 7}, {JniAlloc::STRING, 3}};
    for (const Last &l : lasts) {
        controller_config_t *root = full_tree();
        jobject conf = nullptr;
        // Starts as true, so that the false expected below must have come from faults.
        bool fired = true;
        {
            JniFaults faults(env);
            faults.arm(l.which, l.skip);
            capture([&] { conf = create_jcontroller(env, root); });
            fired = faults.fired();
        }
        EXPECT_FALSE(fired);
        EXPECT_NE(conf, nullptr);
        EXPECT_TRUE(NoException(env));
        free_config_tree(root);
    }
}

TEST_F(BuilderFaults, GetConfigDataRaisesItsOwnExceptionInsteadOfTheVMs)
{
    // The same text serves as the exception's message and as the last line logged.
    const std::string building = "divizira: Error Building Java Configuration for Controller ID 2\n";
    fake_conf().trees[2] = full_tree;
    jobject conf = reinterpret_cast<jobject>(1);
    Output o;
    {
        JniFaults faults(env);
        // The third String is the controller's host name, made after those of the two members, so
        // the failure comes late in the build.
        faults.arm(JniAlloc::STRING, 2);
        o = capture([&] { conf = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getConfigData(env, nullptr, 2); });
    }
    EXPECT_EQ(conf, nullptr);
    EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", building));
    EXPECT_TRUE(LogIs(o.err, {"divizira: Could not create RsmController\n", building}));
    // The C tree must be given back on the failure path too.
    EXPECT_EQ(fake_conf().freed, fake_conf().handed_out);
}

TEST_F(BuilderFaults, ControllerArrayThatCannotBeMadeIsRaised)
{
    const std::string line = "divizira: Could not create Controller array\n";
    fake_conf().num_controllers = 3;
    fake_conf().trees[2] = empty_tree;
    jintArray ids = reinterpret_cast<jintArray>(1);
    Output o;
    {
        JniFaults faults(env);
        // The first int array asked for is the list of controller ids, so the call fails right
        // there.
        faults.arm(JniAlloc::INT_ARRAY, 0);
        o = capture([&] { ids = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRsmControllers(env, nullptr); });
    }
    EXPECT_EQ(ids, nullptr);
    EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", line));
    // One line is logged, the same text as the exception's message, and the trees handed out must
    // still be freed.
    EXPECT_TRUE(LogIs(o.err, {line}));
    EXPECT_EQ(fake_conf().freed, fake_conf().handed_out);
}

} // namespace
