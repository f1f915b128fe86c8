// A small statistics library that keeps the contract: two TCIs of controller 0, two links
// each, a route toward "node1". Built once as it is and once per fault, each BREAK_* macro
// breaking one point of the contract, and once per UNUSUAL_* macro, each a correct library
// that does what the contract allows but a kit may mistake (see ../CMakeLists.txt). A
// replacement of libzezoded.so as a site would write one against the installed headers.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "zezoded.h"

#define API extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *HOST = "node1";

template <typename T>
int hand_out(int n, T **out, void (*fill)(T *, int))
{
    size_t bytes = static_cast<size_t>(n) * sizeof(T);
#if defined(BREAK_ARRAY_FROM_NEW)
    T *array = new T[bytes / sizeof(T)];  // the caller releases it with free
#elif defined(BREAK_ARRAY_FROM_ALIGNED_NEW)
    auto *array = static_cast<T *>(::operator new[](bytes, std::align_val_t{64}));
#elif defined(UNUSUAL_PAGE_ALIGNED)
    // Blocks of the standard heap on page boundaries: free releases them as any other.
    T *array = static_cast<T *>(n % 2 == 0 ? valloc(bytes) : pvalloc(bytes));
#else
    T *array = static_cast<T *>(malloc(bytes));
#endif
    for (int i = 0; i < n; i++) {
        memset(&array[i], 0, sizeof(T));
        fill(&array[i], i);
    }
    *out = array;
    return n;
}

void fill_tci(tci_portid_t *t, int i)
{
    *t = tci_portid_t{10 + i, i, 0};
}

void fill_link(link_kstat_t *l, int i)
{
    l->controller_id = 0;
    l->local_link = i;
    l->status = 1;
}

#if defined(BREAK_NOT_HEAP)
link_kstat_t static_links[2];
#endif
#if defined(BREAK_FIRST_STATIC_TCIS)
tci_portid_t static_tcis[2];
#endif

void *sleeper(void *)
{
    for (;;) {
        pause();
    }
    return nullptr;
}

// A thread of the library's own running fn, detached.
[[maybe_unused]] void start_detached(void *(*fn)(void *))
{
    pthread_t t;
    if (pthread_create(&t, nullptr, fn, nullptr) == 0) {
        pthread_detach(t);
    }
}

// A thread of the library's own that never ends.
[[maybe_unused]] void start_sleeper()
{
    start_detached(sleeper);
}

// A thread's body that does ACT once, MICROSECONDS after it starts: what a library's own
// thread does a while after the load or a call.
template <useconds_t MICROSECONDS, void (*ACT)()>
[[maybe_unused]] void *after(void *)
{
    usleep(MICROSECONDS);
    ACT();
    return nullptr;
}

[[maybe_unused]] void on_signal(int) {}

// A handler of the library's own for sig, over whatever the process had.
[[maybe_unused]] void install_handler_for(int sig)
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(sig, &sa, nullptr);
}

#if defined(BREAK_HANDLER_AT_LOAD)
// Installed when the library is loaded, over the JVM's own handler.
__attribute__((constructor)) void install_handler()
{
    install_handler_for(SIGSEGV);
}
#endif

#if defined(UNUSUAL_POLLER)
pthread_mutex_t poll_lock = PTHREAD_MUTEX_INITIALIZER;
tci_portid_t *polled = nullptr;

__attribute__((constructor)) void start_poller()
{
    start_detached([](void *) -> void * {
        for (;;) {
            tci_portid_t *fresh = nullptr;
            hand_out(2, &fresh, fill_tci);
            pthread_mutex_lock(&poll_lock);
            std::swap(polled, fresh);
            pthread_mutex_unlock(&poll_lock);
            free(fresh);
            usleep(1000);
        }
        return nullptr;
    });
}
#endif

#if defined(BREAK_ROUNDS_AT_LOAD)
// The loading thread's floating-point control changed, as the start-up code that
// -ffast-math links in does (flush-to-zero there; the rounding mode here, on every
// architecture).
__attribute__((constructor)) void round_upward()
{
    fesetround(FE_UPWARD);
}
#endif

