// JNI calls, log lines and allocations that one element of each kind costs, the library
// against the floor (bench/floor), taken from the real calls: the code runs on a counting
// JNIEnv (jni_counter.h), and write, time, localtime_r and the allocator are rerouted by
// the linker (-Wl,--wrap) while a count runs. Each figure is the difference of two runs
// on trees that differ by one element of that kind. Then the native heap in use across
// 10,000 calls of initialRsmController (with deleteRsmController), getConfigData and
// getLinks(), through the stand-ins, on a scratch store and fabric file.
//
//   divizira_call_counts           prints the table (scripts/bench.sh does)
//   divizira_call_counts --check   also fails (exit 1) when the library's JNI calls for a
//                                  member, a TCI or a link exceed the floor's by more than
//                                  the allowance below, when its log lines differ from the
//                                  floor's at all, or when the heap grows over the calls
//
// Needs DIVIZIRA_COUNT_CLASSPATH (or the build's default): the library's jar and the
// fixtures' jar.
#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "com_kel_tolvane_fabric_management_tvrsmp_DIVizira.h"
#include "divizira_config_from_java.h"
#include "divizira_config_to_java.h"
#include "divizira_floor.h"
#include "divizira_status_queries.h"
#include "divizira_status_to_java.h"
#include "jni_counter.h"
#include "trsmconf.h"

#ifndef DIVIZIRA_COUNT_CLASSPATH
#define DIVIZIRA_COUNT_CLASSPATH ""
#endif

// ---- what the linker reroutes ----

namespace {

bool counting = false;
long writes = 0, clock_reads = 0, local_times = 0, allocations = 0, releases = 0;

} // namespace

extern "C" {
ssize_t __real_write(int fd, const void *buf, size_t n);
time_t __real_time(time_t *t);
struct tm *__real_localtime_r(const time_t *t, struct tm *out);
void *__real_malloc(size_t n);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t n);
void __real_free(void *p);

// A counted line to standard error is dropped, so the report stays readable.
ssize_t __wrap_write(int fd, const void *buf, size_t n)
{
    if (counting && fd == STDERR_FILENO) {
        writes++;
        return static_cast<ssize_t>(n);
    }
    return __real_write(fd, buf, n);
}

time_t __wrap_time(time_t *t)
{
    clock_reads += counting;
    return __real_time(t);
}

struct tm *__wrap_localtime_r(const time_t *t, struct tm *out)
{
    local_times += counting;
    return __real_localtime_r(t, out);
}

void *__wrap_malloc(size_t n)
{
    allocations += counting;
    return __real_malloc(n);
}

void *__wrap_calloc(size_t n, size_t size)
{
    allocations += counting;
    return __real_calloc(n, size);
}

void *__wrap_realloc(void *p, size_t n)
{
    allocations += counting;
    return __real_realloc(p, n);
}

void __wrap_free(void *p)
{
    releases += counting && p != nullptr;
    __real_free(p);
}
}

namespace {

// JNI calls above the floor's that the library may make for one element: the length of
// each primitive array it copies a stretch of, asked for before the copy so that a short
// array is refused with its own line instead of a pending exception (two a member, three a
// TCI). The floor trusts the data and asks nothing.
constexpr long ALLOWANCE_MEMBER = 2;
constexpr long ALLOWANCE_TCI = 3;
constexpr long ALLOWANCE_LINK = 0;

// Calls of each method whose heap is compared, after as many to warm up; the growth in
// bytes in use that still counts as flat (the JVM's own allocations on this thread, such
// as a new block of local references, land in the same heap).
constexpr int HEAP_CALLS = 10000;
constexpr long HEAP_SLACK = 64 * 1024;

struct Count {
    std::map<std::string, long> jni;
    long lines = 0, clocks = 0, local = 0, allocs = 0, frees = 0;

