// The five configuration commands against the scripted fake of the configuration
// library: every row of their outcome table (lines logged in order, the exception), the
// tree that reaches the library checked field by field, and the release of every tree
// exactly once on every path.
#include <cerrno>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira_config_commands.h"
#include "fakes/fake_alloc.h"
#include "fakes/fake_trsmconf.h"
#include "harness/jvm.h"
#include "fixtures/writer_trees.h"

namespace {

// Drives the native entry points directly as C functions while a scripted fake stands in for the
// configuration library and another can make chosen allocations fail. Each test builds a Java
// configuration through the fixture classes, scripts the fakes, runs a command inside capture, and
// then compares the log, the pending exception and the calls the fake recorded. The fakes keep
// their state between calls, so they are reset before a command and scripted only after that
// reset. Trees are inspected from hooks inside the fake, because a command releases its tree
// before it returns.
constexpr const char *FIXTURES = "WriterFixtures";
constexpr const char *ODD = "WriterOddConfigs";
constexpr const char *SIG_CONFIG = "Lcom/kel/tolvane/fabric_management/pmgrs/common/RsmConfiguration;";
constexpr const char *EXCEPTION = "java.lang.Exception";
constexpr const char *OOM = "divizira: out of memory\n";
constexpr const char *FREE_FAILED = "divizira: trsm_free_config failed\n";
constexpr const char *BUILD_FAILED = "divizira: build_controller failed\n";

// initial and replace hand over a whole configuration tree, install and enable only a list of TCI
// ids, and remove nothing but the controller id.
enum class Command { initial, replace, install, enable, remove };

// The "_1" in the function names is JNI's escape for an underscore in a package name. Null stands
// in for the receiver argument, and remove ignores configuration.
void invoke(JNIEnv *env, Command command, jint id, jobject configuration)
{
    switch (command) {
    case Command::initial:
        Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_initialRsmController(env, nullptr, id, configuration);
        break;
    case Command::replace:
        Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_replaceRsmController(env, nullptr, id, configuration);
        break;
    case Command::install:
        Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_installRsmController(env, nullptr, id, configuration);
        break;
    case Command::enable:
        Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_enableRsmController(env, nullptr, id, configuration);
        break;
    case Command::remove:
        Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_deleteRsmController(env, nullptr, id);
        break;
    }
}

std::string with_id(const char *format, int id)
{
    // The formats below come to well under 100 characters even with the widest int, so snprintf
    // does not cut them.
    char text[256];
    std::snprintf(text, sizeof text, format, id);
    return text;
}

// The initial and replace texts end in a newline while the install and enable texts do not.
// Messages are compared exactly, and the missing newline lets a row append to the text, as in
// install_f(3) + " with status = 5".
std::string initial_f(int id) { return with_id("divizira: initialRsmController failed, controller id = %d\n", id); }
std::string replace_f(int id) { return with_id("divizira: replaceRsmController failed, controller id = %d\n", id); }
std::string install_f(int id) { return with_id("divizira: installRsmController failed, controller id = %d", id); }
std::string enable_f(int id) { return with_id("ERROR: enableRsmController failed, controller id = %d", id); }

// Takes a by value, so the caller's first list stays as it was while the copy is extended and
// returned.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Shared setup of all the tests here: a JNI environment, a local frame that outlives the test
// body, and helpers that make configurations as local references in that frame.
class Commands : public ::testing::Test {
protected:
    // Must stay declared before frame: members are initialised in declaration order, and frame is
    // built from env.
    JNIEnv *env = jvm_env();
    NativeFrame frame{env, 64};

    void SetUp() override { fake_conf_reset(); }
    // An allocation failure armed by a test that ended early must not hit the next test.
    void TearDown() override { fake_alloc_disarm(); }