#if defined(BREAK_CRASH_AT_LOAD)
// Crashes while it is loaded, as a constructor reading a bad pointer would.
__attribute__((constructor)) void crash_at_load()
{
    raise(SIGSEGV);
}
#endif

#if defined(BREAK_LATE_TIMER)
// A thread started at load arms an interval timer once the load is over (300 ms: well after
// it, also under an emulator).
void arm_timer()
{
    itimerval in_a_minute{};
    in_a_minute.it_value.tv_sec = 60;
    setitimer(ITIMER_REAL, &in_a_minute, nullptr);
}

__attribute__((constructor)) void arm_timer_later()
{
    start_detached(after<300000, arm_timer>);
}
#endif

#if defined(BREAK_LATE_HANDLER) || defined(BREAK_LATE_HANDLER_LONG)
// A thread started at load installs a handler once the load is over, in the loading process:
// 300 ms after it, or 1.5 s, when the load cases have stopped watching.
void install_usr2() { install_handler_for(SIGUSR2); }

__attribute__((constructor)) void install_handler_later()
{
#if defined(BREAK_LATE_HANDLER_LONG)
    start_detached(after<1500000, install_usr2>);
#else
    start_detached(after<300000, install_usr2>);
#endif
}
#endif

#if defined(UNUSUAL_LATE_LASTING)
// A thread started at load opens a lasting descriptor and starts a lasting thread a moment
// later, while a case's calls may be running.
void make_lasting()
{
    static int kept = open("/dev/null", O_RDONLY | O_CLOEXEC);
    (void)kept;
    start_sleeper();
}

__attribute__((constructor)) void make_lasting_later()
{
    start_detached(after<250000, make_lasting>);
}
#endif

#if defined(BREAK_CALL_THREAD_LATE)
// The first get_route starts a thread that installs a SIGINT handler 150 ms later, when the
// calls of a short case are over.
void install_int() { install_handler_for(SIGINT); }

void start_late_handler()
{
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { start_detached(after<150000, install_int>); });
}
#endif

#if defined(UNUSUAL_WORKER)
// A worker thread started at load answers get_route: the call hands it the work and waits.
pthread_mutex_t work_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t work_changed = PTHREAD_COND_INITIALIZER;
int asked = 0, answered = 0;

void *worker(void *)
{
    pthread_mutex_lock(&work_lock);
    for (;;) {
        while (answered == asked) {
            pthread_cond_wait(&work_changed, &work_lock);
        }
        answered = asked;
        pthread_cond_broadcast(&work_changed);
    }
    return nullptr;
}

__attribute__((constructor)) void start_worker()
{
    start_detached(worker);
}

void ask_worker()
{
    pthread_mutex_lock(&work_lock);
    int mine = ++asked;
    pthread_cond_broadcast(&work_changed);
    while (answered < mine) {
        pthread_cond_wait(&work_changed, &work_lock);
    }
    pthread_mutex_unlock(&work_lock);
}
#endif

#if defined(BREAK_EXIT_HANDLER)
// Registered at load: ends every process that loaded the library with status 7.
__attribute__((constructor)) void end_at_exit()
{
    atexit([] { _exit(7); });
}
#endif
#if defined(BREAK_THREAD_EXITS) || defined(BREAK_THREAD_QUITS)
// A thread started at load ends the loading process a while later: with exit(3), or with
// _exit(0), which looks like a process that ended well.
void end_process()
{
#if defined(BREAK_THREAD_QUITS)
    _exit(0);
#else
    exit(3);
#endif
}

__attribute__((constructor)) void exit_later()
{
    start_detached(after<300000, end_process>);
}
#endif
#if defined(BREAK_EXIT_HANDLER_FROM_THREAD)
// Registered by a thread started at load, 100 ms after it.
void register_exit_handler() { atexit([] { _exit(9); }); }