    long total() const
    {
        long n = 0;
        for (const auto &e : jni) {
            n += e.second;
        }
        return n;
    }
};

Count operator-(const Count &a, const Count &b)
{
    Count d = a;
    for (const auto &e : b.jni) {
        d.jni[e.first] -= e.second;
    }
    d.lines -= b.lines;
    d.clocks -= b.clocks;
    d.local -= b.local;
    d.allocs -= b.allocs;
    d.frees -= b.frees;
    return d;
}

JNIEnv *env = nullptr;
std::string scratch;  // the heap check's scratch folder, removed at exit on every path
int report_fd = STDERR_FILENO;  // where a failure is described while the log goes to /dev/null

// Ends the run when the last call left an exception pending: no further call may go into
// the VM with it.
void exit_on_exception(const char *what)
{
    if (env->ExceptionCheck()) {
        dup2(report_fd, STDERR_FILENO);
        std::fprintf(stderr, "divizira_call_counts: %s threw\n", what);
        env->ExceptionDescribe();
        std::exit(2);
    }
}

// Runs fn(counting env) in a local frame of its own and counts what it does.
Count count(const std::function<void(JNIEnv *)> &fn)
{
    JniCounter counter(env);
    env->PushLocalFrame(64);
    writes = clock_reads = local_times = allocations = releases = 0;
    counting = true;
    fn(counter.env());
    counting = false;
    env->PopLocalFrame(nullptr);
    exit_on_exception("a counted call");
    Count c;
    c.jni = counter.counts();
    c.lines = writes;
    c.clocks = clock_reads;
    c.local = local_times;
    c.allocs = allocations;
    c.frees = releases;
    return c;
}

jobject fixture(int members, int tcis, int groups, int routes)
{
    jclass cls = env->FindClass("CallCountFixtures");
    jmethodID m = cls == nullptr ? nullptr
                                 : env->GetStaticMethodID(cls, "configuration",
                                                          "(IIII)Lcom/kel/tolvane/fabric_management/pmgrs/common/"
                                                          "RsmConfiguration;");
    jobject cfg = m == nullptr ? nullptr : env->CallStaticObjectMethod(cls, m, members, tcis, groups, routes);
    if (cfg == nullptr) {
        env->ExceptionDescribe();
        std::fprintf(stderr, "divizira_call_counts: no fixture (is CallCountFixtures on the class path?)\n");
        std::exit(2);
    }
    // Called outside any local frame: only the global reference outlives the call.
    jobject global = env->NewGlobalRef(cfg);
    env->DeleteLocalRef(cfg);
    env->DeleteLocalRef(cls);
    return global;
}

controller_config_t *records_of(jobject cfg)
{
    auto *root = static_cast<controller_config_t *>(std::calloc(1, sizeof(controller_config_t)));
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);  // the reader's log lines
    int status = build_controller(env, cfg, root);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(null);
    if (status != 0) {
        std::fprintf(stderr, "divizira_call_counts: the library refused a fixture\n");
        std::exit(2);
    }
    return root;
}

struct Pair {
    Count library, floor;
};

// Writing: the command's root, the reader, the release (the store's call left out).
Pair writing(jobject cfg)
{
    Pair p;
    p.library = count([&](JNIEnv *e) {
        auto *root = static_cast<controller_config_t *>(std::calloc(1, sizeof(controller_config_t)));
        build_controller(e, cfg, root);
        trsm_free_config(root);
    });
    p.floor = count([&](JNIEnv *e) { trsm_free_config(floor_write(e, cfg)); });
    return p;
}

Pair reading(jobject cfg)
{
    controller_config_t *root = records_of(cfg);
    Pair p;
    p.library = count([&](JNIEnv *e) { create_jcontroller(e, root); });
    p.floor = count([&](JNIEnv *e) { floor_read(e, root); });
    trsm_free_config(root);
    return p;
}

// getLinks(): the lines of every link, then the array (the statistics call left out).
Pair links(int n)
{
    std::vector<link_kstat_t> records(n);
    for (int i = 0; i < n; i++) {
        records[i] = link_kstat_t{};
        records[i].controller_id = 0;
        records[i].local_link = i;
        records[i].remote_cnodeid = i % 256;
        records[i].status = 1;
    }
    link_kstat_t *array = records.data();
    Pair p;
    p.library = count([&](JNIEnv *e) {
        for (int i = 0; i < n; i++) {
            debug_link(&array[i]);
        }
        create_kstat_links(e, n, &array);
    });
    p.floor = count([&](JNIEnv *e) { floor_links(e, array, n); });
    return p;
}

struct Row {
    std::string kind;
    Pair one;
};

