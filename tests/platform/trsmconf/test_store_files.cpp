// The store across processes: a write interrupted before its rename, concurrent writers
// and readers, and the store folder itself: created by writes, never by reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "store_fixture.h"
#include "trees.h"
#include "trsmconf.h"

namespace {

constexpr int FAULT_EXIT = 86;

// Runs body in a child process; answers its exit status, or -1 if it did not exit.
template <typename Body>
int in_child(Body body)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool same_tree(int32_t id, const controller_config_t *expected)
{
    controller_config_t *root = nullptr;
    if (trsm_get_config(id, &root) != 0) {
        return false;
    }
    TreePtr read_back(root);
    return diff_trees(expected, read_back.get()).empty();
}

TEST_F(StoreTest, WriteInterruptedBeforeRenameKeepsThePreviousConfiguration)
{
    TreePtr before(make_rich_tree(2)), after(make_rich_tree(2, 3));
    ASSERT_EQ(trsm_initial_config(before.get()), 0);
    const std::string text = read(conf_path(2));

    int status = in_child([&] {
        setenv("TRSMCONF_FAULT", "before-rename", 1);
        trsm_replace_config(after.get());
        return 0;  // not reached when the hook fires
    });
    ASSERT_EQ(status, FAULT_EXIT);
    EXPECT_EQ(read(conf_path(2)), text);
    EXPECT_TRUE(same_tree(2, before.get()));
    // The complete temporary file is left, but no id is taken for it.
    EXPECT_EQ(listing(), (std::vector<std::string>{".controller-2.conf.tmp", ".trsmconf.lock", "controller-2.conf"}));
    for (int32_t id = 0; id < trsm_get_num_controllers(); id++) {
        controller_config_t *root = nullptr;
        int32_t result = trsm_get_config(id, &root);
        EXPECT_EQ(result, id == 2 ? 0 : -1) << id;
        if (result == 0) {
            trsm_free_config(root);
        }
    }

    // An interrupted first configuration leaves none at all.
    TreePtr other(make_empty_tree(3));
    status = in_child([&] {
        setenv("TRSMCONF_FAULT", "before-rename", 1);
        trsm_initial_config(other.get());
        return 0;
    });
    ASSERT_EQ(status, FAULT_EXIT);
    controller_config_t *root = nullptr;
    EXPECT_EQ(trsm_get_config(3, &root), -1);

    // The next write goes through and takes the leftover's place.
    ASSERT_EQ(trsm_replace_config(after.get()), 0);
    EXPECT_TRUE(same_tree(2, after.get()));
    EXPECT_EQ(listing(), (std::vector<std::string>{".controller-3.conf.tmp", ".trsmconf.lock", "controller-2.conf"}));

    // The hook stops install's rewrite as well.
    int32_t ids[] = {1, 2};
    status = in_child([&] {
        setenv("TRSMCONF_FAULT", "before-rename", 1);
        trsm_install_config(2, 2, ids);
        return 0;
    });
    ASSERT_EQ(status, FAULT_EXIT);
    EXPECT_NE(read(conf_path(2)).find("\ninstalled_tcis 0\n"), std::string::npos);
}

// Writers replace one controller's configuration with their own trees while readers
// read it: every read parses and equals one of the trees written.
TEST_F(StoreTest, ConcurrentWritersAndReadersNeverInterleave)
{
    constexpr int WRITERS = 3, READERS = 3, ROUNDS = 40;
    std::vector<TreePtr> trees(WRITERS + 1);
    for (int k = 0; k <= WRITERS; k++) {
        trees[k].root = make_rich_tree(1, k * 5);  // different sizes, so a mix would show
    }
    ASSERT_EQ(trsm_initial_config(trees[0].get()), 0);

    fflush(nullptr);
    std::vector<pid_t> children;
    for (int k = 0; k < WRITERS + READERS; k++) {
        pid_t pid = fork();
        if (pid == 0) {
            int failures = 0;
            for (int round = 0; round < ROUNDS; round++) {
                if (k < WRITERS) {
                    failures += trsm_replace_config(trees[k + 1].get()) != 0;
                    int32_t ids[] = {k, round};
                    failures += trsm_install_config(1, 2, ids) != 0;
                    continue;
                }
                controller_config_t *root = nullptr;
                if (trsm_get_config(1, &root) != 0) {
                    failures++;
                    continue;
                }
                bool known = false;
                for (const TreePtr &t : trees) {
                    known = known || diff_trees(t.get(), root).empty();
                }
                failures += !known;
                trsm_free_config(root);
            }
            // Release the child's copy of the test's memory, so a leak check run in the
            // child reports only what the library lost.
            std::vector<TreePtr>().swap(trees);
            std::vector<pid_t>().swap(children);
            _exit(failures > 0 ? 1 : 0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }
    bool known = false;
    for (int k = 1; k <= WRITERS; k++) {
        known = known || same_tree(1, trees[k].get());
    }
    EXPECT_TRUE(known);
}

// Processes released at once all try to create the same controller's first
// configuration: the lock lets exactly one of them see no file and write it.
TEST_F(StoreTest, RacingInitialConfigsCreateExactlyOne)
{
    constexpr int ROUNDS = 15, RACERS = 4;
    std::vector<TreePtr> trees(RACERS);
    for (int k = 0; k < RACERS; k++) {
        trees[k].root = make_rich_tree(9, k);
    }
    for (int round = 0; round < ROUNDS; round++) {
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        fflush(nullptr);
        std::vector<pid_t> children;
        for (int k = 0; k < RACERS; k++) {
            pid_t pid = fork();
            if (pid == 0) {
                close(gate[1]);
                char c;
                while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
                }
                errno = 0;
                int result = trsm_initial_config(trees[k].get()) == 0 ? 0 : errno == EEXIST ? 1 : 2;
                std::vector<TreePtr>().swap(trees);
                std::vector<pid_t>().swap(children);
                _exit(result);
            }
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);  // opens the gate for all racers at once
        int created = 0, refused = 0;
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            created += WEXITSTATUS(status) == 0;
            refused += WEXITSTATUS(status) == 1;
        }
        ASSERT_EQ(created, 1) << "round " << round;
        ASSERT_EQ(refused, RACERS - 1) << "round " << round;
        bool known = false;
        for (const TreePtr &t : trees) {
            known = known || same_tree(9, t.get());
        }
        EXPECT_TRUE(known);
        ASSERT_EQ(trsm_remove_config(9), 0);
    }
}

TEST_F(StoreTest, MissingStoreFolderIsCreated)
{
    const std::string nested = dir + "/a/b/store";
    setenv("TRSMCONF_DIR", nested.c_str(), 1);
    TreePtr tree(make_empty_tree(0));
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    struct stat st;
    EXPECT_EQ(stat((nested + "/controller-0.conf").c_str(), &st), 0);

    // A store path that is a plain file cannot hold configurations.
    const std::string file = dir + "/plain-file";
    write(file, "x");
    setenv("TRSMCONF_DIR", file.c_str(), 1);
    errno = 0;
    EXPECT_EQ(trsm_initial_config(tree.get()), -1);
    EXPECT_EQ(errno, ENOTDIR);
    controller_config_t *root = nullptr;
    EXPECT_EQ(trsm_get_config(0, &root), -2);
}

// A read creates nothing: not the store folder, its parents or the lock file. Where
// nothing can be stored, every id reads as no configuration.
TEST_F(StoreTest, ReadsOfAbsentStoresAndFilesCreateNothing)
{
    write(dir + "/plain-file", "x");
    const struct {
        const char *name;
        std::string store;
    } cases[] = {
        {"missing folder and parents", dir + "/a/b/store"},
        {"parent is a plain file", dir + "/plain-file/store"},
        {"empty folder, no lock file", dir},
    };
    for (const auto &c : cases) {
        setenv("TRSMCONF_DIR", c.store.c_str(), 1);
        for (int32_t id : {0, 7}) {
            controller_config_t *root = nullptr;
            errno = 0;
            EXPECT_EQ(trsm_get_config(id, &root), -1) << c.name;
            EXPECT_EQ(errno, ENOENT) << c.name;
            EXPECT_EQ(root, nullptr) << c.name;
        }
        EXPECT_EQ(listing(), std::vector<std::string>{"plain-file"}) << c.name;
    }
}

// A store without its lock file (copied, or on read-only media) is read without the
// lock, and the lock file is not created.
TEST_F(StoreTest, StoreWithoutLockFileIsReadable)
{
    TreePtr tree(make_rich_tree(2));
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    ASSERT_EQ(unlink((dir + "/.trsmconf.lock").c_str()), 0);
    EXPECT_TRUE(same_tree(2, tree.get()));
    controller_config_t *root = nullptr;
    EXPECT_EQ(trsm_get_config(3, &root), -1);
    EXPECT_EQ(listing(), std::vector<std::string>{"controller-2.conf"});
}

// Restores a folder's mode when the test ends, so the fixture can remove it.
struct ModeGuard {
    std::string path;
    ~ModeGuard() { chmod(path.c_str(), 0755); }
};

TEST_F(StoreTest, StoreFolderWithoutWriteAccessIsReadable)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "runs as root, where folder permissions do not bind";
    }
    TreePtr tree(make_rich_tree(2));
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    ModeGuard guard{dir};
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const struct {
        const char *name;
        bool lock_file;
    } cases[] = {{"with lock file", true}, {"without lock file", false}};
    for (const auto &c : cases) {
        if (!c.lock_file) {
            ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
            ASSERT_EQ(unlink((dir + "/.trsmconf.lock").c_str()), 0);
            ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        }
        const std::vector<std::string> before = listing();
        EXPECT_TRUE(same_tree(2, tree.get())) << c.name;
        controller_config_t *root = nullptr;
        EXPECT_EQ(trsm_get_config(3, &root), -1) << c.name;
        EXPECT_EQ(listing(), before) << c.name;
    }
    // A write still needs write access, and says so.
    TreePtr other(make_empty_tree(3));
    errno = 0;
    EXPECT_EQ(trsm_initial_config(other.get()), -1);
    EXPECT_EQ(errno, EACCES);
}

} // namespace
