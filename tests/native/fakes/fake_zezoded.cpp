/*
 * Plays the statistics library from a script and follows the arrays it gives out until they are
 * released. The array-returning operations go through hand_out(), which allocates a block and
 * enters it in the handed list. The wrapped free and realloc look addresses up in that list: a hit
 * is counted here and the block kept, a miss is left to the real heap. A test resets first,
 * scripts the answers, runs the code under test and then checks the list with
 * EveryArrayReleasedOnce().
 */
#include "fakes/fake_zezoded.h"
#include "fakes/fake_faults.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

// Made on first use and never destroyed: free may be called during static
// initialisation and during exit.
FakeStats &the_state()
{
    static FakeStats *s = new FakeStats;
    return *s;
}

std::vector<Handed> &the_handed()
{
    static std::vector<Handed> *h = new std::vector<Handed>;
    return *h;
}

int double_releases = 0;
int realloc_calls = 0;
int last_count = 0;

// The result points into the handed vector, so it holds only until the next array is entered
// there.
Handed *find(void *p)
{
    for (Handed &h : the_handed()) {
        if (h.address == p) {
            return &h;
        }
    }
    return nullptr;
}

template <typename T>
int hand_out(const Answer<T> &answer, T **out, const std::string &what)
{
    // The scripted count decides, not the records: two records with a count of 0 or -1 hand out
    // nothing and leave *out alone.
    int count = answer.reported();
    if (count < 1) {
        return count;
    }
    if (answer.no_array) {
        *out = nullptr;
        return count;
    }
    // With a positive count but no records the block still has room for one, which calloc leaves
    // zeroed.
    size_t n = answer.records.empty() ? 1 : answer.records.size();
    void *array = std::calloc(n, sizeof(T));
    if (!answer.records.empty()) {
        std::memcpy(array, answer.records.data(), answer.records.size() * sizeof(T));
    }
    the_handed().push_back({array, n * sizeof(T), what, 0});
    *out = static_cast<T *>(array);
    if (answer.past_block) {
        // Counts from what the allocator really reserved, not from n: with 24 usable bytes and
        // 12-byte records the count is 24 / 12 + 1 = 3, and the third record lies past the block.
        count = static_cast<int>(malloc_usable_size(array) / sizeof(T)) + 1;
    }
    last_count = count;
    return count;
}

} // namespace

FakeStats &fake_stats()
{
    return the_state();
}

void fake_stats_reset()
{
    std::vector<Handed> old;
    old.swap(the_handed());
    for (const Handed &h : old) {
        if (h.releases > 0) {
            std::free(h.address);  // no longer known here, so this reaches the heap
        }
    }
    the_state() = FakeStats{};
    double_releases = 0;
    realloc_calls = 0;
}

int fake_stats_last_count()
{
    return last_count;
}

const std::vector<Handed> &fake_stats_handed()
{
    return the_handed();
}

int fake_stats_double_releases()
{
    return double_releases;
}

::testing::AssertionResult EveryArrayReleasedOnce()
{
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    // Needed beside the per-array counts: a realloc of a released array raises double_releases but
    // leaves that array's own count at 1.
    bool ok = double_releases == 0;
    std::string problems;
    for (const Handed &h : the_handed()) {
        if (h.releases != 1) {
            ok = false;
            problems += " " + h.what + " released " + std::to_string(h.releases) + " times;";
        }
    }
    if (ok) {
        return result;
    }
    return ::testing::AssertionFailure() << "arrays of the fake:" << problems << " double releases "
                                         << double_releases;
}

bool fake_stats_free(void *p)
{
    Handed *h = find(p);
    if (h == nullptr) {
        return false;
    }
    if (h->releases > 0) {
        double_releases++;
    }
    // The block is counted but not freed, and true keeps the caller from passing it to the real
    // free, so a repeated release finds the address still listed.
    h->releases++;
    return true;
}