__attribute__((constructor)) void end_at_exit_later()
{
    start_detached(after<100000, register_exit_handler>);
}
#endif
#if defined(BREAK_FIRST_LOAD_ONLY)
// Installs a handler only in the first process that ever loads it (a state file it makes).
__attribute__((constructor)) void install_handler_first_time()
{
    const char *marker = getenv("BROKEN_TRSMCONF_MARKER");
    if (marker == nullptr) {
        return;
    }
    std::string first = std::string(marker) + ".first-load";
    int fd = open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        install_handler_for(SIGUSR1);
    }
}
#endif
#if defined(BREAK_EXIT_HANDLER_LATER)
// Registered by the first call instead.
void end_at_exit_once()
{
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { atexit([] { _exit(5); }); });
}
#endif

#if defined(UNUSUAL_CHATTY)
// Prints when loaded, on every call and at exit, to both streams; and from a thread of its
// own, started at load, all the while the library is loaded.
void chat(const char *when)
{
    printf("zezoded says: %s\n", when);
    fprintf(stderr, "zezoded warns: %s\n", when);
}
void at_exit_chat()
{
    chat("atexit");
}
void *chat_all_along(void *)
{
    static const char line[] = "zezoded says: from its thread\n";
    for (;;) {
        if (write(STDOUT_FILENO, line, sizeof line - 1) < 0) {
            return nullptr;
        }
        usleep(2000);
    }
}
__attribute__((constructor)) void chat_at_load()
{
    chat("loaded {\"not\": json");
    atexit(at_exit_chat);
    pthread_t t;
    if (pthread_create(&t, nullptr, chat_all_along, nullptr) == 0) {
        pthread_detach(t);
    }
}
__attribute__((destructor)) void chat_at_unload()
{
    chat("unloaded");
}
#define CALLED(name) chat(name)
#else
#define CALLED(name) (void)0
#endif

#if defined(UNUSUAL_LASTING)
// A descriptor and a thread made on first use and kept for the library's lifetime.
void open_once()
{
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        open("/dev/null", O_RDONLY | O_CLOEXEC);
        start_sleeper();
    });
}
#endif

} // namespace

API int fetch_rsm_tci_portids(tci_portid_t **tcis)
{
    CALLED("fetch_rsm_tci_portids");
#if defined(BREAK_THREAD_PER_CALL)
    start_sleeper();  // one more thread every call
#endif
#if defined(BREAK_ORDER)
    // Every other call answers the two TCIs the other way round.
    static std::atomic<int> calls{0};
    if (calls++ % 2 == 1) {
        hand_out(2, tcis, fill_tci);
        std::swap((*tcis)[0], (*tcis)[1]);
        return 2;
    }
#endif
#if defined(BREAK_FIRST_NEW_TCIS) || defined(BREAK_FIRST_STATIC_TCIS) || defined(BREAK_ORDER_LATER)
    // The first call of the process, or the third on, answers otherwise.
    static std::atomic<int> tci_calls{0};
    const int tci_call = ++tci_calls;
#endif
#if defined(BREAK_FIRST_NEW_TCIS)
    if (tci_call == 1) {
        *tcis = new tci_portid_t[2];  // the caller releases it with free
        fill_tci(&(*tcis)[0], 0);
        fill_tci(&(*tcis)[1], 1);
        return 2;
    }
#endif
#if defined(BREAK_FIRST_STATIC_TCIS)
    if (tci_call == 1) {
        fill_tci(&static_tcis[0], 0);
        fill_tci(&static_tcis[1], 1);
        *tcis = static_tcis;  // not the caller's to free
        return 2;
    }
#endif
#if defined(BREAK_ORDER_LATER)
    if (tci_call >= 3) {
        hand_out(2, tcis, fill_tci);
        std::swap((*tcis)[0], (*tcis)[1]);
        return 2;
    }
#endif
#if defined(UNUSUAL_DUPLICATES)
    // The first TCI twice, as a fabric may list it.
    hand_out(3, tcis, fill_tci);
    (*tcis)[2] = (*tcis)[0];
    return 3;
#endif
#if defined(BREAK_SHORT_ARRAY)
    hand_out(2, tcis, fill_tci);
    return 3;  // one more than the array holds
#endif
#if defined(UNUSUAL_POLLER)
    // The latest snapshot of a thread of its own, which makes one every millisecond from the
    // load on (releasing the one before unless it was handed over).
    {
        pthread_mutex_lock(&poll_lock);
        tci_portid_t *latest = polled;
        polled = nullptr;
        pthread_mutex_unlock(&poll_lock);
        if (latest == nullptr) {
            return hand_out(2, tcis, fill_tci);
        }
        *tcis = latest;
        return 2;
    }
#endif
#if defined(UNUSUAL_READY_AHEAD)
    // The answer made ahead, in the call before (the first call makes two): a heap block all
    // the same, handed over once.
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    static tci_portid_t *ready = nullptr;
    pthread_mutex_lock(&lock);
    if (ready == nullptr) {
        hand_out(2, &ready, fill_tci);
    }
    *tcis = ready;
    hand_out(2, &ready, fill_tci);
    pthread_mutex_unlock(&lock);
    return 2;
#endif
#if defined(BREAK_SHORT_LATER)
    // From the third call on, one more than the array holds: the first calls look sound.
    static std::atomic<int> later{0};
    if (later++ >= 2) {
        hand_out(2, tcis, fill_tci);
        return 3;
    }
#endif
    return hand_out(2, tcis, fill_tci);
}

