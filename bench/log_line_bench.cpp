// The cost of one log line, beside its parts and beside the floor the design sets: time(),
// localtime_r() and one write(2) of the same bytes. Run with standard error on /dev/null
// (scripts/bench.sh does); compare the figures as ratios within one run. Also the cost of
// the platform-call boundary against a plain call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "divizira_platform_calls.h"
#include "divizira_status_queries.h"
#include "msg_utils.h"

namespace {

// 54 characters: with the time text and ": " an 80-byte line.
constexpr char MESSAGE[] = "divizira: get_uint64_t value = 1234567890123456789000\n";
constexpr size_t LINE_BYTES = 24 + 2 + sizeof MESSAGE - 1;

void floor_line(size_t bytes)
{
    static const char filler[512] = {};
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    benchmark::DoNotOptimize(local);
    benchmark::DoNotOptimize(write(STDERR_FILENO, filler, bytes));
}

void BM_time_localtime_r(benchmark::State &state)
{
    for (auto _ : state) {
        time_t now = time(nullptr);
        struct tm local;
        benchmark::DoNotOptimize(localtime_r(&now, &local));
    }
}

void BM_time_ctime_r(benchmark::State &state)
{
    for (auto _ : state) {
        time_t now = time(nullptr);
        char text[32];
        benchmark::DoNotOptimize(ctime_r(&now, text));
    }
}

void BM_snprintf_line(benchmark::State &state)
{
    const char *stamp = "Wed Dec 23 09:05:07 2026";
    char line[512];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(line, sizeof line, "%s: %s", stamp, MESSAGE));
    }
}

void BM_write_80_bytes(benchmark::State &state)
{
    static const char filler[512] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(STDERR_FILENO, filler, LINE_BYTES));
    }
}

void BM_floor_line(benchmark::State &state)
{
    for (auto _ : state) {
        floor_line(LINE_BYTES);
    }
}

void BM_log_message(benchmark::State &state)
{
    for (auto _ : state) {
        log_message(MESSAGE);
    }
}

// One of debug_link's field lines composed, as the library does it before logging it.
void BM_compose_int(benchmark::State &state)
{
    char text[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(compose_int(text, sizeof text, "\tlocal link     = %d\n", 1234));
    }
}

// debug_link's ten lines of a typical record, and their floor: the same ten byte counts.
void BM_debug_link(benchmark::State &state)
{
    link_kstat_t link{};
    link.controller_id = 0;
    link.local_tci_port = 3;
    link.local_link = 1234;
    link.remote_cnodeid = 17;
    link.remote_tnodeid = 9;
    link.remote_tci_port = 2;
    link.remote_link = 3;
    link.status = 1;
    for (auto _ : state) {
        debug_link(&link);
    }
}

void BM_debug_link_floor(benchmark::State &state)
{
    // "DEBUG: link\n", the eight field lines of the record above, "DEBUG: link ... done\n".
    static const size_t messages[] = {12, 15, 20, 23, 21, 20, 20, 20, 20, 21};
    for (auto _ : state) {
        for (size_t m : messages) {
            floor_line(26 + m);
        }
    }
}

} // namespace

// The platform-call boundary alone: a call of a function that does nothing, plain and
// behind the boundary (the mask read twice, the exception frame).
__attribute__((noinline)) int platform_noop(int *out)
{
    benchmark::DoNotOptimize(out);
    return 0;
}

void BM_platform_call_plain(benchmark::State &state)
{
    int out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform_noop(&out));
    }
}

void BM_platform_call_guarded(benchmark::State &state)
{
    int out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            guarded_call("platform_noop", 0, [&] { return platform_noop(&out); }, [] {}));
    }
}

BENCHMARK(BM_platform_call_plain);
BENCHMARK(BM_platform_call_guarded);
BENCHMARK(BM_time_localtime_r);
BENCHMARK(BM_time_ctime_r);
BENCHMARK(BM_snprintf_line);
BENCHMARK(BM_write_80_bytes);
BENCHMARK(BM_floor_line);
BENCHMARK(BM_log_message);
BENCHMARK(BM_compose_int);
BENCHMARK(BM_debug_link);
BENCHMARK(BM_debug_link_floor);

BENCHMARK_MAIN();
