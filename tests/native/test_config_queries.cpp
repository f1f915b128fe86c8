// The two configuration queries against the scripted configuration library: every
// outcome, with the trees handed out released exactly once on every path.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/builder_trees.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "config_tree.h"
#include "fakes/fake_alloc.h"
#include "fakes/fake_trsmconf.h"
#include "harness/jvm.h"
#include "jni_utils.h"

namespace {

// Used both as the log line and as the exception's message, so the two texts are expected to be
// identical, newline included.
const std::string FREE_FAILED = "divizira: trsm_free_config failed\n";

class Queries : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
    // The scripted library is one shared object, so its trees, results and recorded calls would
    // otherwise carry over from one test to the next. Tests that loop over several scripts call
    // the same reset in each pass.
    void SetUp() override { fake_conf_reset(); }

    // ids starts as a non-null dummy that is never dereferenced, so a null seen by a test must
    // have been returned by the query. The second argument, where JNI passes the class or object,
    // is null, so these calls cover only code that does not use it.
    jintArray controllers(Output *o)
    {
        jintArray ids = reinterpret_cast<jintArray>(1);
        *o = capture([&] { ids = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRsmControllers(env, nullptr); });
        return ids;
    }
    // Works like controllers, with the same non-null dummy as the starting value.
    jobject config(jint id, Output *o)
    {
        jobject conf = reinterpret_cast<jobject>(1);
        *o = capture([&] { conf = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getConfigData(env, nullptr, id); });
        return conf;
    }
    // Copies a Java int array into a vector. The array must not be null, which the tests assert
    // beforehand; a length of 0 gives an empty vector.
    std::vector<jint> elements(jintArray array)
    {
        std::vector<jint> v(static_cast<size_t>(env->GetArrayLength(array)));
        env->GetIntArrayRegion(array, 0, static_cast<jsize>(v.size()), v.data());
        return v;
    }
    // Every tree handed out was released once, in order.
    void expect_all_released()
    {
        // Comparing whole lists catches a leaked tree, a second release and a wrong order alike. A
        // release scripted to fail is recorded as well, so this also holds in the tests where the
        // library reports a failed release.
        EXPECT_EQ(fake_conf().freed, fake_conf().handed_out);
    }
};

// Ids 0 and 2 have no tree in the script and are left out of the result. The call list shows that
// each tree obtained is released before the next id is probed, so at most one is held at a time.
TEST_F(Queries, ControllersWithAConfigurationAreListedAscending)
{
    fake_conf().num_controllers = 4;
    fake_conf().trees[1] = empty_tree;
    fake_conf().trees[3] = empty_tree;
    Output o;
    jintArray ids = controllers(&o);
    ASSERT_TRUE(NoException(env));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(elements(ids), (std::vector<jint>{1, 3}));
    EXPECT_TRUE(o.err.empty());
    EXPECT_EQ(fake_conf().calls, (std::vector<std::string>{"num", "get 0", "get 1", "free", "get 2", "get 3", "free"}));
    expect_all_released();
}

// Id 2 has no script and is reported absent. Ids 0 and 1 fail with 5 and -2 and are listed all the
// same, so a listed id does not promise that its configuration can be read.
TEST_F(Queries, OnlyMinusOneMarksAnIdAbsent)
{
    fake_conf().num_controllers = 3;
    fake_conf().get_results[0] = 5;   // a failure, but not "absent": listed, nothing released
    fake_conf().get_results[1] = -2;
    Output o;
    jintArray ids = controllers(&o);
    ASSERT_TRUE(NoException(env));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(elements(ids), (std::vector<jint>{0, 1}));
    EXPECT_TRUE(fake_conf().freed.empty());
}

