// The store in a hostile folder: objects planted at each of its names, folders others may
// write to, and store paths deeper than any stack or path buffer. Each operation runs in a
// child that is killed when it blocks, as the caller and, when the tests run as root, as
// an unprivileged user; nothing outside the store may change, and every refusal leaves the
// stored configurations byte-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <climits>
#include <grp.h>
#include <map>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "store_fixture.h"
#include "trees.h"
#include "trsmconf.h"

namespace {

// A child whose calls have not all answered after this long is taken as blocked and killed;
// a healthy one answers in milliseconds.
constexpr unsigned BLOCK_BOUND_S = 5;
// What a child that refuses an oversized file may hold at most: the file is 1 GiB.
constexpr long MEMORY_BOUND_KB = 48 * 1024;
constexpr off_t OVERSIZED_BYTES = off_t{1} << 30;

std::string errno_name(int err)
{
    const char *name = strerrorname_np(err);
    return name != nullptr ? name : std::to_string(err);
}

// "R" for 0, else "R ERRNO".
std::string result_text(int32_t result)
{
    return result == 0 ? "0" : std::to_string(result) + " " + errno_name(errno);
}

struct Outcome {
    bool exited = false;  // false: killed (blocked past the bound) or crashed
    std::string text;     // what the body answered
    long maxrss_kb = 0;
};

// Runs body in a child, as uid/gid when they differ from the test's own (the test runs as
// root then), killed after BLOCK_BOUND_S seconds. The body's answer comes back through a pipe.
template <typename Body>
Outcome in_child_as(uid_t uid, gid_t gid, Body body)
{
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                                 setresuid(uid, uid, uid) != 0)) {
            _exit(3);
        }
        alarm(BLOCK_BOUND_S);
        std::string text = body();
        ssize_t n = write(out[1], text.data(), text.size());
        _exit(n == static_cast<ssize_t>(text.size()) ? 0 : 4);
    }
    close(out[1]);
    Outcome o;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        o.text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        o.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        o.maxrss_kb = usage.ru_maxrss;
    }
    return o;
}

enum class Object { LINK_TO_FILE, DANGLING_LINK, FIFO, DEVICE, FOLDER, OVERSIZED };

const char *object_name(Object o)
{
    switch (o) {
    case Object::LINK_TO_FILE: return "link to a file outside";
    case Object::DANGLING_LINK: return "link to a missing path outside";
    case Object::FIFO: return "FIFO";
    case Object::DEVICE: return "device /dev/zero";
    case Object::FOLDER: return "folder";
    case Object::OVERSIZED: return "1 GiB file";
    }
    return "?";
}

// The names whose bytes differ between two readings of a folder, or "".
std::string changed_names(const std::map<std::string, std::string> &before,
                          const std::map<std::string, std::string> &after)
{
    std::string names;
    for (const auto &[name, bytes] : before) {
        auto it = after.find(name);
        if (it == after.end() || it->second != bytes) {
            names += name + " ";
        }
    }
    for (const auto &entry : after) {
        if (before.count(entry.first) == 0) {
            names += entry.first + " ";
        }
    }
    return names;
}

struct Actor {
    const char *name;
    uid_t uid;
    gid_t gid;
};

class PlantedTest : public StoreTest {
protected:
    // Every planted object at every name of the store, acted on by actor.
    void run_table(const Actor &actor);

    // The regular files of a folder and their bytes (all but the oversized one).
    std::map<std::string, std::string> regular_files(const std::string &folder) const
    {
        std::map<std::string, std::string> files;
        for (const std::string &name : listing_of(folder)) {
            struct stat st;
            if (lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < OVERSIZED_BYTES) {
                files[name] = read(folder + "/" + name);
            }
        }
        return files;
    }
};

constexpr const char *CONFIG_5 = "controller-5.conf";
constexpr const char *LOCK = ".trsmconf.lock";
constexpr const char *TEMP_5 = ".controller-5.conf.tmp";

