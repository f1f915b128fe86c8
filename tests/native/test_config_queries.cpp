// The two configuration queries against the scripted configuration library: every
// outcome, with the trees handed out released exactly once on every path.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/builder_trees.h"
#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "fakes/fake_alloc.h"
#include "fakes/fake_trsmconf.h"
#include "harness/jvm.h"
#include "jni_utils.h"

namespace {

const std::string FREE_FAILED = "divizira: trsm_free_config failed\n";

class Queries : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};
    void SetUp() override { fake_conf_reset(); }

    jintArray controllers(Output *o)
    {
        jintArray ids = reinterpret_cast<jintArray>(1);
        *o = capture([&] { ids = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getRsmControllers(env, nullptr); });
        return ids;
    }
    jobject config(jint id, Output *o)
    {
        jobject conf = reinterpret_cast<jobject>(1);
        *o = capture([&] { conf = Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getConfigData(env, nullptr, id); });
        return conf;
    }
    std::vector<jint> elements(jintArray array)
    {
        std::vector<jint> v(static_cast<size_t>(env->GetArrayLength(array)));
        env->GetIntArrayRegion(array, 0, static_cast<jsize>(v.size()), v.data());
        return v;
    }
    // Every tree handed out was released once, in order.
    void expect_all_released()
    {
        EXPECT_EQ(fake_conf().freed, fake_conf().handed_out);
    }
};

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
    LocalRef<jstring> path(env, jstr(env, "controller.controller_id"));
    LocalRef<jstring> id(env, static_cast<jstring>(call_static_object(
                                  env, "BuilderChecks", "at", "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/String;",
                                  conf, path.get())));
    EXPECT_EQ(from_jstring(env, id.get()), "7");
}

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