// Controllers that exist without a configuration give an empty array. This must stay distinct from
// the null result of the next test, where the library reports no controllers.
TEST_F(Queries, NoConfigurationAtAllGivesAnEmptyArray)
{
    fake_conf().num_controllers = 2;
    Output o;
    jintArray ids = controllers(&o);
    ASSERT_TRUE(NoException(env));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(env->GetArrayLength(ids), 0);
    EXPECT_TRUE(o.err.empty());
}

// A negative count is treated like 0: one log line, a null result, and no id probed.
TEST_F(Queries, NoControllersIsANullWithoutException)
{
    for (int32_t n : {0, -3}) {
        fake_conf_reset();
        fake_conf().num_controllers = n;
        Output o;
        EXPECT_EQ(controllers(&o), nullptr) << n;
        EXPECT_TRUE(NoException(env));
        EXPECT_TRUE(LogIs(o.err, {"divizira: No controllers\n"}));
        EXPECT_EQ(fake_conf().calls, std::vector<std::string>{"num"});
    }
}

TEST_F(Queries, IdListThatCannotBeHadIsANullWithoutException)
{
    fake_conf().num_controllers = 3;
    fake_conf().trees[0] = empty_tree;
    // Fails the allocation of three 4-byte ids, one slot per controller. The list is allocated
    // before the probing starts, so the only library call is "num" and no tree is left to release,
    // although id 0 has one scripted.
    fake_alloc_fail(sizeof(int32_t), 0, 3);
    Output o;
    jintArray ids = controllers(&o);
    fake_alloc_disarm();
    EXPECT_TRUE(fake_alloc_fired());
    EXPECT_EQ(ids, nullptr);
    EXPECT_TRUE(NoException(env));
    EXPECT_TRUE(LogIs(o.err, {"divizira: out of memory\n"}));
    EXPECT_EQ(fake_conf().calls, std::vector<std::string>{"num"});
}

// Id 2 also has a tree, yet it is never requested: after the failed release the query stops,
// returns null and raises the failure. The ids found so far are given up.
TEST_F(Queries, FailedReleaseOfAProbedTreeIsRaised)
{
    fake_conf().num_controllers = 3;
    fake_conf().trees[1] = empty_tree;
    fake_conf().trees[2] = empty_tree;
    fake_conf().free_result = 1;
    Output o;
    EXPECT_EQ(controllers(&o), nullptr);
    EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", FREE_FAILED));
    EXPECT_TRUE(LogIs(o.err, {FREE_FAILED}));
    // The probing stops at the failure.
    EXPECT_EQ(fake_conf().calls, (std::vector<std::string>{"num", "get 0", "get 1", "free"}));
    expect_all_released();
}

TEST_F(Queries, ConfigurationIsBuiltAndItsTreeReleased)
{
    fake_conf().trees[5] = sample_tree;
    Output o;
    jobject conf = config(5, &o);
    ASSERT_TRUE(NoException(env));
    ASSERT_NE(conf, nullptr);
    EXPECT_TRUE(o.err.empty());
    EXPECT_EQ(fake_conf().calls, (std::vector<std::string>{"get 5", "free"}));
    expect_all_released();
    // The Java object is read after its tree has gone back to the library, so it has to hold its
    // own copy of the data. The id found is 7 while 5 was asked for, which shows that it comes
    // from the tree and not from the argument.
    LocalRef<jstring> path(env, jstr(env, "controller.controller_id"));
    LocalRef<jstring> id(env, static_cast<jstring>(call_static_object(
                                  env, "BuilderChecks", "at", "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/String;",
                                  conf, path.get())));
    EXPECT_EQ(from_jstring(env, id.get()), "7");
}

// Unlike the id list, this query treats -1 and other failures alike: both raise the same
// exception. Since the library handed out no tree, none may be released.
TEST_F(Queries, FailedLibraryReadIsRaised)
{
    const std::string line = "divizira: Error Getting Configuration for Controller ID 5\n";
    for (int32_t result : {-1, 2}) {
        fake_conf_reset();
        if (result != -1) {
            fake_conf().get_results[5] = result;
        }
        Output o;
        EXPECT_EQ(config(5, &o), nullptr) << result;
        EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", line));
        EXPECT_TRUE(LogIs(o.err, {line}));
        EXPECT_TRUE(fake_conf().freed.empty());
    }
}