API int get_tci_links(int tci_key, int controller_id, link_kstat_t **links)
{
    CALLED("get_tci_links");
#if defined(UNUSUAL_NO_LINKS)
    return -7;  // 0 or less: no links, which the contract allows
#endif
#if defined(UNUSUAL_LASTING)
    open_once();
#endif
#if defined(BREAK_FLAGS_ONLY)
    struct sigaction chld {};
    sigaction(SIGCHLD, nullptr, &chld);
    chld.sa_flags ^= SA_RESTART;  // the same handler, other flags, left so
    sigaction(SIGCHLD, &chld, nullptr);
#endif
#if defined(BREAK_UNBLOCKS_SIGNALS)
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);  // SIGQUIT of a Java thread left unblocked
#endif
#if defined(BREAK_BLOCKS_SIGNALS)
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // left blocked on return
#endif
#if defined(BREAK_RESERVED_SIGNAL)
    {
        // The C library's cancellation signal ignored, past its sigaction, which refuses it.
        unsigned long action[8] = {reinterpret_cast<unsigned long>(SIG_IGN)};
        syscall(SYS_rt_sigaction, 32, action, nullptr, (NSIG - 1) / 8);
    }
#endif
#if defined(UNUSUAL_CANCELS_HELPER)
    {
        // A helper thread that waits for work, cancelled before the call returns: the C
        // library sets the handlers of its own signals for this the first time.
        pthread_t helper;
        if (pthread_create(&helper, nullptr, [](void *) -> void * { pause(); return nullptr; }, nullptr) == 0) {
            pthread_cancel(helper);
            pthread_join(helper, nullptr);
        }
    }
#endif
#if defined(BREAK_FD_LEAK_ONE_TCI)
    if (tci_key == 11) {
        open("/dev/null", O_RDONLY | O_CLOEXEC);  // never closed, for the second TCI only
    }
#endif
    if (controller_id != 0 || (tci_key != 10 && tci_key != 11)) {
        return 0;
    }
#if defined(BREAK_NOT_HEAP)
    *links = static_links;  // not the caller's to free
    return 2;
#endif
#if defined(BREAK_THREADS)
    // Shared scratch without a lock: calls at once see each other's key.
    static int current;
    current = tci_key;
    usleep(2000);  // wide enough that threads started together overlap
    int n = hand_out(2, links, fill_link);
    (*links)[0].remote_link = current;
    return n;
#endif
    return hand_out(2, links, fill_link);
}

API int get_all_route_links(link_kstat_t **links)
{
#if defined(BREAK_EXIT_HANDLER_LATER)
    end_at_exit_once();
#endif
#if defined(BREAK_STOPS)
    raise(SIGSTOP);
#endif
#if defined(UNUSUAL_RAISES_SIGPIPE)
    // A write to a peer that has gone, as to a closed socket: SIGPIPE, which a JVM ignores,
    // and EPIPE, which the library takes as the peer gone.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        close(ends[0]);
        if (write(ends[1], "x", 1) < 0 && errno != EPIPE) {
            close(ends[1]);
            return 0;
        }
        close(ends[1]);
    }