    // The temporary signature string lives until the whole call expression ends, so its c_str()
    // stays valid during the call.
    jobject fixture(const char *method) { return call_static_object(env, FIXTURES, method, (std::string("()") + SIG_CONFIG).c_str()); }
    jobject variant(const char *name)
    {
        jstring n = jstr(env, name);
        jobject c = call_static_object(env, FIXTURES, "variant", (std::string("(Ljava/lang/String;)") + SIG_CONFIG).c_str(), n);
        env->DeleteLocalRef(n);
        return c;
    }
    // The Java methods are declared to return Object, and the signature has to say so exactly or
    // the lookup fails.
    jobject odd(const char *method) { return call_static_object(env, ODD, method, "()Ljava/lang/Object;"); }
    // With null set, the Java side receives a null array, which is a different case from an int[]
    // of length 0 made from empty ids.
    jobject tci_list(std::initializer_list<jint> ids, bool null = false)
    {
        jintArray array = nullptr;
        if (!null) {
            std::vector<jint> v(ids);
            array = env->NewIntArray(static_cast<jsize>(v.size()));
            env->SetIntArrayRegion(array, 0, static_cast<jsize>(v.size()), v.data());
        }
        return call_static_object(env, FIXTURES, "tciList", (std::string("([I)") + SIG_CONFIG).c_str(), array);
    }