// An otherwise empty tree whose member count of -1 makes the creation of the Java array fail. The
// tree itself is still well formed enough to be released.
controller_config_t *unbuildable_tree()
{
    controller_config_t *root = empty_tree();
    root->nmembers = -1;
    return root;
}

TEST_F(Queries, FailedBuildIsRaisedAsSuchAlsoWhenTheReleaseFailsToo)
{
    const std::string refused =
        "divizira: Could not find create array of -1 com/kel/tolvane/fabric_management/pmgrs/common/NetMember elements\n";
    const std::string building = "divizira: Error Building Java Configuration for Controller ID 5\n";
    // With a failing release, the exception must still be the one about the build; the release
    // failure only adds a last log line. The tree is handed back once in both passes, because a
    // failed release is not tried again.
    for (int32_t free_result : {0, 1}) {
        fake_conf_reset();
        fake_conf().trees[5] = unbuildable_tree;
        fake_conf().free_result = free_result;
        Output o;
        EXPECT_EQ(config(5, &o), nullptr);
        EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", building)) << free_result;
        std::vector<std::string> lines{refused, "divizira: Could not create NetMember array\n", building};
        if (free_result != 0) {
            lines.push_back(FREE_FAILED);
        }
        EXPECT_TRUE(LogIs(o.err, lines)) << free_result;
        expect_all_released();
        EXPECT_EQ(fake_conf().freed.size(), 1u);
    }
}

// A level's array dropped (its records with it) while its count stays, or one entry dropped.
template <typename T>
void drop_array(T **&array, int count)
{
    // The records go first, since the array holds the only pointers to them. Only the records
    // themselves are freed, so anything they own has to be dropped beforehand. The array is taken
    // by reference so that the tree's own pointer becomes null, and the count by value so that the
    // tree keeps it.
    for (int i = 0; i < count; i++) {
        std::free(array[i]);
    }
    std::free(array);
    array = nullptr;
}

// Frees one record and leaves the array and its count as they are, so that the gap lies inside the
// counted range.
template <typename T>
void drop_entry(T **array, int i)
{
    std::free(array[i]);
    array[i] = nullptr;
}