bool fake_stats_realloc(void *p, size_t bytes, void **result)
{
    Handed *h = find(p);
    if (h == nullptr) {
        return false;
    }
    the_state().realloc_sizes.push_back(bytes);
    // Calls are numbered from 0, including those on released arrays. With fail_realloc_from at 1,
    // call 0 may succeed and call 1 and later ones get null; the old block then stays unreleased,
    // as with the C library's realloc.
    int call = realloc_calls++;
    if (h->releases > 0) {
        double_releases++;  // growing a released array: a use after release
        *result = nullptr;
        return true;
    }
    if (the_state().fail_realloc_from && call >= *the_state().fail_realloc_from) {
        *result = nullptr;
        return true;
    }
    // At least one byte, so that a size of 0 still gives a block of its own to track.
    void *grown = std::malloc(bytes == 0 ? 1 : bytes);
    std::memcpy(grown, p, h->bytes < bytes ? h->bytes : bytes);
    // A successful move counts as the old array's release; the caller now owes the release of the
    // new one.
    h->releases++;
    std::string what = "realloc of " + h->what;  // h is invalid once handed grows
    the_handed().push_back({grown, bytes, what, 0});
    *result = grown;
    return true;
}

link_kstat_t make_link(int controller, int tci_port, int local_link, int cnode, int tnode, int remote_port,
                       int remote_link, int status, unsigned char further)
{
    link_kstat_t l{};
    l.controller_id = controller;
    l.local_tci_port = tci_port;
    l.local_link = local_link;
    l.remote_cnodeid = cnode;
    l.remote_tnodeid = tnode;
    l.remote_tci_port = remote_port;
    l.remote_link = remote_link;
    l.status = status;
    std::memset(l.further, further, sizeof l.further);
    return l;
}

tci_portid_t make_tci(int tci_key, int portid, int controller)
{
    return tci_portid_t{tci_key, portid, controller};
}

// --- the statistics library's operations ---------------------------------------------

int fetch_rsm_tci_portids(tci_portid_t **tcis)
{
    fake_fault_play("fetch_rsm_tci_portids");
    the_state().calls.push_back("tcis");
    return hand_out(the_state().tcis, tcis, "tcis");
}

int get_tci_links(int tci_key, int controller_id, link_kstat_t **links)
{
    fake_fault_play("get_tci_links");
    std::string what = "tci_links " + std::to_string(tci_key) + " " + std::to_string(controller_id);
    the_state().calls.push_back(what);
    auto answer = the_state().tci_links.find({tci_key, controller_id});
    if (answer == the_state().tci_links.end()) {
        // A pair that was not scripted has no links, and *links is not touched.
        return 0;
    }
    return hand_out(answer->second, links, what);
}

int get_all_route_links(link_kstat_t **links)
{
    fake_fault_play("get_all_route_links");
    the_state().calls.push_back("all_links");
    return hand_out(the_state().all_links, links, "all_links");
}

int get_route(int controller_id, const char *hostname, route_kstat_t *route)
{
    fake_fault_play("get_route");
    the_state().calls.push_back("route " + std::to_string(controller_id) + " " + hostname);
    the_state().hosts.push_back(hostname);
    if (the_state().route_result == 0) {
        *route = the_state().route;
    }
    // Happens whatever route_result is. With a spill of 8, the 8 bytes before the record and the 8
    // after it become 0xff, so the caller's record needs at least that much room of its own on
    // both sides.
    if (the_state().route_spill > 0) {  // a library of another layout: bytes on both sides
        auto *bytes = reinterpret_cast<unsigned char *>(route);
        memset(bytes - the_state().route_spill, 0xff, the_state().route_spill);
        memset(bytes + sizeof *route, 0xff, the_state().route_spill);
    }
    return the_state().route_result;
}

int get_route_links(int controller_id, const char *hostname, link_kstat_t **links)
{
    fake_fault_play("get_route_links");
    the_state().calls.push_back("route_links " + std::to_string(controller_id) + " " + hostname);
    the_state().hosts.push_back(hostname);
    return hand_out(the_state().route_links, links, "route_links");
}