    // The log of the reader alone for this configuration: a successful command logs
    // nothing else.
    std::vector<std::string> reader_log(jobject configuration)
    {
        // Resetting first removes any scripted failure, so the command succeeds and its log holds
        // the reader's lines alone. The second reset drops the calls this trial run recorded, so
        // they do not count towards the row being tested.
        fake_conf_reset();
        Output o = capture([&] { invoke(env, Command::initial, 7, configuration); });
        EXPECT_TRUE(NoException(env));
        fake_conf_reset();
        return log_messages(o.err);
    }
};

TEST_F(Commands, RichConfigurationReachesTheLibraryFieldByField)
{
    for (Command command : {Command::initial, Command::replace}) {
        SCOPED_TRACE(command == Command::initial ? "initial" : "replace");
        fake_conf_reset();
        bool seen = false;
        // Runs while the fake library call is in progress, the only time the tree can be read: the
        // expected calls show "free" following before the command returns.
        auto inspect = [&](const controller_config_t *root) {
            seen = true;
            expect_fixture_tree(root);
        };
        // Both hooks are set but one command runs per pass; seen proves that a hook fired, since
        // otherwise no field would have been checked.
        fake_conf().on_initial = inspect;
        fake_conf().on_replace = inspect;
        jobject configuration = fixture("rich");
        Output o = capture([&] { invoke(env, command, 99, configuration); });
        EXPECT_TRUE(NoException(env));
        EXPECT_TRUE(seen);
        EXPECT_EQ(fake_conf().last_tree_problem, nullptr);
        EXPECT_EQ(fake_conf().calls, (std::vector<std::string>{command == Command::initial ? "initial" : "replace", "free"}));
        // Fatal on purpose, because the next line indexes the first element.
        ASSERT_EQ(fake_conf().freed.size(), 1u);
        EXPECT_EQ(fake_conf().freed[0], fake_conf().passed[0]);
        // The log need not be empty, as the reader writes lines of its own even on success; only
        // lines holding "failed" are ruled out.
        for (const std::string &line : log_messages(o.err)) {
            EXPECT_EQ(line.find("failed"), std::string::npos) << "a successful command logs nothing of its own: " << line;
        }
        env->DeleteLocalRef(configuration);
    }
}

// One case of the outcome table. The rows are filled in by position, so the order of these fields
// must match the order of the values in every row.
struct Row {
    const char *what;
    Command command;
    jint id;
    // A function rather than an object, so the configuration is made when its row runs and its
    // local reference can be dropped at the end of that row.
    std::function<jobject(Commands &)> configuration;
    // A nullptr here gives an empty function, which the loop skips; the fakes then keep their
    // behaviour after a reset.
    std::function<void()> script;
    // Lines after those of a successful read of the same configuration, or (when
    // whole_log) the whole log.
    std::vector<std::string> lines;
    bool whole_log;
    std::string exception;  // empty: none
    // The library calls expected in order; an empty list means the command failed before reaching
    // the library, with no tree to release.
    std::vector<std::string> calls;
};

// The table's lambdas are not members and cannot use the protected helpers of Commands, so these
// public forwarders open them up. The lambdas cast Commands down to this class, which holds
// because the loop passes a CommandRows.
class CommandRows : public Commands {
public:
    jobject get_fixture(const char *m) { return fixture(m); }
    jobject get_variant(const char *m) { return variant(m); }
    jobject get_odd(const char *m) { return odd(m); }
    jobject get_tci_list(std::initializer_list<jint> ids, bool null = false) { return tci_list(ids, null); }
    std::vector<std::string> get_reader_log(jobject c) { return reader_log(c); }
    JNIEnv *jni() { return env; }
};

TEST_F(CommandRows, OutcomeTable)
{
    auto rich = [](Commands &c) { return static_cast<CommandRows &>(c).get_fixture("rich"); };
    auto bare = [](Commands &c) { return static_cast<CommandRows &>(c).get_odd("bare"); };
    auto two_links = [](Commands &c) { return static_cast<CommandRows &>(c).get_variant("tci-two-links"); };
    auto list123 = [](Commands &c) { return static_cast<CommandRows &>(c).get_tci_list({1, 2, 3}); };
    auto none = [](Commands &) { return static_cast<jobject>(nullptr); };
    const std::string mismatch = "divizira: link array size mismatch required = 3, specified = 2\n";
    const std::string nf_controller = "divizira: Field [controller] NOT Found\n";
    const std::string nf_tcis = "divizira: Field [reconfig_tcis] NOT Found\n";
    const std::string no_tcis_array = "divizira: Could not get array object [reconfig_tcis]\n";
    // Fails before any tree exists, so the rows using it expect no library call at all, not even
    // "free".
    auto root_fails = [] { fake_alloc_fail(sizeof(controller_config_t)); };
    auto list_fails = [] { fake_alloc_fail(sizeof(int32_t), 0, 0); };
    // Fails inside a level, once the root is there, so its row still expects "free".
    auto second_tci_fails = [] { fake_alloc_fail(sizeof(tci_config_t), 1); };

    // A message can stand twice in one log: in the two-links row the reader logs the mismatch, the
    // build failure follows, and the mismatch is logged again as it is raised. When the release
    // fails too, its text is logged last and replaces the earlier exception: the replace row with
    // errno 22 then raises FREE_FAILED. The numbers 17, 22 and 2 in the texts are the Linux values
    // of EEXIST, EINVAL and ENOENT.
    std::vector<Row> rows = {
        {"initial, root allocation", Command::initial, 7, rich, root_fails, {OOM, initial_f(7)}, true, initial_f(7), {}},
        {"replace, root allocation", Command::replace, 8, rich, root_fails, {OOM, replace_f(8)}, true, replace_f(8), {}},
        {"initial, reader: no controller field", Command::initial, 7, bare, nullptr,
         {nf_controller, BUILD_FAILED, initial_f(7)}, true, initial_f(7), {"free"}},
        {"replace, reader: its own message wins", Command::replace, 4, two_links, nullptr,
         {"divizira: get_uint64_t value = 1234567890123\n", mismatch, BUILD_FAILED, mismatch}, true, mismatch,
         {"free"}},
        {"initial, reader out of memory in a level", Command::initial, 7, rich, second_tci_fails,
         {"divizira: get_uint64_t value = 1234567890123\n", OOM, BUILD_FAILED, OOM}, true, OOM, {"free"}},
        {"initial, library", Command::initial, 7, rich,
         [] { fake_conf().initial_result = -1; fake_conf().initial_errno = EEXIST; },
         {"divizira: trsm_initial_config failed. errno = 17\n"}, false,
         "divizira: trsm_initial_config failed. errno = 17\n", {"initial", "free"}},
        {"replace, library", Command::replace, 5, rich,
         [] { fake_conf().replace_result = -1; fake_conf().replace_errno = EINVAL; },
         {"divizira: trsm_replace_config failed\n", replace_f(5), "errno = 22\n"}, false, "errno = 22\n",
         {"replace", "free"}},
        {"initial, release after the library failed", Command::initial, 7, rich,
         [] { fake_conf().initial_result = -1; fake_conf().initial_errno = EEXIST; fake_conf().free_result = 1; },
         {"divizira: trsm_initial_config failed. errno = 17\n", FREE_FAILED}, false, FREE_FAILED, {"initial", "free"}},
        {"replace, release after the library failed", Command::replace, 5, rich,
         [] { fake_conf().replace_result = -1; fake_conf().replace_errno = EINVAL; fake_conf().free_result = 1; },
         {"divizira: trsm_replace_config failed\n", replace_f(5), "errno = 22\n", FREE_FAILED}, false, FREE_FAILED,
         {"replace", "free"}},
        {"replace, release after the reader failed", Command::replace, 6, bare, [] { fake_conf().free_result = 1; },
         {nf_controller, BUILD_FAILED, replace_f(6), FREE_FAILED}, true, FREE_FAILED, {"free"}},
        {"initial, release after success", Command::initial, 7, rich, [] { fake_conf().free_result = 1; },
         {FREE_FAILED}, false, FREE_FAILED, {"initial", "free"}},
        {"replace, release after success", Command::replace, 7, rich, [] { fake_conf().free_result = 1; },
         {FREE_FAILED}, false, FREE_FAILED, {"replace", "free"}},
        {"install, list: no field", Command::install, 2, bare, nullptr,
         {nf_tcis, no_tcis_array, "divizira: get_tcis failed\n", install_f(2)}, true, install_f(2), {}},
        {"install, list: a long[] is not an int[]", Command::install, 2,
         [](Commands &c) { return static_cast<CommandRows &>(c).get_odd("longTcis"); }, nullptr,
         {nf_tcis, no_tcis_array, "divizira: get_tcis failed\n", install_f(2)}, true, install_f(2), {}},
        {"install, list: out of memory", Command::install, 2, list123, list_fails,
         {OOM, "divizira: get_tcis failed\n", OOM}, true, OOM, {}},
        // The list exists; reading into it fails (its temporary buffer): the reader's line is
        // composed in the toolkit's buffer, so the command's own text is raised.
        {"install, list: read after the list fails", Command::install, 2, list123,
         [] { fake_alloc_fail(sizeof(int32_t), 1, 3); },
         {OOM, "divizira: get_tcis failed\n", install_f(2)}, true, install_f(2), {}},
        {"enable, list: no field", Command::enable, 2, bare, nullptr, {nf_tcis, no_tcis_array, enable_f(2)}, true,
         enable_f(2), {}},
        {"enable, list: out of memory", Command::enable, 2, list123, list_fails, {OOM, OOM}, true, OOM, {}},
        {"install, library status 5", Command::install, 3, list123, [] { fake_conf().install_status = 5; },
         {install_f(3) + " with status = 5"}, true, install_f(3) + " with status = 5", {"install"}},
        {"enable, library status 5", Command::enable, 3, list123, [] { fake_conf().enable_status = 5; },
         {"ERROR: enableRsmController failed, controller id = 3 with status = 5"}, true,
         "ERROR: enableRsmController failed, controller id = 3 with status = 5", {"enable"}},
        {"delete, library errno 2", Command::remove, 9, none,
         [] { fake_conf().remove_result = 1; fake_conf().remove_errno = ENOENT; },
         {"ERROR: deleteRsmController failed with errno = 2\n"}, true,
         "ERROR: deleteRsmController failed with errno = 2\n", {"remove"}},
        {"install, success", Command::install, 3, list123, nullptr, {}, true, "", {"install"}},
        {"enable, success", Command::enable, 3, list123, nullptr, {}, true, "", {"enable"}},
        {"delete, success", Command::remove, 9, none, nullptr, {}, true, "", {"remove"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        jobject configuration = row.configuration(*this);
        std::vector<std::string> expected = row.lines;
        if (!row.whole_log) {
            // The row lists only the lines that follow a good read. For "replace, library" the
            // expected log is the reader's lines and then the three of the row. The reader's lines
            // are taken from an initial run even for replace rows, so both commands must read
            // alike.
            expected = join(get_reader_log(configuration), row.lines);
        }
        // The script has to come after get_reader_log, which runs a command of its own and resets
        // the fake, and would otherwise use up or wipe the scripted failure.
        fake_conf_reset();
        if (row.script) {
            row.script();
        }
        Output o = capture([&] { invoke(env, row.command, row.id, configuration); });
        // Disarmed before the checks, so that an unused failure cannot strike the allocations made
        // by the checks themselves.
        fake_alloc_disarm();
        EXPECT_TRUE(LogIs(o.err, expected));
        if (row.exception.empty()) {
            EXPECT_TRUE(NoException(env));
        } else {
            EXPECT_TRUE(ExceptionIs(env, EXCEPTION, row.exception));
        }
        EXPECT_EQ(fake_conf().calls, row.calls);
        // Every tree that existed was released exactly once, the one handed over included.
        bool tree_command = row.command == Command::initial || row.command == Command::replace;
        // Derived from the expected calls, since a tree command whose root exists always expects
        // at least "free". The root allocation rows have {} and so expect 0 releases; a reader
        // failure has {"free"} and expects 1. The tree_command test keeps install, enable and
        // remove at 0 even though their lists may be filled.
        bool root_allocated = !row.calls.empty();
        EXPECT_EQ(fake_conf().freed.size(), tree_command && root_allocated ? 1u : 0u);
        if (!fake_conf().passed.empty()) {
            // A failure here leaves the whole test, so the rows after it do not run.
            ASSERT_EQ(fake_conf().freed.size(), 1u);
            EXPECT_EQ(fake_conf().passed[0], fake_conf().freed[0]);
        }
        if (row.command == Command::install || row.command == Command::enable || row.command == Command::remove) {
            if (!row.calls.empty()) {
                EXPECT_EQ(fake_conf().last_controller_id, row.id);
            }
            // Each install or enable row that reaches the library uses list123, which is why the
            // count and ids can be fixed here. A new row with another list would need its own
            // expectation.
            if (row.command != Command::remove && !row.calls.empty()) {
                EXPECT_EQ(fake_conf().last_tci_count, 3);
                EXPECT_EQ(fake_conf().last_tci_ids, (std::vector<int32_t>{1, 2, 3}));
            }
        }
        // The delete rows have no configuration and yield null.
        if (configuration != nullptr) {
            env->DeleteLocalRef(configuration);
        }
    }
}

// A null array and an empty one both count as a valid list of no ids: the library is still called
// and nothing is logged. This differs from a configuration without the field, which the outcome
// table expects to fail. The four configurations are left to the fixture's frame.
TEST_F(Commands, NullOrEmptyTciListHandsOverACountOfZero)
{
    for (bool null : {true, false}) {
        for (Command command : {Command::install, Command::enable}) {
            SCOPED_TRACE(null ? "null list" : "empty list");
            fake_conf_reset();
            jobject configuration = tci_list({}, null);
            Output o = capture([&] { invoke(env, command, 4, configuration); });
            EXPECT_TRUE(NoException(env));
            EXPECT_TRUE(o.err.empty()) << o.err;
            EXPECT_EQ(fake_conf().last_tci_count, 0);
            EXPECT_EQ(fake_conf().last_controller_id, 4);
        }
    }
}

TEST_F(Commands, GetTcisCopiesTheList)
{
    // The negative id and the largest 32-bit value show that ids are copied unchanged, without a
    // range check.
    jobject configuration = tci_list({5, -1, 2147483647});
    // Starts at a value no list length can have, so a count that was never written shows up.
    int32_t count = -7;
    int32_t *tcis = nullptr;
    Output o = capture([&] { EXPECT_EQ(get_tcis(env, configuration, &count, &tcis), 0); });
    // These two checks are fatal because the lines below read three elements through the pointer.
    ASSERT_EQ(count, 3);
    ASSERT_NE(tcis, nullptr);
    EXPECT_EQ(tcis[0], 5);
    EXPECT_EQ(tcis[1], -1);
    EXPECT_EQ(tcis[2], 2147483647);
    EXPECT_TRUE(o.err.empty());
    // The array belongs to the caller once get_tcis succeeds, and is released with free.
    free(tcis);
}

TEST_F(Commands, DumpConfigSavesUnderPrefixAndSeconds)
{
    controller_config_t root{};
    Output o = capture([&] { dump_config(&root, "/tmp/divizira-dump-"); });
    ASSERT_EQ(fake_conf().calls.size(), 1u);
    // The fake records the save as one entry with its path. Unix time in seconds has had ten
    // digits since 2001, so at least ten are required after the prefix; the exact value depends on
    // when the test runs.
    EXPECT_TRUE(std::regex_match(fake_conf().calls[0], std::regex("save /tmp/divizira-dump-[0-9]{10,}")))
        << fake_conf().calls[0];
    EXPECT_TRUE(o.err.empty());
}

// A large configuration, called in a frame of 16 local references as the VM gives a
// native method: -Xcheck:jni stays silent and the whole tree arrives.
TEST_F(Commands, LargeConfigurationKeepsLocalReferencesBounded)
{
    // Far more elements than the 16 references of the frame below, so keeping even one local
    // reference per TCI or member would overrun it.
    const int ntcis = 40, npolicies = 30, nmembers = 10000;
    jclass fixtures = env->FindClass(FIXTURES);
    jmethodID large = env->GetStaticMethodID(fixtures, "large", (std::string("(III)") + SIG_CONFIG).c_str());
    jobject configuration = env->CallStaticObjectMethod(fixtures, large, ntcis, npolicies, nmembers);
    // Checked before use, as the commands must not be entered with a Java exception pending.
    ASSERT_TRUE(NoException(env));
    for (Command command : {Command::initial, Command::replace}) {
        fake_conf_reset();
        bool seen = false;
        auto inspect = [&](const controller_config_t *root) {
            seen = true;
            // The sizes are passed on so that the check expects the same 40, 30 and 10000 that the
            // Java side was asked to build.
            expect_fixture_tree(root, ntcis, npolicies, nmembers);
        };
        fake_conf().on_initial = inspect;
        fake_conf().on_replace = inspect;
        Output o = capture([&] {
            // Opened inside the captured function so that it surrounds the native call alone; the
            // configuration lives in the outer frame and survives it.
            NativeFrame call(env, 16);
            invoke(env, command, 7, configuration);
        });
        EXPECT_TRUE(NoException(env));
        EXPECT_TRUE(seen);
        EXPECT_EQ(fake_conf().last_tree_problem, nullptr);
        // Broader than the check in capture, which looks for particular JNI texts: here the word
        // anywhere in standard error fails the test.
        EXPECT_EQ(o.err.find("WARNING"), std::string::npos);
        EXPECT_EQ(fake_conf().freed.size(), 1u);
    }
    // Dropped only after the loop, because both commands read the same configuration.
    env->DeleteLocalRef(configuration);
    env->DeleteLocalRef(fixtures);
}

} // namespace