// Trees that a faulty library hands out: a count without its array, a NULL entry, no
// routing record. Each gets the failed build's exception and one line saying what was
// wrong, nothing of it is read, and the tree goes back to the library once.
TEST_F(Queries, MalformedTreeIsAFailedBuildWithOneLine)
{
    // Builds the expected line. The number is the count for a missing array and the index for a
    // missing entry: a gap at member 1 gives "divizira: malformed platform data, members: NULL
    // entry at index 1" and a newline.
    auto malformed = [](const char *level, const char *fault, int n) {
        return "divizira: malformed platform data, " + std::string(level) + ": " + fault + " " + std::to_string(n) +
               "\n";
    };
    const char *no_array = "NULL array for count";
    const char *null_entry = "NULL entry at index";
    struct Case {
        void (*spoil)(controller_config_t *);
        std::string line;
    } cases[] = {
        {[](controller_config_t *r) { drop_array(r->members, r->nmembers); }, malformed("members", no_array, 2)},
        {[](controller_config_t *r) { drop_entry(r->members, 1); }, malformed("members", null_entry, 1)},
        {[](controller_config_t *r) {
             // The routing record owns further levels, so it is moved into a zeroed holder and
             // freed through free_config_tree with everything below it. The exchange leaves a null
             // in the original tree, which can then still be released without freeing the routing
             // twice.
             auto *holder = static_cast<controller_config_t *>(std::calloc(1, sizeof(controller_config_t)));
             holder->routing = std::exchange(r->routing, nullptr);
             free_config_tree(holder);
         },
         malformed("routing", no_array, 1)},
        {[](controller_config_t *r) { drop_array(r->routing->tcis, r->routing->ntcis); },
         malformed("tcis", no_array, 1)},
        {[](controller_config_t *r) { drop_entry(r->routing->tcis, 0); }, malformed("tcis", null_entry, 0)},
        {[](controller_config_t *r) { drop_array(r->routing->stripe_groups, r->routing->nstripe_groups); },
         malformed("stripe_groups", no_array, 1)},
        {[](controller_config_t *r) { drop_entry(r->routing->stripe_groups, 0); },
         malformed("stripe_groups", null_entry, 0)},
        {[](controller_config_t *r) {
             // The routes have to go before the policy record that points to them, because
             // drop_array frees records without looking inside them.
             drop_array(r->routing->policy[0]->preferred_routes, r->routing->policy[0]->npreferred_routes);
             drop_array(r->routing->policy, r->routing->npolicies);
         },
         malformed("policy", no_array, 1)},
        {[](controller_config_t *r) {
             drop_array(r->routing->policy[0]->preferred_routes, r->routing->policy[0]->npreferred_routes);
             drop_entry(r->routing->policy, 0);
         },
         malformed("policy", null_entry, 0)},
        {[](controller_config_t *r) {
             routing_policy_config_t *p = r->routing->policy[0];
             drop_array(p->preferred_routes, p->npreferred_routes);
         },
         malformed("preferred_routes", no_array, 2)},
        {[](controller_config_t *r) { drop_entry(r->routing->policy[0]->preferred_routes, 1); },
         malformed("preferred_routes", null_entry, 1)},
    };
    const std::string building = "divizira: Error Building Java Configuration for Controller ID 5\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        fake_conf_reset();
        // Builds a sound tree and then damages it. The lambda refers to the case of the current
        // pass, which is still alive when config runs below; the reset at the start of the next
        // pass comes before a new one is installed.
        fake_conf().trees[5] = [&c] {
            controller_config_t *root = sample_tree();
            c.spoil(root);
            return root;
        };
        Output o;
        EXPECT_EQ(config(5, &o), nullptr);
        EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", building));
        EXPECT_TRUE(LogIs(o.err, {c.line, building}));
        EXPECT_EQ(fake_conf().calls, (std::vector<std::string>{"get 5", "free"}));
        expect_all_released();
    }
}

// A 0 without a tree is a failed build with a line saying so, and no NULL tree goes back to
// the library's release.
TEST_F(Queries, ZeroWithoutATreeIsAFailedBuildAndNothingIsReleased)
{
    // The script succeeds with a null tree, so the result code alone does not tell whether there
    // is something to build or release. The call list must end at "get 5", without a "free".
    fake_conf().trees[5] = [] { return static_cast<controller_config_t *>(nullptr); };
    const std::string building = "divizira: Error Building Java Configuration for Controller ID 5\n";
    Output o;
    EXPECT_EQ(config(5, &o), nullptr);
    EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", building));
    EXPECT_TRUE(LogIs(o.err, {"divizira: malformed platform data, trsm_get_config: NULL tree for result 0\n", building}));
    EXPECT_EQ(fake_conf().calls, (std::vector<std::string>{"get 5"}));
}

// The object is built and returned, but an exception is pending beside it. A Java caller would see
// the exception and never receive the object, so a failed release costs it the finished
// configuration.
TEST_F(Queries, FailedReleaseAfterAGoodBuildIsRaised)
{
    fake_conf().trees[5] = sample_tree;
    fake_conf().free_result = 1;
    Output o;
    jobject conf = config(5, &o);
    EXPECT_NE(conf, nullptr);
    EXPECT_TRUE(ExceptionIs(env, "java.lang.Exception", FREE_FAILED));
    EXPECT_TRUE(LogIs(o.err, {FREE_FAILED}));
    expect_all_released();
}

} // namespace
