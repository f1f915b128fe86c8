// The boundary around every platform call, over the scripted fakes: a C++ exception thrown
// from any of the fourteen functions becomes that call's failure, after one line naming it,
// on the method's usual failure path (errno EIO where the path reports errno); a call that
// leaves the thread's signals blocked, or its rounding mode changed, has it restored, with
// one line, and the method answers as it would have. Linked with free and realloc wrapped (status arrays followed).
#include <algorithm>
#include <cfenv>
#include <csignal>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira_config_commands.h"
#include "fakes/fake_faults.h"
#include "fakes/fake_trsmconf.h"
#include "fakes/fake_zezoded.h"
#include "fixtures/builder_trees.h"
#include "harness/jvm.h"
#include "jni_utils.h"

namespace {

constexpr const char *EXCEPTION = "java.lang.Exception";
constexpr const char *SIG_CONFIG = "()Lcom/kel/tolvane/fabric_management/pmgrs/common/RsmConfiguration;";

std::string threw(const std::string &function)
{
    return "divizira: platform call " + function + " threw an exception\n";
}

std::string changed_mask(const std::string &function)
{
    return "divizira: platform call " + function + " changed the signal mask\n";
}

sigset_t thread_mask()
{
    sigset_t mask;
    std::memset(&mask, 0, sizeof mask);  // sigemptyset clears only the kernel's bytes
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

// One platform function, and a native method that calls it on a script under which it
// succeeds; what the method gives when that call throws.
struct Row {
    const char *function;
    std::function<jobject(JNIEnv *)> method;
    bool reads_configuration;  // logs the reader's lines before the call
    std::vector<std::string> failure_lines;  // after the exception's line
    std::string exception;                   // raised on failure ("" none)
    bool null_on_failure;
};

jobject configuration(JNIEnv *env)
{
    return call_static_object(env, "WriterFixtures", "rich", SIG_CONFIG);
}

jobject tci_list(JNIEnv *env)
{
    LocalRef<jintArray> ids(env, env->NewIntArray(3));
    const jint values[] = {1, 2, 3};
    env->SetIntArrayRegion(ids.get(), 0, 3, values);
    return call_static_object(env, "WriterFixtures", "tciList",
                              "([I)Lcom/kel/tolvane/fabric_management/pmgrs/common/RsmConfiguration;", ids.get());
}

#define NATIVE(name) Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_##name

const std::vector<Row> &rows()
{
    static const std::vector<Row> table = {
        {"trsm_get_num_controllers", [](JNIEnv *env) -> jobject { return NATIVE(getRsmControllers)(env, nullptr); },
         false, {"divizira: No controllers\n"}, "", true},
        {"trsm_get_config", [](JNIEnv *env) { return NATIVE(getConfigData)(env, nullptr, 5); }, false,
         {"divizira: Error Getting Configuration for Controller ID 5\n"},
         "divizira: Error Getting Configuration for Controller ID 5\n", true},
        // The configuration was built; the failed release is raised beside it.
        {"trsm_free_config", [](JNIEnv *env) { return NATIVE(getConfigData)(env, nullptr, 5); }, false,
         {"divizira: trsm_free_config failed\n"}, "divizira: trsm_free_config failed\n", false},
        {"trsm_initial_config",
         [](JNIEnv *env) -> jobject {
             LocalRef<jobject> c(env, configuration(env));
             NATIVE(initialRsmController)(env, nullptr, 5, c.get());
             return nullptr;
         },
         true, {"divizira: trsm_initial_config failed. errno = 5\n"}, "divizira: trsm_initial_config failed. errno = 5\n",
         true},
        {"trsm_replace_config",
         [](JNIEnv *env) -> jobject {
             LocalRef<jobject> c(env, configuration(env));
             NATIVE(replaceRsmController)(env, nullptr, 5, c.get());
             return nullptr;
         },
         true,
         {"divizira: trsm_replace_config failed\n", "divizira: replaceRsmController failed, controller id = 5\n",
          "errno = 5\n"},
         "errno = 5\n", true},
        {"trsm_install_config",
         [](JNIEnv *env) -> jobject {
             LocalRef<jobject> c(env, tci_list(env));
             NATIVE(installRsmController)(env, nullptr, 3, c.get());
             return nullptr;
         },
         false, {"divizira: installRsmController failed, controller id = 3 with status = -2"},
         "divizira: installRsmController failed, controller id = 3 with status = -2", true},
        {"trsm_enable_config",
         [](JNIEnv *env) -> jobject {
             LocalRef<jobject> c(env, tci_list(env));
             NATIVE(enableRsmController)(env, nullptr, 3, c.get());
             return nullptr;
         },
         false, {"ERROR: enableRsmController failed, controller id = 3 with status = -2"},
         "ERROR: enableRsmController failed, controller id = 3 with status = -2", true},
        {"trsm_remove_config",
         [](JNIEnv *env) -> jobject {
             NATIVE(deleteRsmController)(env, nullptr, 9);
             return nullptr;
         },
         false, {"ERROR: deleteRsmController failed with errno = 5\n"},
         "ERROR: deleteRsmController failed with errno = 5\n", true},
        {"trsm_save_config",
         [](JNIEnv *) -> jobject {
             dump_config(nullptr, "/nonexistent/tree.");
             return nullptr;
         },
         false, {}, "", true},
        {"fetch_rsm_tci_portids", [](JNIEnv *env) -> jobject { return NATIVE(getTcis)(env, nullptr); }, false,
         {"No RSM TCIs were found\n"}, "", true},
        {"get_tci_links", [](JNIEnv *env) -> jobject { return NATIVE(getLinks__II)(env, nullptr, -1, 2); }, false, {},
         "", true},
        {"get_all_route_links", [](JNIEnv *env) -> jobject { return NATIVE(getLinks__)(env, nullptr); }, false, {}, "",
         true},
        {"get_route", [](JNIEnv *env) { return NATIVE(getRoute)(env, nullptr, jstr(env, "node1"), 0); }, false, {}, "",
         true},
        {"get_route_links", [](JNIEnv *env) -> jobject { return NATIVE(getRouteLinks)(env, nullptr, jstr(env, "node1"), 0); },
         false, {}, "", true},
    };
    return table;
}

// Fakes under which every row's call succeeds.
void script_success()
{
    fake_conf_reset();
    fake_stats_reset();
    fake_fault_reset();
    fake_conf().num_controllers = 2;
    fake_conf().trees[1] = empty_tree;
    fake_conf().trees[5] = empty_tree;
    fake_stats().tcis.records = {make_tci(70, 0, 2)};
    fake_stats().tci_links[{70, 2}].records = {make_link(2, 0, 0, 1, 1, 1, 1, 1)};
    fake_stats().all_links.records = {make_link(0, 0, 0, 1, 1, 1, 1, 1)};
    fake_stats().route.route_state = 1;
    fake_stats().route_links.records = {make_link(0, 0, 0, 1, 1, 1, 1, 1)};
}

struct Outcome {
    std::vector<std::string> lines;
    std::string exception;
    bool null;
};

class PlatformCalls : public ::testing::Test {
protected:
    JNIEnv *env = jvm_env();

    void TearDown() override
    {
        fake_fault_reset();
        fake_conf_reset();
        fake_stats_reset();
    }

    Outcome run(const Row &row, CallFault fault)
    {
        NativeFrame frame(env, 64);
        script_success();
        fake_fault() = FaultScript{row.function, fault};
        jobject result = nullptr;
        Output o = capture([&] { result = row.method(env); });
        Outcome outcome{log_messages(o.err), take_exception(env), result == nullptr};
        EXPECT_TRUE(EveryArrayReleasedOnce());
        EXPECT_EQ(fake_stats_double_releases(), 0);
        return outcome;
    }

    // The reader's lines of the configuration, which a command logs before its call.
    std::vector<std::string> reader_lines()
    {
        NativeFrame frame(env, 64);
        script_success();
        LocalRef<jobject> c(env, configuration(env));
        Output o = capture([&] { NATIVE(initialRsmController)(env, nullptr, 7, c.get()); });
        EXPECT_TRUE(NoException(env));
        return log_messages(o.err);
    }
};

TEST_F(PlatformCalls, AnExceptionIsThatCallsFailureAfterOneLine)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.function);
        std::vector<std::string> expected = row.reads_configuration ? reader_lines() : std::vector<std::string>{};
        expected.push_back(threw(row.function));
        expected.insert(expected.end(), row.failure_lines.begin(), row.failure_lines.end());
        Outcome failed = run(row, CallFault::throws);
        EXPECT_EQ(failed.lines, expected);
        EXPECT_EQ(failed.exception, row.exception.empty() ? "" : std::string(EXCEPTION) + ": " + row.exception);
        EXPECT_EQ(failed.null, row.null_on_failure);
    }
}

