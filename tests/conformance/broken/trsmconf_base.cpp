// A small configuration library that keeps the contract, kept in memory: controllers 0 to
// 3, controller 1 holding a configuration. Built once as it is and once per fault, each
// BREAK_* macro breaking one point of the contract, and once per UNUSUAL_* or QUIRK_* macro,
// a correct library that does what the contract allows and the kit must pass (see
// ../CMakeLists.txt). A replacement of libtrsmconf.so as a site would write one against the
// installed headers.
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <unistd.h>

#include "trsmconf.h"

#define API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t CONTROLLERS = 4;
constexpr int32_t CONFIGURED = 1;

template <typename T>
T *zeroed()
{
    return static_cast<T *>(calloc(1, sizeof(T)));
}

template <typename T>
T **pointers(int32_t n)
{
    return static_cast<T **>(calloc(static_cast<size_t>(n), sizeof(T *)));
}

// The one stored configuration of the write sequence (the scratch id), in this process.
controller_config_t *stored = nullptr;

// Its trace beyond the process: while a configuration is written, the file named by
// $BROKEN_TRSMCONF_MARKER holds its controller id, so that another process (the kit's
// cleanup) sees it, and a run can tell whether the kit removed what it wrote.
int32_t marked_id()
{
    const char *path = getenv("BROKEN_TRSMCONF_MARKER");
    FILE *f = path != nullptr ? fopen(path, "r") : nullptr;
    int id = -1;
    if (f != nullptr) {
        if (fscanf(f, "%d", &id) != 1) {
            id = -1;
        }
        fclose(f);
    }
    return id;
}

void mark(int32_t id)
{
    const char *path = getenv("BROKEN_TRSMCONF_MARKER");
    if (path == nullptr) {
        return;
    }
    if (id < 0) {
        unlink(path);
    } else if (FILE *f = fopen(path, "w")) {
        fprintf(f, "%d\n", id);
        fclose(f);
    }
}

controller_config_t *copy_tree(const controller_config_t *from);

#if defined(BREAK_KEEPS_POINTER)
// The caller's tree of the last replace, read again by trsm_get_config after the call.
const controller_config_t *kept = nullptr;
#endif

// Every call goes through here first: with QUIRK_CACHE, the first one makes a cache that
// lives as long as the process, as a library that reads its store once may.
void first_use()
{
#if defined(QUIRK_CACHE)
    static void *cache = nullptr;
    if (cache == nullptr) {
        cache = calloc(64, 1024);
    }
#endif
#if defined(UNUSUAL_CACHE_SWAP) || defined(BREAK_BLOCK_PER_CALL)
    // A 4 KiB copy of the last answer: the sound one replaces the one before, the broken one
    // keeps every one.
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    static void *volatile last = nullptr;  // volatile: the compiler keeps an allocation never read
    pthread_mutex_lock(&lock);
#if defined(UNUSUAL_CACHE_SWAP)
    free(last);
#endif
    last = malloc(4096);
    (void)last;
    pthread_mutex_unlock(&lock);
#endif
#if defined(UNUSUAL_HISTORY)
    // A record of each of the last 3 calls, the oldest released: bounded, though the kit's
    // rounds replace what the first calls left.
    static pthread_mutex_t history_lock = PTHREAD_MUTEX_INITIALIZER;
    static void *history[3];
    static unsigned next = 0;
    pthread_mutex_lock(&history_lock);
    free(history[next % 3]);
    history[next++ % 3] = malloc(64);
    pthread_mutex_unlock(&history_lock);
#endif
}

#if defined(BREAK_FIRST_STATIC_MEMBER) || defined(BREAK_FIRST_BAD_TEXT) || defined(BREAK_ODD_ENUM) || \
    defined(BREAK_LATER_BAD_TEXT) || defined(BREAK_LATER_ENUM)
#define BREAKS_SOME_CALLS 1
// How many trees of each id this process handed out: faults of some calls only.
std::atomic<int> trees_of[CONTROLLERS];
#endif
#if defined(BREAK_FIRST_STATIC_MEMBER)
member_config_t static_member;  // not the caller's to free
#endif