#endif
#if defined(BREAK_CLOSES_FOREIGN)
    // Every pipe of the process closed, its own or not.
    for (int fd = 3; fd < 64; fd++) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            close(fd);
        }
    }
#endif
#if defined(BREAK_FOREIGN_DESCRIPTORS)
    // A line into every pipe or socket of the process it did not open.
    for (int fd = 3; fd < 64; fd++) {
        struct stat st;
        int flags = fcntl(fd, F_GETFL);
        if (fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) && flags >= 0 &&
            (flags & O_ACCMODE) != O_RDONLY) {
            static const char line[] = "PASS written by the library\n";
            if (write(fd, line, sizeof line - 1) < 0) {
                continue;
            }
        }
    }
#endif
#if defined(BREAK_THROW)
    throw std::runtime_error("the fabric is gone");  // out of a C function
#endif
    CALLED("get_all_route_links");
#if defined(BREAK_FD_LEAK)
    open("/dev/null", O_RDONLY | O_CLOEXEC);  // never closed
#endif
#if defined(BREAK_FD_PER_THREAD) || defined(UNUSUAL_FD_PER_THREAD)
    // A descriptor for each calling thread, opened at its first call; the sound one closes
    // it when the thread ends, the broken one never does.
    static pthread_key_t key;
    static pthread_once_t once = PTHREAD_ONCE_INIT;
#if defined(UNUSUAL_FD_PER_THREAD)
    pthread_once(&once, [] { pthread_key_create(&key, [](void *fd) { close(static_cast<int>(reinterpret_cast<intptr_t>(fd)) - 1); }); });
#else
    pthread_once(&once, [] { pthread_key_create(&key, nullptr); });
#endif
    if (pthread_getspecific(key) == nullptr) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        pthread_setspecific(key, reinterpret_cast<void *>(static_cast<intptr_t>(fd) + 1));
    }
#endif
#if defined(UNUSUAL_SHORT_THREADS)
    // A helper thread per call that ends 30 ms later: no growth, though the last calls'
    // helpers are still there when the call returns.
    pthread_t helper;
    if (pthread_create(&helper, nullptr, [](void *) -> void * { usleep(30000); return nullptr; }, nullptr) == 0) {
        pthread_detach(helper);
    }
#endif
#if defined(UNUSUAL_SYSTEM)
    // Runs a helper program, as a wrapper of a vendor's tool may: system() ignores SIGINT
    // and SIGQUIT while it waits and puts them back.
    if (system("exit 0") != 0) {
        return 0;
    }
#endif
#if defined(UNUSUAL_SAVES_HANDLER) || defined(BREAK_SIGPIPE_RACE)
    {
        // SIGPIPE ignored while it writes to a socket and put back, as a library may. The
        // sound one does it under its lock; without it, two calls at once can each save the
        // other's SIG_IGN, and the last to put back leaves it ignored for good.
#if defined(UNUSUAL_SAVES_HANDLER)
        static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&lock);
#endif
        struct sigaction ignore {}, saved {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved);
        usleep(100);
        sigaction(SIGPIPE, &saved, nullptr);
#if defined(UNUSUAL_SAVES_HANDLER)
        pthread_mutex_unlock(&lock);
#endif
    }
#endif
#if defined(BREAK_POSIX_TIMER)
    timer_t timer;
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGALRM;
    if (timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0) {
        itimerspec its{};
        its.it_value.tv_sec = 60;
        timer_settime(timer, 0, &its, nullptr);  // left armed
    }
