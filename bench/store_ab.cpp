// Builds of the configuration store, timed: the write (trsm_initial_config) and the read
// (trsm_get_config and trsm_free_config) of one configuration of 10,000 members, with
// trsm_remove_config untimed after each. With two libraries, each in its own store folder,
// one sample of each a round in an order that alternates, and the medians and the median
// of the per-round ratios B / A are printed. Where the two libraries sit in the process
// shifts their times by up to 6 % even for two copies of one file, so scripts/bench-store.sh
// compares them across processes instead: with one library this prints the medians of
// write and read in microseconds.
//
// usage: store_ab FOLDER ROUNDS LIB_A.so [LIB_B.so]
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config_records.h"

namespace {

constexpr int MEMBERS = 10000;

using InitialFn = int32_t (*)(controller_config_t *);
using GetFn = int32_t (*)(int32_t, controller_config_t **);
using FreeFn = int32_t (*)(controller_config_t *);
using RemoveFn = int32_t (*)(int32_t);

struct Store {
    std::string folder;
    InitialFn initial;
    GetFn get;
    FreeFn release;
    RemoveFn remove;
    std::vector<double> write_us, read_us;
};

bool load(const char *library, const std::string &folder, Store &s)
{
    // RTLD_LOCAL and distinct paths: the two builds stay apart though their symbols match.
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "store_ab: %s\n", dlerror());
        return false;
    }
    s.folder = folder;
    s.initial = reinterpret_cast<InitialFn>(dlsym(handle, "trsm_initial_config"));
    s.get = reinterpret_cast<GetFn>(dlsym(handle, "trsm_get_config"));
    s.release = reinterpret_cast<FreeFn>(dlsym(handle, "trsm_free_config"));
    s.remove = reinterpret_cast<RemoveFn>(dlsym(handle, "trsm_remove_config"));
    return s.initial && s.get && s.release && s.remove && mkdir(folder.c_str(), 0755) == 0;
}

template <typename T>
T *zeroed(size_t n = 1)
{
    return static_cast<T *>(std::calloc(n, sizeof(T)));
}

controller_config_t *make_tree()
{
    auto *c = zeroed<controller_config_t>();
    std::snprintf(c->hostname, sizeof c->hostname, "controller");
    c->routing = zeroed<routing_config_t>();
    c->routing->tcis = zeroed<tci_config_t *>(0);
    c->routing->stripe_groups = zeroed<stripe_group_config_t *>(0);
    c->routing->policy = zeroed<routing_policy_config_t *>(0);
    c->nmembers = MEMBERS;
    c->members = zeroed<member_config_t *>(MEMBERS);
    for (int i = 0; i < MEMBERS; i++) {
        member_config_t *m = c->members[i] = zeroed<member_config_t>();
        m->cnodeid = static_cast<uint8_t>(i);
        m->fmnodeid = 1000000 + static_cast<uint64_t>(i);
        std::snprintf(m->hostname, sizeof m->hostname, "node%05d.cluster", i);
        m->exported_ncslices[0] = static_cast<uint8_t>(i);
        m->comm_offset = static_cast<uint64_t>(i) << 20;
    }
    return c;
}

double now_us()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

bool sample(Store &s, controller_config_t *tree)
{
    setenv("TRSMCONF_DIR", s.folder.c_str(), 1);
    double start = now_us();
    bool ok = s.initial(tree) == 0;
    double written = now_us();
    controller_config_t *root = nullptr;
    ok = ok && s.get(0, &root) == 0;
    ok = ok && s.release(root) == 0;
    double read = now_us();
    ok = ok && s.remove(0) == 0;
    s.write_us.push_back(written - start);
    s.read_us.push_back(read - written);
    return ok;
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void report(const char *what, const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> ratio(a.size());
    for (size_t i = 0; i < a.size(); i++) {
        ratio[i] = b[i] / a[i];
    }
    std::printf("%-6s A %8.0f us  B %8.0f us (medians)  B/A %.3f (quartiles %.3f-%.3f)\n", what,
                quantile(a, 0.5), quantile(b, 0.5), quantile(ratio, 0.5), quantile(ratio, 0.25),
                quantile(ratio, 0.75));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: store_ab FOLDER ROUNDS LIB_A.so [LIB_B.so]\n");
        return 2;
    }
    const std::string folder = argv[1];
    int rounds = std::atoi(argv[2]);
    bool pair = argc == 5;
    Store a, b;
    if (rounds < 1 || !load(argv[3], folder + "/a", a) || (pair && !load(argv[4], folder + "/b", b))) {
        return 1;
    }
    controller_config_t *tree = make_tree();
    for (int round = -5; round < rounds; round++) {  // five rounds to warm up
        bool a_first = round % 2 == 0;
        if (!sample(a_first || !pair ? a : b, tree) || (pair && !sample(a_first ? b : a, tree))) {
            std::fprintf(stderr, "store_ab: a store call failed\n");
            return 1;
        }
        if (round == -1) {
            a.write_us.clear(), a.read_us.clear(), b.write_us.clear(), b.read_us.clear();
        }
    }
    if (pair) {
        std::printf("%d members, %d rounds, A = %s, B = %s\n", MEMBERS, rounds, argv[3], argv[4]);
        report("write", a.write_us, b.write_us);
        report("read", a.read_us, b.read_us);
    } else {
        std::printf("%.0f %.0f\n", quantile(a.write_us, 0.5), quantile(a.read_us, 0.5));  // medians, us
    }
    a.release(tree);
    return 0;
}