controller_config_t *sample_tree(int32_t id)
{
#if defined(BREAKS_SOME_CALLS)
    const int call = ++trees_of[id];
    const bool first = call == 1, odd = call % 2 == 1, later = call >= 3;
    (void)first, (void)odd, (void)later;
#endif
#if defined(BREAK_ROOT_FROM_NEW)
    auto *root = new controller_config_t();  // released with free by whoever takes the tree
#else
    auto *root = zeroed<controller_config_t>();
#endif
    root->controller_id = static_cast<uint32_t>(id);
    strcpy(root->hostname, "sample");
    root->routing = zeroed<routing_config_t>();
    routing_config_t *r = root->routing;
    r->ntcis = 1;
    r->tcis = pointers<tci_config_t>(1);
    r->tcis[0] = zeroed<tci_config_t>();
    r->tcis[0]->topology_type = 1;
    r->npolicies = 1;
    r->policy = pointers<routing_policy_config_t>(1);
    r->policy[0] = zeroed<routing_policy_config_t>();
    r->policy[0]->npreferred_routes = 1;
    r->policy[0]->preferred_routes = pointers<preferred_route_config_t>(1);
    r->policy[0]->preferred_routes[0] = zeroed<preferred_route_config_t>();
    r->policy[0]->preferred_routes[0]->route_type = ROUTE_BY_TCI;
    r->stripe_groups = pointers<stripe_group_config_t>(0);
    root->nmembers = 2;
#if defined(BREAK_COUNT_WITHOUT_ARRAY)
    root->members = nullptr;  // a count without its array
#elif defined(BREAK_SHORT_ARRAY)
    root->members = pointers<member_config_t>(1);  // room for one of the two
    root->members[0] = zeroed<member_config_t>();
#else
    root->members = pointers<member_config_t>(2);
    root->members[0] = zeroed<member_config_t>();
#if !defined(BREAK_NULL_ENTRY)
    root->members[1] = zeroed<member_config_t>();
#endif
    strcpy(root->members[0]->hostname, "m0");
#if defined(BREAK_BAD_TEXT)
    strcpy(root->members[0]->hostname, "m\xff\xfe" "0");  // bytes of no UTF-8
#endif
#if defined(BREAK_FIRST_BAD_TEXT) || defined(BREAK_LATER_BAD_TEXT)
#if defined(BREAK_FIRST_BAD_TEXT)
    if (first) {
#else
    if (later) {
#endif
        strcpy(root->members[0]->hostname, "m\xff\xfe" "0");
    }
#endif
#if defined(BREAK_FIRST_STATIC_MEMBER)
    if (first && id == CONFIGURED) {  // the kit's scratch configuration is left sound, to be removed
        free(root->members[0]);
        root->members[0] = &static_member;
    }
#endif
#if defined(UNUSUAL_TEXTS)
    // U+0000 and U+1F600 in modified UTF-8, and U+1F600 in plain UTF-8: both allowed.
    strcpy(root->members[0]->hostname, "m\xc0\x80\xed\xa0\xbd\xed\xb8\x80");
    strcpy(root->members[1]->hostname, "n\xf0\x9f\x98\x80");
#endif
#endif
#if defined(BREAK_TEXT_WITHOUT_NUL)
    memset(root->hostname, 'x', sizeof root->hostname);
#endif
#if defined(BREAK_ENUM_RANGE)
    r->tcis[0]->topology_type = 3;
#endif
#if defined(BREAK_ODD_ENUM)
    r->tcis[0]->topology_type = odd ? 3 : 1;
#endif
#if defined(BREAK_LATER_ENUM)
    r->tcis[0]->topology_type = later ? 3 : 1;
#endif
    return root;
}

template <typename T>
void free_level(T **array, int32_t count)
{
    if (array == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        free(array[i]);
    }
    free(array);
}

void free_tree(controller_config_t *root)
{
#if defined(BREAK_FREE_CRASH)
    if (root->controller_id == CONFIGURED) {
        raise(SIGSEGV);  // in the release of the stored tree it handed out
    }
#endif
#if defined(BREAK_LEAKING_FREE)
    free(root);  // the records below the root are left behind
    return;
#endif
#if defined(BREAK_HANG)
    if (root->nmembers < 0) {
        for (;;) {
            pause();  // a release that never ends on a count of -1
        }
    }
#endif
    if (routing_config_t *r = root->routing) {
        free_level(r->tcis, r->ntcis);
        free_level(r->stripe_groups, r->nstripe_groups);
        if (r->policy != nullptr) {
            for (int32_t i = 0; i < r->npolicies; i++) {
                if (r->policy[i] != nullptr) {
                    free_level(r->policy[i]->preferred_routes, r->policy[i]->npreferred_routes);
                }
            }
        }
        free_level(r->policy, r->npolicies);
        free(r);
    }
    free_level(root->members, root->nmembers);
    free(root);
}

template <typename T>
T **copy_level(T *const *from, int32_t n)
{
    T **to = pointers<T>(n > 0 ? n : 0);
    for (int32_t i = 0; i < n; i++) {
        to[i] = zeroed<T>();
        *to[i] = *from[i];
    }
    return to;
}

controller_config_t *copy_tree(const controller_config_t *from)
{
    auto *root = zeroed<controller_config_t>();
    *root = *from;
    root->routing = zeroed<routing_config_t>();
    *root->routing = *from->routing;
    routing_config_t *r = root->routing;
    r->tcis = copy_level(from->routing->tcis, r->ntcis);
    r->stripe_groups = copy_level(from->routing->stripe_groups, r->nstripe_groups);
    r->policy = copy_level(from->routing->policy, r->npolicies);
    for (int32_t i = 0; i < r->npolicies; i++) {
        r->policy[i]->preferred_routes =
            copy_level(from->routing->policy[i]->preferred_routes, r->policy[i]->npreferred_routes);
    }
    root->members = copy_level(from->members, root->nmembers);
    return root;
}

} // namespace

