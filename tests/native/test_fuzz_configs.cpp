// Malformed configurations from Java, at random (fixed seed, reproducible): every call
// either succeeds with a tree that keeps the record invariants, or throws
// java.lang.Exception; every tree is released exactly once; every block the library
// allocates is released by the end of the call.
// DIVIZIRA_FUZZ_CASES sets the number of cases (default 3000), DIVIZIRA_FUZZ_SEED the seed.
#include <atomic>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "fakes/fake_trsmconf.h"
#include "harness/jvm.h"

// This executable is linked with --wrap for the allocator, which reroutes the calls made
// by the library's objects, the fakes and this test (not the VM's): the balance of blocks
// they hold shows a leak of any size, which the VM's own heap use would hide.
namespace {
std::atomic<long> live_blocks{0};
}

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t nmemb, size_t size);
void *__real_realloc(void *ptr, size_t size);
void __real_free(void *ptr);

void *__wrap_malloc(size_t size)
{
    void *p = __real_malloc(size);
    if (p != nullptr) {
        live_blocks++;
    }
    return p;
}

void *__wrap_calloc(size_t nmemb, size_t size)
{
    void *p = __real_calloc(nmemb, size);
    if (p != nullptr) {
        live_blocks++;
    }
    return p;
}

void *__wrap_realloc(void *ptr, size_t size)
{
    void *p = __real_realloc(ptr, size);
    if (ptr == nullptr && p != nullptr) {
        live_blocks++;
    }
    return p;
}

void __wrap_free(void *ptr)
{
    if (ptr != nullptr) {
        live_blocks--;
    }
    __real_free(ptr);
}
}

namespace {

long env_number(const char *name, long fallback)
{
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

struct Tally {
    int accepted = 0;
    int refused = 0;
};

// One case: build it in Java, hand it to initial or replace, check the outcome.
void run_case(JNIEnv *env, long seed, int index, Tally &tally)
{
    fake_conf_reset();
    NativeFrame frame(env);  // the VM's frame of a native call: 16 references
    jobject config = call_static_object(env, "FuzzConfigs", "make",
                                        "(JI)Lcom/kel/tolvane/fabric_management/pmgrs/common/RsmConfiguration;",
                                        static_cast<jlong>(seed), static_cast<jint>(index));
    ASSERT_NE(config, nullptr);
    bool replace = index % 2 == 1;
    long blocks_before = live_blocks;
    Output o = capture([&] {
        if (replace) {
            Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_replaceRsmController(env, nullptr, index, config);
        } else {
            Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_initialRsmController(env, nullptr, index, config);
        }
    });
    EXPECT_EQ(live_blocks - blocks_before, 0) << "case " << index << ": blocks left allocated";
    const FakeConf &f = fake_conf();
    ASSERT_EQ(f.freed.size(), 1u) << "case " << index << ": the tree must be released exactly once";
    if (env->ExceptionCheck()) {
        std::string e = take_exception(env);
        EXPECT_EQ(e.rfind("java.lang.Exception: ", 0), 0u) << "case " << index << ": " << e;
        EXPECT_TRUE(f.passed.empty()) << "case " << index << ": a refused configuration reached the library";
        tally.refused++;
    } else {
        ASSERT_EQ(f.passed.size(), 1u) << "case " << index;
        EXPECT_EQ(f.passed[0], f.freed[0]) << "case " << index;
        EXPECT_EQ(f.last_tree_problem, nullptr)
            << "case " << index << ": accepted tree breaks an invariant: " << f.last_tree_problem;
        tally.accepted++;
    }
    (void)o;
}

TEST(MalformedConfigurations, AreRefusedCleanlyOrAcceptedWhole)
{
    JNIEnv *env = jvm_env();
    long seed = env_number("DIVIZIRA_FUZZ_SEED", 20261222);
    int cases = static_cast<int>(env_number("DIVIZIRA_FUZZ_CASES", 3000));
    Tally tally;

    for (int i = 0; i < cases; i++) {
        run_case(env, seed, i, tally);
        if (HasFatalFailure()) {
            return;
        }
    }
    // The generator must exercise both outcomes, or the test shows nothing.
    EXPECT_GT(tally.accepted, cases / 10);
    EXPECT_GT(tally.refused, cases / 10);
    std::printf("seed %ld: %d accepted, %d refused\n", seed, tally.accepted, tally.refused);
}

} // namespace