void PlantedTest::run_table(const Actor &actor)
{
    // Operations in order: read 5, install on 5, replace 5, read 6; then what 5 holds.
    const char *const REFUSED_LINK = "get5=-2 ELOOP; install5=ELOOP; replace5=-1 ELOOP; get6=0; 5 holds none";
    const char *const REFUSED_KIND = "get5=-2 EINVAL; install5=EINVAL; replace5=-1 EINVAL; get6=0; 5 holds none";
    const char *const LOCK_LINK = "get5=-2 ELOOP; install5=ELOOP; replace5=-1 ELOOP; get6=-2 ELOOP; 5 holds none";
    const char *const LOCK_KIND = "get5=-2 EINVAL; install5=EINVAL; replace5=-1 EINVAL; get6=-2 EINVAL; 5 holds none";
    const char *const WRITES_PASS = "get5=0; install5=0; replace5=0; get6=0; 5 holds new";
    const struct {
        const char *name;
        Object object;
        const char *expected;
        bool writes_pass;  // the replacement of 5 goes through: only 6 must stay as it was
    } cases[] = {
        {CONFIG_5, Object::LINK_TO_FILE, REFUSED_LINK, false},
        {CONFIG_5, Object::DANGLING_LINK, REFUSED_LINK, false},
        {CONFIG_5, Object::FIFO, REFUSED_KIND, false},
        {CONFIG_5, Object::DEVICE, REFUSED_KIND, false},
        {CONFIG_5, Object::FOLDER, REFUSED_KIND, false},
        // Replace writes over an oversized file without reading it.
        {CONFIG_5, Object::OVERSIZED, "get5=-2 EFBIG; install5=EFBIG; replace5=0; get6=0; 5 holds new", true},
        {LOCK, Object::LINK_TO_FILE, LOCK_LINK, false},
        {LOCK, Object::DANGLING_LINK, LOCK_LINK, false},
        {LOCK, Object::FIFO, LOCK_KIND, false},
        {LOCK, Object::DEVICE, LOCK_KIND, false},
        {LOCK, Object::FOLDER, LOCK_KIND, false},
        {LOCK, Object::OVERSIZED, WRITES_PASS, true},  // the lock file is never read
        // The next write takes a leftover's place, whatever it is, but a folder.
        {TEMP_5, Object::LINK_TO_FILE, WRITES_PASS, true},
        {TEMP_5, Object::DANGLING_LINK, WRITES_PASS, true},
        {TEMP_5, Object::FIFO, WRITES_PASS, true},
        {TEMP_5, Object::DEVICE, WRITES_PASS, true},
        {TEMP_5, Object::OVERSIZED, WRITES_PASS, true},
        {TEMP_5, Object::FOLDER, "get5=0; install5=EINVAL; replace5=-1 EINVAL; get6=0; 5 holds old", false},
    };
    // The actor needs a folder of its own to work in: the fixture's is the test's.
    std::string base = dir + "/" + actor.name;
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    ASSERT_EQ(chown(base.c_str(), actor.uid, actor.gid), 0);
    TreePtr tree5(make_rich_tree(5)), tree6(make_rich_tree(6, 1)), new5(make_rich_tree(5, 2));
    int row = 0;
    double slowest = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(actor.name) + ", " + c.name + ": " + object_name(c.object));
        const std::string outer = base + "/" + std::to_string(row++);
        const std::string store = outer + "/store", victim = outer + "/victim", missing = outer + "/missing";
        ASSERT_EQ(mkdir(outer.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
        write(victim, "a file outside the store\n");
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        for (const std::string &p : {outer, store, victim}) {
            ASSERT_EQ(chown(p.c_str(), actor.uid, actor.gid), 0);
        }
        setenv("TRSMCONF_DIR", store.c_str(), 1);
        Outcome setup = in_child_as(actor.uid, actor.gid, [&] {
            return std::to_string(trsm_initial_config(tree5.get())) + std::to_string(trsm_initial_config(tree6.get()));
        });
        ASSERT_TRUE(setup.exited);
        ASSERT_EQ(setup.text, "00");

        const std::string at = store + "/" + c.name;
        unlink(at.c_str());
        switch (c.object) {
        case Object::LINK_TO_FILE: ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0); break;
        case Object::DANGLING_LINK: ASSERT_EQ(symlink(missing.c_str(), at.c_str()), 0); break;
        case Object::FIFO: ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); break;
        case Object::DEVICE:
            if (mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
                std::printf("skipped: %s, %s: %s (a device needs root)\n", actor.name, c.name, object_name(c.object));
                continue;
            }
            break;
        case Object::FOLDER: ASSERT_EQ(mkdir(at.c_str(), 0755), 0); break;
        case Object::OVERSIZED: {
            int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, OVERSIZED_BYTES), 0);  // sparse: costs no disk
            ASSERT_EQ(fchmod(fd, 0666), 0);                // open to the actor, as a planter makes it
            close(fd);
            break;
        }
        }
        std::map<std::string, std::string> before = regular_files(store);
        struct stat planted_before;
        ASSERT_EQ(lstat(at.c_str(), &planted_before), 0);

        auto started = std::chrono::steady_clock::now();
        Outcome o = in_child_as(actor.uid, actor.gid, [&] {
            int32_t ids[] = {1, 2};
            controller_config_t *root = nullptr;
            std::string text = "get5=" + result_text(trsm_get_config(5, &root));
            TreePtr got5(root);
            int32_t status = trsm_install_config(5, 2, ids);
            text += "; install5=" + (status == 0 ? std::string("0") : errno_name(status));
            text += "; replace5=" + result_text(trsm_replace_config(new5.get()));
            root = nullptr;
            text += "; get6=" + result_text(trsm_get_config(6, &root));
            TreePtr got6(root);
            root = nullptr;
            const char *holds = "none";
            if (trsm_get_config(5, &root) == 0) {
                holds = diff_trees(root, new5.get()).empty() ? "new" : diff_trees(root, tree5.get()).empty() ? "old" : "other";
                trsm_free_config(root);
            }
            return text + "; 5 holds " + holds;
        });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(o.exited) << "blocked or crashed after " << seconds << " s";
        EXPECT_EQ(o.text, c.expected);
        slowest = std::max(slowest, seconds);
        EXPECT_LT(o.maxrss_kb, MEMORY_BOUND_KB);

        // Nothing outside the store changed.
        EXPECT_EQ(listing_of(outer), (std::vector<std::string>{"store", "victim"}));
        EXPECT_EQ(read(victim), "a file outside the store\n");
        struct stat st;
        ASSERT_EQ(stat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, actor.uid);
        // The stored configurations: byte-identical where refused, 5 replaced where not.
        std::map<std::string, std::string> after = regular_files(store);
        if (c.writes_pass) {
            after.erase(CONFIG_5);
            before.erase(CONFIG_5);
        }
        EXPECT_EQ(changed_names(before, after), "");
        // What was planted at a configuration or lock name stays; a leftover temporary file
        // was replaced and renamed away, but a folder.
        struct stat planted_after;
        bool still_there = lstat(at.c_str(), &planted_after) == 0;
        if (std::string(c.name) == TEMP_5 && c.object != Object::FOLDER) {
            EXPECT_FALSE(still_there);
        } else if (std::string(c.name) != CONFIG_5 || !c.writes_pass) {
            ASSERT_TRUE(still_there);
            EXPECT_EQ(planted_after.st_mode & S_IFMT, planted_before.st_mode & S_IFMT);
            EXPECT_EQ(planted_after.st_ino, planted_before.st_ino);
        }
    }
    std::printf("%s: the slowest row took %.3f s (bound %u s)\n", actor.name, slowest, BLOCK_BOUND_S);
}