void print(FILE *out, const std::string &title, const std::vector<Row> &rows)
{
    std::fprintf(out, "\n%s: calls for one element (library / floor)\n", title.c_str());
    std::map<std::string, bool> names;
    for (const Row &r : rows) {
        for (const auto &e : r.one.library.jni) {
            names[e.first] = true;
        }
        for (const auto &e : r.one.floor.jni) {
            names[e.first] = true;
        }
    }
    std::fprintf(out, "%-24s", "");
    for (const Row &r : rows) {
        std::fprintf(out, " %13s", r.kind.c_str());
    }
    std::fprintf(out, "\n");
    auto line = [&](const std::string &name, const std::function<long(const Count &)> &get) {
        bool any = false;
        for (const Row &r : rows) {
            any = any || get(r.one.library) != 0 || get(r.one.floor) != 0;
        }
        if (!any) {
            return;
        }
        std::fprintf(out, "%-24s", name.c_str());
        for (const Row &r : rows) {
            long a = get(r.one.library), b = get(r.one.floor);
            char cell[32];
            std::snprintf(cell, sizeof cell, "%ld / %ld%s", a, b, a != b ? " *" : "");
            std::fprintf(out, " %13s", cell);
        }
        std::fprintf(out, "\n");
    };
    for (const auto &n : names) {
        line(n.first, [&](const Count &c) {
            auto it = c.jni.find(n.first);
            return it == c.jni.end() ? 0L : it->second;
        });
    }
    line("JNI calls in all", [](const Count &c) { return c.total(); });
    line("log lines (write)", [](const Count &c) { return c.lines; });
    line("time()", [](const Count &c) { return c.clocks; });
    line("localtime_r()", [](const Count &c) { return c.local; });
    line("allocations", [](const Count &c) { return c.allocs; });
    line("free()", [](const Count &c) { return c.frees; });
}

// The heap in use (bytes) before and after HEAP_CALLS calls of fn, after HEAP_CALLS to warm up.
struct Heap {
    long before, after;
};

Heap heap_over(const std::function<void()> &fn)
{
    auto in_use = [] { return static_cast<long>(mallinfo2().uordblks); };
    auto calls = [&] {
        for (int i = 0; i < HEAP_CALLS; i++) {
            env->PushLocalFrame(16);
            fn();
            env->PopLocalFrame(nullptr);
            exit_on_exception("a call of the heap check");
        }
    };
    calls();
    long before = in_use();
    calls();
    return {before, in_use()};
}

// The three methods through the stand-ins: a scratch store and a fabric of 16 links.
bool heap_flat(FILE *out)
{
    // On a memory file system where there is one: the store flushes every file it writes.
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/divizira-count.XXXXXX";
    std::vector<char> dir_text(pattern.begin(), pattern.end());
    dir_text.push_back('\0');
    char *dir = dir_text.data();
    if (mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "divizira_call_counts: no scratch folder\n");
        std::exit(2);
    }
    scratch = dir;
    std::atexit([] {
        std::string cleanup = "rm -rf '" + scratch + "'";
        if (std::system(cleanup.c_str()) != 0) {
            std::fprintf(stderr, "divizira_call_counts: %s left behind\n", scratch.c_str());
        }
    });
    std::string store = std::string(dir) + "/store", fabric = std::string(dir) + "/fabric.conf";
    mkdir(store.c_str(), 0700);
    setenv("TRSMCONF_DIR", store.c_str(), 1);
    setenv("ZEZODED_FABRIC", fabric.c_str(), 1);
    FILE *f = std::fopen(fabric.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "divizira_call_counts: cannot write %s\n", fabric.c_str());
        std::exit(2);
    }
    std::fprintf(f, "tci key=100 port=0 controller=0\nroute controller=0 host=h0 state=1\nvia tci=100\n");
    for (int i = 0; i < 16; i++) {
        std::fprintf(f, "link tci=100 link=%d remote_cnode=%d remote_tnode=0 remote_port=0 remote_link=0 status=1\n",
                     i, i);
    }
    for (int i = 0; i < 4; i++) {
        std::fprintf(f, "hop link=%d\n", i);
    }
    std::fclose(f);

    // The methods ignore their class argument; DIVizira itself is not loaded here, since
    // its static initializer would look for the library on java.library.path.
    jclass cls = nullptr;
    jobject cfg = fixture(4, 4, 2, 4);
    int saved = dup(STDERR_FILENO);
    report_fd = saved;
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);  // the library's log
    Heap write = heap_over([&] {
        Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_initialRsmController(env, cls, 0, cfg);
        if (!env->ExceptionCheck()) {
            Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_deleteRsmController(env, cls, 0);
        }
    });
    Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_initialRsmController(env, cls, 0, cfg);
    exit_on_exception("initialRsmController");
    Heap read = heap_over([&] { Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getConfigData(env, cls, 0); });
    Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_deleteRsmController(env, cls, 0);
    exit_on_exception("deleteRsmController");
    Heap links = heap_over([&] { Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_getLinks__(env, cls); });
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(null);

    std::fprintf(out, "\nnative heap in use over %d calls, after %d to warm up (bytes; flat within %ld):\n", HEAP_CALLS,
                 HEAP_CALLS, HEAP_SLACK);
    bool ok = true;
    const std::pair<const char *, Heap> rows[] = {{"initialRsmController + deleteRsmController (4 members)", write},
                                                 {"getConfigData (4 members)", read},
                                                 {"getLinks() (16 links)", links}};
    for (const auto &r : rows) {
        long growth = r.second.after - r.second.before;
        bool flat = growth <= HEAP_SLACK;
        ok = ok && flat;
        std::fprintf(out, "%s %-56s %10ld -> %10ld (%+ld)\n", flat ? "ok  " : "GREW", r.first, r.second.before,
                     r.second.after, growth);
    }
    return ok;
}

