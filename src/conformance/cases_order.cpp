// Two plain calls in a row of each list call of libzezoded.so answer the same identities in
// the same order (lists.h); their status may differ, and duplicates are a note.
#include <set>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "lists.h"
#include "runner.h"

namespace {

// One call's answer, copied; empty on 0 or less. What is wrong with the array is the array
// cases' to say.
template <typename T, typename Call>
std::vector<T> answer(const std::string &name, Call call)
{
    std::vector<T> out;
    checked_list<T>(name, call, &out);
    return out;
}

// What the twice() calls of one case gather: order differences, duplicates, and one "name: count"
// entry for each pair of calls. Faults are collected rather than returned at once, so one report
// can cover several calls.
struct Lists {
    std::vector<std::string> fault, notes, seen;
};

// Makes the call two times through answer() and compares the copies, so neither comparison touches
// the library's arrays. A caller that needs the records as well, as stable_order() does for the
// TCIs, passes first_answer and gets the first copy.
template <typename T, typename Call>
void twice(Lists &l, const std::string &name, Call call, std::vector<T> *first_answer = nullptr)
{
    step(name + ", twice");
    // The declarators are initialized from left to right, so the call behind first has ended
    // before the one behind second starts.
    std::vector<T> first = answer<T>(name, call), second = answer<T>(name, call);
    std::string diff = order_difference(name, first, second);
    if (!diff.empty()) {
        l.fault.push_back(diff);
    }
    std::string dup = duplicates(name, first);
    if (!dup.empty()) {
        l.notes.push_back(dup + " (duplicates are allowed)");
    }
    l.seen.push_back(name + ": " + std::to_string(first.size()));
    if (first_answer != nullptr) {
        *first_answer = first;
    }
}

Outcome stable_order(const Context &ctx)
{
    const Platform &p = ctx.platform;
    Lists l;
    // Stays empty when fetch_rsm_tci_portids is not exported or hands out nothing; the loop over
    // the TCIs then does nothing.
    std::vector<tci_portid_t> tcis;
    if (p.fetch_rsm_tci_portids != nullptr) {
        twice<tci_portid_t>(l, "fetch_rsm_tci_portids", [&](tci_portid_t **a) { return p.fetch_rsm_tci_portids(a); },
                            &tcis);
    }
    // A set, so that each controller is asked for its route links once: TCIs on controllers 0, 0
    // and 1 give two pairs of get_route_links calls, not three.
    std::set<int> controllers;
    for (const tci_portid_t &t : tcis) {
        controllers.insert(t.controller_id);
        if (p.get_tci_links != nullptr) {
            twice<link_kstat_t>(l, "get_tci_links(" + std::to_string(t.tci_key) + ", " +
                                       std::to_string(t.controller_id) + ")",
                                [&](link_kstat_t **a) { return p.get_tci_links(t.tci_key, t.controller_id, a); });
        }
    }
    if (p.get_all_route_links != nullptr) {
        twice<link_kstat_t>(l, "get_all_route_links", [&](link_kstat_t **a) { return p.get_all_route_links(a); });
    }
    // Without a TCI to name a controller, get_route_links is still tried, with id 0.
    if (controllers.empty()) {
        controllers.insert(0);
    }
    const std::string &host = ctx.settings.host;
    for (int controller : controllers) {
        if (p.get_route_links != nullptr) {
            twice<link_kstat_t>(l, "get_route_links(" + std::to_string(controller) + ", \"" + host + "\")",
                                [&](link_kstat_t **a) { return p.get_route_links(controller, host.c_str(), a); });
        }
    }
    if (l.seen.empty()) {
        return unresolved("none of the list calls is exported");
    }
    // Built before the verdict because a failure and a pass both carry the notes.
    std::string notes = l.notes.empty() ? "" : "; note: " + join(l.notes, 8);
    if (!l.fault.empty()) {
        return fail(join(l.fault, 4) + ORDER_RULE + notes, SECTION_ORDER);
    }
    return pass("two calls in a row answered the same identities in the same order (records each: " +
                join(l.seen, 8) + ")" + notes);
}

} // namespace

void add_order_cases(std::vector<Case> &cases)
{
    cases.push_back({"zezoded.lists.stable-order",
                     "two calls in a row of fetch_rsm_tci_portids, get_tci_links, get_all_route_links and "
                     "get_route_links answer the same TCIs and links in the same order (their status may differ; "
                     "duplicates are a note)",
                     Needs::ZEZODED, stable_order});
}