TEST_F(PlantedTest, PlantedObjectsAsTheCaller)
{
    run_table({"caller", geteuid(), getegid()});
}

TEST_F(PlantedTest, PlantedObjectsAsAnUnprivilegedUser)
{
    const struct passwd *nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "PlantedObjectsAsAnUnprivilegedUser: needs root, to act as the user nobody";
    }
    // nobody must reach its folder inside the fixture's, which may lie below a folder
    // closed to it (TMPDIR).
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    Outcome reach = in_child_as(nobody->pw_uid, nobody->pw_gid, [&] {
        return std::string(access(dir.c_str(), X_OK) == 0 ? "" : std::strerror(errno));
    });
    ASSERT_TRUE(reach.exited);
    if (!reach.text.empty()) {
        GTEST_SKIP() << "PlantedObjectsAsAnUnprivilegedUser: nobody cannot reach " << dir << ": " << reach.text;
    }
    run_table({"nobody", nobody->pw_uid, nobody->pw_gid});
}

// A write refuses a store folder, or a parent it creates into, that others could plant
// in, and says which and why; reads go on.
TEST_F(StoreTest, WritesRefuseFoldersOthersMayWriteTo)
{
    TreePtr tree(make_rich_tree(2)), other(make_rich_tree(2, 1));
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    const uid_t self = geteuid();
    const struct {
        const char *name;
        mode_t mode;
        uid_t owner;
        const char *below;   // the store folder below dir, "" for dir itself
        std::string reason;  // "": the write goes through
    } cases[] = {
        {"writable by others", 0777, self, "", "the folder is writable by group or others and has no sticky bit"},
        {"writable by group", 0770, self, "", "the folder is writable by group or others and has no sticky bit"},
        {"a parent created into, writable by others", 0757, self, "/new/store",
         "the folder is writable by group or others and has no sticky bit"},
        {"owned by another user", 0755, 12345, "",
         "the folder's owner (uid 12345) is neither root nor the caller (uid " + std::to_string(self) + ")"},
        {"sticky, writable by all", 01777, self, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != self && self != 0) {
            std::printf("skipped: %s (needs root, to give the folder away)\n", c.name);
            continue;
        }
        const std::string store = dir + c.below;
        setenv("TRSMCONF_DIR", store.c_str(), 1);
        const std::vector<std::string> names = listing();
        const std::string bytes = read(conf_path(2));
        ASSERT_EQ(chown(dir.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
        ::testing::internal::CaptureStderr();
        errno = 0;
        int32_t result = trsm_replace_config(other.get());
        int err = errno;
        std::string said = ::testing::internal::GetCapturedStderr();
        controller_config_t *root = nullptr;
        int32_t read_result = trsm_get_config(2, &root);
        TreePtr read_back(root);
        ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
        ASSERT_EQ(chown(dir.c_str(), self, static_cast<gid_t>(-1)), 0);
        if (c.reason.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(err, EPERM);
        EXPECT_EQ(said, "trsmconf: " + dir + ": writes refused: " + c.reason + "\n");
        EXPECT_EQ(read(conf_path(2)), bytes);
        EXPECT_EQ(listing(), names);  // no temporary file, no folder made
        if (c.below[0] == '\0') {
            EXPECT_EQ(read_result, 0);  // reads keep working
            EXPECT_EQ(diff_trees(read_back.get(), tree.get()), "");
        }
    }
}

// trsm_save_config's temporary file follows the store's rule: whatever was left at its
// name is removed, never written through, but a folder refuses the write.
TEST_F(StoreTest, SaveConfigTakesTheLeftoversPlace)
{
    TreePtr tree(make_rich_tree(1));
    const std::string saved = dir + "/saved.conf", victim = dir + "/victim";
    const std::string temp = saved + ".tmp." + std::to_string(getpid());
    write(victim, "a file elsewhere\n");
    const struct {
        const char *name;
        std::function<int()> plant;
        int32_t result;
        int err;
    } cases[] = {
        {"link to a file", [&] { return symlink(victim.c_str(), temp.c_str()); }, 0, 0},
        {"FIFO", [&] { return mkfifo(temp.c_str(), 0666); }, 0, 0},
        {"folder", [&] { return mkdir(temp.c_str(), 0755); }, -1, EINVAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(saved.c_str());
        ASSERT_EQ(c.plant(), 0);
        alarm(BLOCK_BOUND_S);  // a write through the FIFO would wait for a reader: ends the test
        errno = 0;
        EXPECT_EQ(trsm_save_config(saved.c_str(), tree.get()), c.result);
        EXPECT_EQ(errno, c.err);
        alarm(0);
        EXPECT_EQ(read(victim), "a file elsewhere\n");
        EXPECT_EQ(access(saved.c_str(), F_OK) == 0, c.result == 0);
        rmdir(temp.c_str());
        EXPECT_NE(access(temp.c_str(), F_OK), 0);
    }
}

struct DeepWrite {
    std::string dir;
    int32_t written = -9, read = -9;
};

void *write_and_read_deep(void *arg)
{
    auto *call = static_cast<DeepWrite *>(arg);
    setenv("TRSMCONF_DIR", call->dir.c_str(), 1);
    TreePtr tree(make_empty_tree(0));
    call->written = trsm_initial_config(tree.get());
    controller_config_t *root = nullptr;
    call->read = trsm_get_config(0, &root);
    trsm_free_config(root);
    return nullptr;
}

// Removes base/d/d/.../d and the store files at its bottom, one level at a time: the path
// is longer than PATH_MAX. True when every level went.
bool remove_deep(const std::string &base, int levels)
{
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    for (int next; fd >= 0 && (next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0; depth++) {
        close(fd);
        fd = next;
    }
    unlinkat(fd, "controller-0.conf", 0);
    unlinkat(fd, ".trsmconf.lock", 0);
    bool removed = depth == levels;
    for (; depth > 0 && fd >= 0; depth--) {
        int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = parent;
        removed = unlinkat(fd, "d", AT_REMOVEDIR) == 0 && removed;
    }
    if (fd >= 0) {
        close(fd);
    }
    return removed;
}

// Creating a deep store folder costs no stack: 2,000 missing levels overflowed a thread
// of 128 KiB when each level was a call; 3,000 are also past PATH_MAX.
TEST_F(StoreTest, DeepStoreFoldersCostNoStack)
{
    constexpr size_t SMALL_STACK = 128 * 1024;
    for (int levels : {2000, 3000}) {
        SCOPED_TRACE(levels);
        DeepWrite call;
        call.dir = dir;
        for (int i = 0; i < levels; i++) {
            call.dir += "/d";
        }
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, SMALL_STACK), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, write_and_read_deep, &call), 0);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        pthread_attr_destroy(&attr);
        EXPECT_EQ(call.written, 0);
        EXPECT_EQ(call.read, 0);
        EXPECT_TRUE(remove_deep(dir, levels));
    }

    // A creation that fails part-way removes the folders it made, and only those.
    ASSERT_EQ(mkdir((dir + "/kept").c_str(), 0755), 0);
    const std::string store = dir + "/kept/new1/new2/" + std::string(NAME_MAX + 1, 'n') + "/store";
    setenv("TRSMCONF_DIR", store.c_str(), 1);
    TreePtr tree(make_empty_tree(0));
    errno = 0;
    EXPECT_EQ(trsm_initial_config(tree.get()), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(listing_of(dir + "/kept"), std::vector<std::string>{});
    EXPECT_EQ(listing(), std::vector<std::string>{"kept"});
}

} // namespace