API int32_t trsm_get_num_controllers(void)
{
    first_use();
#if defined(BREAK_NO_CLOEXEC)
    static int journal = open("/dev/null", O_RDONLY);  // made once, but every program run inherits it
    (void)journal;
#endif
#if defined(BREAK_EXIT)
    exit(3);
#endif
#if defined(BREAK_LEAVES_PROCESS)
    // A helper process in a session of its own, holding every descriptor of the caller
    // for 30 s, and then an exit: the kit must report the exit within its time limit.
    if (fork() == 0) {
        setsid();
        sleep(30);
        _exit(0);
    }
    exit(3);
#endif
    return CONTROLLERS;
}

#if defined(UNUSUAL_LINGERING_FD) || defined(BREAK_LINGERING_FD)
// A descriptor per call, closed by a thread of its own a while after the call: 300 ms is
// within the contract's second, 1.5 s is not.
void open_for_a_while()
{
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pthread_t t;
    auto closer = [](void *arg) -> void * {
#if defined(UNUSUAL_LINGERING_FD)
        usleep(300 * 1000);
#else
        usleep(1500 * 1000);
#endif
        close(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
        return nullptr;
    };
    if (fd >= 0 && pthread_create(&t, nullptr, closer, reinterpret_cast<void *>(static_cast<intptr_t>(fd))) == 0) {
        pthread_detach(t);
    } else if (fd >= 0) {
        close(fd);
    }
}
#endif

API int32_t trsm_get_config(int32_t controller_id, controller_config_t **root)
{
    first_use();
#if defined(UNUSUAL_LINGERING_FD) || defined(BREAK_LINGERING_FD)
    open_for_a_while();
#endif
#if defined(BREAK_ROUNDS_UP)
    fesetround(FE_UPWARD);  // left so for the caller's thread
#endif
    if (controller_id < 0 || controller_id >= CONTROLLERS) {
        errno = EINVAL;
        return -2;
    }
#if defined(UNUSUAL_SHORT_THREADS)
    // A helper thread per call that ends 30 ms later, with a heap block of the call's that it
    // frees at once: the C library's blocks for it (its TLS vector, its cached stack) outlive
    // the call, yet they are not the tree's, and neither is the block.
    pthread_t helper;
    void *work = malloc(16);
    auto help = [](void *block) -> void * {
        free(block);
        usleep(30000);
        return nullptr;
    };
    if (pthread_create(&helper, nullptr, help, work) == 0) {
        pthread_detach(helper);
    } else {
        free(work);
    }
#endif
#if defined(BREAK_THROW)
    if (controller_id == CONFIGURED) {
        throw std::bad_alloc();  // out of a C function
    }
#endif
#if defined(BREAK_CRASH)
    if (controller_id == CONFIGURED) {
        raise(SIGSEGV);
    }
#endif
#if defined(BREAK_BLOCK_SIGNALS)
    sigset_t all;  // left blocked in the caller's thread
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
#endif
#if defined(BREAK_STATUS_WITHOUT_ERRNO)
    if (controller_id == 2) {
        errno = 0;
        return -2;
    }
#endif
#if defined(BREAK_TREE_ON_FAILURE)
    if (controller_id == 2) {
        *root = sample_tree(controller_id);  // handed out, though the answer is a failure
        errno = EIO;
        return -2;
    }
#endif
    if (controller_id == CONFIGURED) {
#if defined(BREAK_ZERO_WITHOUT_TREE)
        return 0;
#endif
#if defined(BREAK_ZERO_WITHOUT_TREE_LATER)
        static std::atomic<int> calls{0};
        if (calls++ == 1) {
            return 0;  // the second call of the process only
        }
#endif
        *root = sample_tree(controller_id);
        return 0;
    }
#if defined(BREAK_KEEPS_POINTER)
    if (kept != nullptr && static_cast<int32_t>(kept->controller_id) == controller_id) {
        *root = copy_tree(kept);
        return 0;
    }
#endif
    if (stored != nullptr && static_cast<int32_t>(stored->controller_id) == controller_id) {
        *root = copy_tree(stored);
        return 0;
    }
    if (marked_id() == controller_id) {  // written by another process
        *root = sample_tree(controller_id);
        return 0;
    }
    return -1;
}

API int32_t trsm_free_config(controller_config_t *root)
{
    first_use();
    if (root == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if defined(UNUSUAL_DEFERRED_FREE)
    // Handed to a thread that releases it 2 ms later; the call returns at once.
    pthread_t reaper;
    if (pthread_create(&reaper, nullptr, [](void *tree) -> void * {
            usleep(2000);
            free_tree(static_cast<controller_config_t *>(tree));
            return nullptr;
        }, root) == 0) {
        pthread_detach(reaper);
        return 0;
    }
#endif
    free_tree(root);
    return 0;
}

API int32_t trsm_initial_config(controller_config_t *root)
{
    first_use();
    if (stored != nullptr || marked_id() == static_cast<int32_t>(root->controller_id)) {
        errno = EEXIST;
        return -1;
    }
    stored = copy_tree(root);
    mark(static_cast<int32_t>(root->controller_id));
    return 0;
}

API int32_t trsm_replace_config([[maybe_unused]] controller_config_t *root)
{
    first_use();
    if (stored == nullptr) {
        errno = ENOENT;
        return -1;
    }
#if defined(BREAK_REPLACE_CRASH)
    raise(SIGSEGV);
#endif
#if defined(BREAK_FD_LEAK_REPLACE)
    open("/dev/null", O_RDONLY | O_CLOEXEC);  // never closed
#endif
#if !defined(BREAK_REPLACE_NOT_STORED)
    free_tree(stored);
    stored = copy_tree(root);
#endif
#if defined(BREAK_KEEPS_POINTER)
    kept = root;
#endif
#if defined(BREAK_READS_TREE_LATER)
    // A thread that looks at the caller's tree again 20 ms later, at a field the caller's
    // poison leaves alone (the tree must still be walked and released).
    static const controller_config_t *looked_at;
    looked_at = root;
    pthread_t t;
    if (pthread_create(&t, nullptr, [](void *) -> void * {
            usleep(20000);
            volatile int32_t n = looked_at->nmembers;
            (void)n;
            return nullptr;
        }, nullptr) == 0) {
        pthread_detach(t);
    }
#endif
    return 0;
}

#if defined(BREAK_KEEPS_IDS) || defined(BREAK_KEEPS_IDS_QUIETLY)
// The caller's id array of the last install, checked again by enable.
const int32_t *kept_ids = nullptr;
int32_t kept_count = 0;
#endif

API int32_t trsm_install_config(int32_t, [[maybe_unused]] int32_t ntcis, [[maybe_unused]] int32_t *ids)
{
#if defined(UNUSUAL_TCIS_REFUSE)
    return 3;
#endif
#if defined(BREAK_KEEPS_IDS) || defined(BREAK_KEEPS_IDS_QUIETLY)
    kept_ids = ids;
    kept_count = ntcis;
#endif
#if defined(BREAK_EXIT_HANDLER_IN_WRITE)
    // Registered by a write call: ends the process with status 7 at exit.
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { atexit([] { _exit(7); }); });
#endif
    return stored != nullptr ? 0 : ENOENT;
}

API int32_t trsm_enable_config(int32_t, int32_t, int32_t *)
{
#if defined(UNUSUAL_TCIS_REFUSE)
    return 3;  // the TCIs do not take it: a failure the caller reports
#endif
#if defined(BREAK_KEEPS_IDS)
    for (int32_t i = 0; kept_ids != nullptr && i < kept_count; i++) {
        if (kept_ids[i] < 0 || kept_ids[i] > 63) {
            return EINVAL;  // an installed TCI id out of range
        }
    }
#endif
#if defined(BREAK_KEEPS_IDS_QUIETLY)
    // Read, and the answer is 0 whatever they hold.
    volatile int32_t seen = 0;
    for (int32_t i = 0; kept_ids != nullptr && i < kept_count; i++) {
        seen = seen + kept_ids[i];
    }
#endif
    return stored != nullptr ? 0 : ENOENT;
}

API int32_t trsm_remove_config(int32_t controller_id)
{
    first_use();
#if defined(BREAK_REMOVE_FAILS)
    (void)controller_id;
    errno = EPERM;
    return -1;
#endif
    bool here = stored != nullptr && static_cast<int32_t>(stored->controller_id) == controller_id;
    if (!here && marked_id() != controller_id) {
        errno = ENOENT;
        return -1;
    }
    if (here) {
        free_tree(stored);
        stored = nullptr;
    }
#if defined(BREAK_KEEPS_POINTER)
    kept = nullptr;
#endif
    mark(-1);
    return 0;
}

#if !defined(BREAK_MISSING_SYMBOL)
API int32_t trsm_save_config(const char *, controller_config_t *)
{
#if defined(BREAK_SAVE_BLOCKS)
    sigset_t all;  // left blocked in the caller's thread, by the call no one looks at
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
#endif
    return 0;
}
#endif