bool within(FILE *out, const char *what, const Pair &one, long allowance)
{
    long extra = one.library.total() - one.floor.total();
    bool ok = extra <= allowance && one.library.lines == one.floor.lines;
    std::fprintf(out, "%s %s: %ld JNI calls against the floor's %ld (allowance %ld), %ld log lines against %ld\n",
                 ok ? "ok  " : "FAIL", what, one.library.total(), one.floor.total(), allowance, one.library.lines,
                 one.floor.lines);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    // The report goes to the original standard output; fd 1 itself (the TCI trace that the
    // reader prints) goes to /dev/null.
    FILE *out = fdopen(dup(STDOUT_FILENO), "w");
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);

    const char *cp = std::getenv("DIVIZIRA_COUNT_CLASSPATH");
    std::string classpath = std::string("-Djava.class.path=") + (cp != nullptr ? cp : DIVIZIRA_COUNT_CLASSPATH);
    std::vector<char> cp_option(classpath.begin(), classpath.end());
    cp_option.push_back('\0');
    char xcheck[] = "-Xcheck:jni";
    char xrs[] = "-Xrs";
    // As every JVM the project starts: JDK 22 and later warn about native access without it.
    char native_access[] = "--enable-native-access=ALL-UNNAMED";
    JavaVMOption options[] = {
        {cp_option.data(), nullptr}, {xcheck, nullptr}, {xrs, nullptr}, {native_access, nullptr}};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    JavaVM *vm = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void **>(&env), &args) != JNI_OK) {
        std::fprintf(stderr, "divizira_call_counts: cannot create a JVM\n");
        return 2;
    }
    floor_init();

    // Base tree: one element of every kind; each other tree has one more of one kind.
    jobject base = fixture(1, 1, 1, 1);
    struct Kind {
        const char *name;
        jobject more;
    };
    const Kind kinds[] = {{"member", fixture(2, 1, 1, 1)},
                          {"TCI", fixture(1, 2, 1, 1)},
                          {"stripe group", fixture(1, 1, 2, 1)},
                          {"route", fixture(1, 1, 1, 2)}};
    Pair write_base = writing(base), read_base = reading(base);
    std::vector<Row> write_rows, read_rows;
    for (const Kind &k : kinds) {
        Pair w = writing(k.more), r = reading(k.more);
        write_rows.push_back({k.name, {w.library - write_base.library, w.floor - write_base.floor}});
        read_rows.push_back({k.name, {r.library - read_base.library, r.floor - read_base.floor}});
    }
    Pair l1 = links(1), l2 = links(2);
    std::vector<Row> link_rows = {{"link", {l2.library - l1.library, l2.floor - l1.floor}}};

    std::fprintf(out, "JNI calls by function, log lines and allocations for one element; \"*\" marks a "
                      "difference; a TCI includes its three links (two present)\n");
    print(out, "initialRsmController (the reader)", write_rows);
    print(out, "getConfigData (the builder)", read_rows);
    print(out, "getLinks()", link_rows);
    int status = 0;
    bool flat = heap_flat(out);
    if (check) {
        std::fprintf(out, "\n");
        bool ok = within(out, "writing, a member", write_rows[0].one, ALLOWANCE_MEMBER);
        ok = within(out, "writing, a TCI", write_rows[1].one, ALLOWANCE_TCI) && ok;
        ok = within(out, "getLinks(), a link", link_rows[0].one, ALLOWANCE_LINK) && ok;
        status = ok && flat ? 0 : 1;
    }
    std::fflush(out);
    return status;
}