#endif
#if defined(UNUSUAL_QUIET_TIMERS)
    // Timers armed for good that send the JVM no signal: one that notifies nobody (read
    // for its time left), one whose expiry runs a function in a thread of the C library's.
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        itimerspec its{};
        its.it_value.tv_sec = 60;
        timer_t quiet, threaded;
        sigevent none{};
        none.sigev_notify = SIGEV_NONE;
        if (timer_create(CLOCK_MONOTONIC, &none, &quiet) == 0) {
            timer_settime(quiet, 0, &its, nullptr);
        }
        sigevent thread{};
        thread.sigev_notify = SIGEV_THREAD;
        thread.sigev_notify_function = [](sigval) {};
        if (timer_create(CLOCK_MONOTONIC, &thread, &threaded) == 0) {
            timer_settime(threaded, 0, &its, nullptr);
        }
    });
#endif
#if defined(UNUSUAL_SLOW)
    // Slow but legal: the first two calls of a process take 2 s each.
    static std::atomic<int> calls{0};
    if (calls++ < 2) {
        sleep(2);
    }
#endif
#if defined(BREAK_COUNT_WITHOUT_ARRAY)
    (void)links;
    return 3;  // a status count without its array
#endif
#if defined(BREAK_LINK_ORDER_LATER)
    // From the fifth call on, the first two links the other way round.
    static std::atomic<int> link_calls{0};
    if (++link_calls >= 5) {
        hand_out(3, links, fill_link);
        std::swap((*links)[0], (*links)[1]);
        return 3;
    }
#endif
    return hand_out(3, links, fill_link);
}

API int get_route(int controller_id, const char *hostname, route_kstat_t *route)
{
    CALLED("get_route");
#if defined(UNUSUAL_WORKER)
    ask_worker();
#endif
#if defined(BREAK_CALL_THREAD_LATE)
    start_late_handler();
#endif
#if defined(BREAK_ALARM)
    alarm(60);  // left armed
#endif
    if (controller_id != 0 || strcmp(hostname, HOST) != 0) {
        return -1;
    }
    memset(route, 0, sizeof *route);
#if defined(BREAK_ROUTE_UNDERRUN)
    memset(reinterpret_cast<char *>(route) - 4, 0, 4);  // before the record
#endif
#if defined(BREAK_WRITES_HOST)
    const_cast<char *>(hostname)[0] = 'X';  // into the caller's const name
#endif
#if defined(BREAK_ROUTE_FAR_UNDERRUN)
    memset(reinterpret_cast<char *>(route) - 70, 0, 4);  // further before it
#endif
    route->route_state = 1;
    route->ntcis = 2;
    route->nlinks[0] = 1;
    route->nlinks[1] = 2;
#if defined(BREAK_ROUTE_LATER) || defined(BREAK_OVERRUN_LATER)
    // From the third call on: the first calls look sound.
    static std::atomic<int> route_calls{0};
    const bool later = ++route_calls >= 3;
#endif
#if defined(BREAK_ROUTE_BOUNDS)
    route->ntcis = 5;
#endif
#if defined(BREAK_ROUTE_LATER)
    if (later) {
        route->ntcis = 5;
    }
#endif
#if defined(BREAK_ROUTE_OVERRUN)
    memset(reinterpret_cast<char *>(route) + sizeof *route, 0, 4);  // past the record
#endif
#if defined(BREAK_OVERRUN_LATER)
    if (later) {
        memset(reinterpret_cast<char *>(route) + sizeof *route, 0, 4);
    }
#endif
    return 0;
}

#if !defined(BREAK_MISSING_SYMBOL)
API int get_route_links(int controller_id, const char *hostname, link_kstat_t **links)
{
    CALLED("get_route_links");
#if defined(BREAK_HANDED_OUT_ON_ZERO)
    hand_out(1, links, fill_link);
    return 0;  // the caller never frees what comes with 0
#endif
#if defined(UNUSUAL_NO_LINKS)
    return -7;
#endif
#if defined(BREAK_ZERO_CHANGES_OUT)
    static link_kstat_t none[1];
    *links = none;  // the caller's pointer is left as it was on 0
    return 0;
#endif
    if (controller_id != 0 || strcmp(hostname, HOST) != 0) {
        return 0;
    }
    return hand_out(3, links, fill_link);
}
#endif
