// Scripted fake of the statistics library for the native tests: each test scripts the
// records and counts of every call, and observes the arguments it received and what
// became of every array it handed out.
//
// Release tracking needs the test executable linked with -Wl,--wrap=free and
// -Wl,--wrap=realloc (see tests/native/CMakeLists.txt): the library's free and realloc
// then pass through heap_wrap.cpp, which tells the fake about its own arrays. A released
// array is kept (not given back to the heap) until fake_stats_reset(), so its address is
// never reused within a test and a second release is always seen.
#ifndef DIVIZIRA_FAKE_ZEZODED_H
#define DIVIZIRA_FAKE_ZEZODED_H

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zezoded.h"

// The answer of one call: the records handed out, and the count reported (by default the
// number of records). On a count of 1 or more an array of the records is handed out (at
// least one record long); otherwise nothing is, and the caller's pointer is left as it was.
// no_array plays a faulty library: the count alone, with the caller's pointer set to null.
// past_block another: a count of one record more than the heap block handed out holds, its
// allocator's slack included (fake_stats_last_count() tells the count).
template <typename T>
struct Answer {
    std::vector<T> records;
    std::optional<int> count;
    bool no_array = false;
    bool past_block = false;
    int reported() const { return count ? *count : static_cast<int>(records.size()); }
};

struct FakeStats {
    // --- script ---
    Answer<tci_portid_t> tcis;
    std::map<std::pair<int, int>, Answer<link_kstat_t>> tci_links;  // by (tci_key, controller)
    Answer<link_kstat_t> all_links;
    int route_result = 0;
    route_kstat_t route{};  // copied into the caller's record when route_result is 0
    size_t route_spill = 0;  // bytes get_route writes before and past the record
    Answer<link_kstat_t> route_links;
    // realloc of one of the fake's arrays answers null from this call on (0: the first).
    std::optional<int> fail_realloc_from;

    // --- observations ---
    std::vector<std::string> calls;  // "tcis", "tci_links 7 0", "all_links", "route 0 node1", "route_links 0 node1"
    std::vector<std::string> hosts;  // host names as get_route and get_route_links received them
    std::vector<size_t> realloc_sizes;  // byte sizes asked of realloc for the fake's arrays
};

// Every array the fake handed out (a realloc's result included) and what became of it.
struct Handed {
    void *address;
    size_t bytes;
    std::string what;  // "tcis", "tci_links 7", "realloc of tci_links 7", ...
    int releases;      // by free or by a successful realloc
};

FakeStats &fake_stats();
// Forgets script and observations and gives every released array back to the heap.
void fake_stats_reset();
const std::vector<Handed> &fake_stats_handed();
// The count the last call that handed out an array reported.
int fake_stats_last_count();
// Releases of addresses the fake handed out and had already seen released.
int fake_stats_double_releases();
// Every array handed out was released exactly once, and nothing twice.
::testing::AssertionResult EveryArrayReleasedOnce();

// Called by heap_wrap.cpp: true when p is (or was) one of the fake's arrays and the call
// has been handled; *result gets realloc's answer.
bool fake_stats_free(void *p);
bool fake_stats_realloc(void *p, size_t bytes, void **result);

// Records helpers.
link_kstat_t make_link(int controller, int tci_port, int local_link, int cnode, int tnode, int remote_port,
                       int remote_link, int status, unsigned char further = 0);
tci_portid_t make_tci(int tci_key, int portid, int controller);

#endif
