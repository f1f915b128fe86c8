// Running out of memory at each allocation of a read or a rewrite in turn: the operation
// fails with ENOMEM, leaves the stored file as it was, and loses no tree. Its own
// program: operator new is replaced here, which valgrind's own replacement would defeat.
// Losses show as heap bytes still in use after a failed call; that count is exact only
// with malloc's per-thread cache off (GLIBC_TUNABLES=glibc.malloc.tcache_count=0, set by
// the test's entry).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>

#include "store_fixture.h"
#include "trees.h"
#include "trsmconf.h"

namespace {

// Allocations left before the next one fails; negative: none fails. Only the test's own
// thread arms it, around one call of the library.
long allocations_left = -1;

void *allocate(std::size_t size)
{
    if (allocations_left == 0) {
        allocations_left = -1;
        throw std::bad_alloc();
    }
    if (allocations_left > 0) {
        allocations_left--;
    }
    if (void *p = malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

// Replaced for the whole test program, so the library's allocations come here too.
void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, std::size_t) noexcept { free(p); }
void operator delete[](void *p, std::size_t) noexcept { free(p); }

namespace {

// Calls op with the n-th allocation failing, for n = 0, 1, ... until op succeeds; every
// failed call must answer as check says. Answers the number of failing points found.
int fail_each_allocation(const std::function<int32_t()> &op, const std::function<void(int32_t)> &check)
{
    constexpr long LIMIT = 100000;
    for (long n = 0; n < LIMIT; n++) {
        size_t in_use = mallinfo2().uordblks;
        allocations_left = n;
        int32_t result = op();
        bool failed_here = allocations_left == -1;
        allocations_left = -1;
        if (!failed_here) {
            EXPECT_EQ(result, 0) << "no allocation failed, yet the call did";
            return static_cast<int>(n);
        }
        EXPECT_EQ(mallinfo2().uordblks, in_use) << "bytes lost with allocation " << n << " failing";
        check(result);
    }
    ADD_FAILURE() << "still allocating after " << LIMIT;
    return -1;
}

// Heap counts are exact only without the per-thread cache, which keeps freed blocks
// counted as in use.
bool heap_counts_exact()
{
    const char *tunables = getenv("GLIBC_TUNABLES");
    return tunables != nullptr && strstr(tunables, "glibc.malloc.tcache_count=0") != nullptr;
}

TEST_F(StoreTest, ReadFailingAtEachAllocationLosesNothing)
{
    if (!heap_counts_exact()) {
        GTEST_SKIP() << "needs GLIBC_TUNABLES=glibc.malloc.tcache_count=0 to count lost bytes";
    }
    TreePtr tree(make_rich_tree(1));
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    controller_config_t *root = nullptr;
    int points = fail_each_allocation(
        [&] {
            root = nullptr;
            errno = 0;
            return trsm_get_config(1, &root);
        },
        [&](int32_t result) {
            EXPECT_EQ(result, -2);
            EXPECT_EQ(errno, ENOMEM);
            EXPECT_EQ(root, nullptr);
        });
    EXPECT_GT(points, 0);
    TreePtr read_back(root);
    EXPECT_EQ(diff_trees(tree.get(), read_back.get()), "");
}

TEST_F(StoreTest, WritesFailingAtEachAllocationLoseNothing)
{
    if (!heap_counts_exact()) {
        GTEST_SKIP() << "needs GLIBC_TUNABLES=glibc.malloc.tcache_count=0 to count lost bytes";
    }
    TreePtr tree(make_rich_tree(1));
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    int32_t ids[] = {3, 1, 2};
    const std::function<int32_t(int32_t, int32_t, int32_t *)> ops[] = {trsm_install_config, trsm_enable_config};
    for (const auto &op : ops) {
        const std::string before = read(conf_path(1));
        int points = fail_each_allocation([&] { return op(1, 3, ids); },
                                          [&](int32_t result) {
                                              EXPECT_EQ(result, ENOMEM);
                                              EXPECT_TRUE(read(conf_path(1)) == before) << "file changed";
                                          });
        EXPECT_GT(points, 0);
        EXPECT_TRUE(read(conf_path(1)) != before) << "file not rewritten";
    }
    // Nor does remove report a failure once the file is gone.
    int points = fail_each_allocation(
        [] {
            errno = 0;
            return trsm_remove_config(1);
        },
        [&](int32_t result) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(errno, ENOMEM);
            EXPECT_EQ(access(conf_path(1).c_str(), F_OK), 0) << "file removed";
        });
    EXPECT_GT(points, 0);
    EXPECT_NE(access(conf_path(1).c_str(), F_OK), 0);
}

} // namespace