// What a call may leave changed in the calling thread, put back with one line: the signal
// mask, and the floating-point control (its rounding mode here, which every architecture has).
TEST_F(PlatformCalls, ThreadStateChangedByACallIsRestoredWithOneLine)
{
    const sigset_t before = thread_mask();
    const int rounding = std::fegetround();
    struct Change {
        CallFault fault;
        const char *what;
        std::function<bool()> restored;
    } changes[] = {
        {CallFault::blocks_signals, "the signal mask",
         [&] {
             sigset_t now = thread_mask();
             return std::memcmp(&now, &before, sizeof now) == 0;
         }},
        {CallFault::rounds_up, "the floating-point control", [&] { return std::fegetround() == rounding; }},
    };
    for (const Change &change : changes) {
        for (const Row &row : rows()) {
            SCOPED_TRACE(std::string(row.function) + ": " + change.what);
            Outcome plain = run(row, CallFault::none);
            ASSERT_TRUE(plain.exception.empty()) << plain.exception;
            Outcome changed = run(row, change.fault);
            EXPECT_TRUE(change.restored()) << "it stayed changed";
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            std::fesetround(rounding);
            // The same answer, with the one line right after what the call's path logs first.
            std::vector<std::string> lines = changed.lines;
            auto line = std::find(lines.begin(), lines.end(),
                                  "divizira: platform call " + std::string(row.function) + " changed " + change.what + "\n");
            ASSERT_NE(line, lines.end());
            lines.erase(line);
            EXPECT_EQ(lines, plain.lines);
            EXPECT_EQ(changed.exception, "");
            EXPECT_EQ(changed.null, plain.null);
        }
    }
    // The JVM still runs Java on this thread: a collection reaches its safepoint.
    LocalRef<jclass> system_class(env, env->FindClass("java/lang/System"));
    env->CallStaticVoidMethod(system_class.get(), env->GetStaticMethodID(system_class.get(), "gc", "()V"));
    EXPECT_TRUE(NoException(env));
}

TEST_F(PlatformCalls, AnExceptionAfterBlockingSignalsLogsBothAndRestoresTheMask)
{
    const sigset_t before = thread_mask();
    // A fake cannot both block and throw; this one does it in its own way.
    const Row &row = rows()[1];  // trsm_get_config in getConfigData
    NativeFrame frame(env, 64);
    script_success();
    fake_conf().trees[5] = []() -> controller_config_t * {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        throw std::bad_alloc();
    };
    Output o = capture([&] { row.method(env); });
    sigset_t after = thread_mask();
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_TRUE(LogIs(o.err, {threw("trsm_get_config"), changed_mask("trsm_get_config"), row.failure_lines[0]}));
    EXPECT_TRUE(ExceptionIs(env, EXCEPTION, row.exception));
}

} // namespace
