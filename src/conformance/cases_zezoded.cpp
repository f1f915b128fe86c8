// Cases of the statistics library: its symbols, the arrays its four list calls hand over,
// and the route record get_route fills.
#include <set>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "runner.h"

namespace {

// What would give the list calls records to check.
constexpr const char *NO_FABRIC =
    "a fabric with TCIs exercises it: for the stand-in, a fabric file that parses, named by ZEZODED_FABRIC";

// The controllers the route calls are asked about: those of the TCIs, else 0.
std::vector<int> controllers_of(const Platform &p)
{
    // A set, so a controller with several TCIs is asked once, and in ascending order: TCIs on
    // controllers 1, 0 and 1 give {0, 1}.
    std::set<int> ids;
    for (const tci_portid_t &t : tcis_of(p)) {
        ids.insert(t.controller_id);
    }
    // The result is never empty. Without this entry the route cases would loop zero times on a
    // machine with no TCIs and make no call at all.
    if (ids.empty()) {
        ids.insert(0);
    }
    return {ids.begin(), ids.end()};
}

// Why the route calls found nothing: no fabric at all, no route toward the host, or a route
// that get_route gives but get_route_links gives no links of.
std::string no_route(const Platform &p, const std::string &host)
{
    // The reasons are tried from the broadest to the narrowest: with no TCIs there is no point in
    // asking about single controllers.
    if (tcis_of(p).empty()) {
        return std::string("no TCIs: ") + NO_FABRIC;
    }
    for (int controller : controllers_of(p)) {
        int rc = 0;
        route_kstat_t route;
        // The order of the tests matters: rc and route are looked at only once checked_route has
        // returned an empty fault. A fault or a nonzero rc is not reported from here, it only
        // moves the search on to the next controller.
        if (p.get_route != nullptr && checked_route(p, controller, host, rc, route).empty() && rc == 0 &&
            route.route_state != ROUTE_STATE_NONE) {
            return "get_route(" + std::to_string(controller) + ", \"" + host +
                   "\") gives a route, yet no links came: a route with links exercises it";
        }
    }
    return "the fabric has no route toward \"" + host + "\": --host NAME with a route exercises it";
}

// One list call under the accounting, its array checked.
template <typename T, typename Call>
std::string handed_out(const std::string &name, Call call, int &count)
{
    step(name);
    // The returned string is the fault, empty when there is none; the number answered comes back
    // through count, which callers set to 0 beforehand.
    return checked_list<T>(name, call, nullptr, &count);
}

// The call is made twice, through tcis_of and then through handed_out, and a fault in either fails
// the case. The count of the second call alone decides between untested and pass.
Outcome fetch_tcis(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (p.fetch_rsm_tci_portids == nullptr) {
        return unresolved("fetch_rsm_tci_portids is not exported");
    }
    // The first call, also the warm-up of any cache the library keeps: a fault may show in it alone.
    std::string first;
    tcis_of(p, &first);
    if (!first.empty()) {
        return fail(first, "fetch_rsm_tci_portids");
    }
    int count = 0;
    std::string fault = handed_out<tci_portid_t>(
        "fetch_rsm_tci_portids", [&](tci_portid_t **a) { return p.fetch_rsm_tci_portids(a); }, count);
    if (!fault.empty()) {
        return fail(fault, "fetch_rsm_tci_portids");
    }
    // Zero and negative answers end here alike: with no fault found, an answer of -1 leaves the
    // case untested, not failed.
    if (count <= 0) {
        return untested("answered " + std::to_string(count) + ": no records to check; " + NO_FABRIC);
    }
    return pass("answered " + std::to_string(count) + " TCI identity records");
}

// Asks for the links of each TCI in turn. The first fault ends the case; otherwise the sum over
// all TCIs decides, so one TCI with links is enough to pass.
Outcome tci_links(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (p.get_tci_links == nullptr) {
        return unresolved("get_tci_links is not exported");
    }
    std::vector<tci_portid_t> tcis = tcis_of(p);
    std::string note;
    // With no TCIs one made-up identity is asked about, so that the call is still made. A
    // non-empty note also selects the advice given when no links come.
    if (tcis.empty()) {
        tcis.push_back(tci_portid_t{0, 0, 0});
        note = " (no TCIs: asked with key 0 of controller 0)";
    }
    int total = 0;
    std::set<int> answers;
    for (const tci_portid_t &t : tcis) {
        std::string name = "get_tci_links(" + std::to_string(t.tci_key) + ", " + std::to_string(t.controller_id) + ")";
        int count = 0;
        std::string fault = handed_out<link_kstat_t>(
            name, [&](link_kstat_t **a) { return p.get_tci_links(t.tci_key, t.controller_id, a); }, count);
        if (!fault.empty()) {
            return fail(fault, "get_tci_links");
        }
        // Negative answers must not cancel records found elsewhere: answers of 3, -1 and 0 give a
        // total of 3, not 2. A total of 0 thus means that no call answered a positive number.
        total += count > 0 ? count : 0;
        // Distinct answers only, so that many TCIs all answering 0 put a single "0" in the
        // message.
        answers.insert(count);
    }
    if (total == 0) {
        std::vector<std::string> answered;
        for (int a : answers) {
            answered.push_back(std::to_string(a));
        }
        return untested(std::to_string(tcis.size()) + " TCIs asked, answered " + join(answered, 8) +
                        ": no link records to check" + note + "; " +
                        (note.empty() ? "TCIs with links exercise it" : NO_FABRIC));
    }
    return pass(std::to_string(tcis.size()) + " TCIs asked, " + std::to_string(total) + " link records" + note);
}

// This call takes neither a controller nor a host, so a single call is the whole case.
Outcome all_route_links(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (p.get_all_route_links == nullptr) {
        return unresolved("get_all_route_links is not exported");
    }
    int count = 0;
    std::string fault = handed_out<link_kstat_t>(
        "get_all_route_links", [&](link_kstat_t **a) { return p.get_all_route_links(a); }, count);
    if (!fault.empty()) {
        return fail(fault, "get_all_route_links");
    }
    if (count <= 0) {
        return untested("answered " + std::to_string(count) + ": no link records to check; " + NO_FABRIC);
    }
    return pass("answered " + std::to_string(count) + " link records");
}

// A route record with guard bytes before and behind it, to see a write outside its 260 bytes.
Outcome route_bounds(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (p.get_route == nullptr) {
        return unresolved("get_route is not exported");
    }
    const std::string &host = ctx.settings.host;
    std::vector<std::string> seen;
    int routes = 0;
    for (int controller : controllers_of(p)) {
        std::string name = "get_route(" + std::to_string(controller) + ", \"" + host + "\")";
        step(name);
        int rc = 0;
        route_kstat_t r;
        if (std::string fault = checked_route(p, controller, host, rc, r); !fault.empty()) {
            return fail(fault, "get_route");
        }
        // A nonzero answer is noted and not failed, and the loop goes on, so a controller that
        // refuses does not hide a route at another.
        if (rc != 0) {
            seen.push_back(name + ": " + std::to_string(rc) + " (a failure)");
            continue;
        }
        // An answer of 0 may still mean no route; ntcis goes into the message only for a record
        // past this test.
        if (r.route_state == ROUTE_STATE_NONE) {
            seen.push_back(name + ": no route");
            continue;
        }
        seen.push_back(name + ": a route over " + std::to_string(r.ntcis) + " TCIs");
        routes++;
    }
    // One route on one controller is enough to pass; the message then still lists the controllers
    // that failed or had none.
    if (routes == 0) {
        return untested(join(seen, 16) + "; " + no_route(p, host));
    }
    return pass(join(seen, 16));
}

// Works as route_bounds does, controller by controller toward the same host, but judges the link
// arrays and stops at the first fault.
Outcome route_links(const Context &ctx)
{
    const Platform &p = ctx.platform;
    if (p.get_route_links == nullptr) {
        return unresolved("get_route_links is not exported");
    }
    const std::string &host = ctx.settings.host;
    std::vector<std::string> seen;
    int total = 0;
    for (int controller : controllers_of(p)) {
        std::string name = "get_route_links(" + std::to_string(controller) + ", \"" + host + "\")";
        int count = 0;
        std::string fault = handed_out<link_kstat_t>(
            name, [&](link_kstat_t **a) { return p.get_route_links(controller, host.c_str(), a); }, count);
        if (!fault.empty()) {
            return fail(fault, "get_route_links");
        }
        // The message keeps the raw answer while the total adds positive ones only: answers of 2
        // and -1 are both listed, the total is 2 and the case passes.
        seen.push_back(name + ": " + std::to_string(count));
        total += count > 0 ? count : 0;
    }
    if (total == 0) {
        return untested(join(seen, 16) + "; " + no_route(p, host));
    }
    return pass(join(seen, 16));
}

} // namespace

// The cases are appended to whatever the vector already holds. Each run function tests its own
// function pointer, so one that is not exported leaves its own case unresolved while the others
// can still run.
void add_zezoded_cases(std::vector<Case> &cases)
{
    // Wrapped in a lambda because symbols_outcome takes the library's entry of the platform, while
    // a case is run with the whole Context.
    cases.push_back({"zezoded.symbols.exported",
                     "libzezoded.so loads with immediate binding and exports every function of zezoded.h",
                     Needs::ZEZODED, [](const Context &ctx) { return symbols_outcome(ctx.platform.zezoded); }});
    cases.push_back({"zezoded.fetch_rsm_tci_portids.array",
                     "fetch_rsm_tci_portids answers n with n records from the standard heap (free, realloc); "
                     "never a positive n without an array",
                     Needs::ZEZODED, fetch_tcis});
    cases.push_back({"zezoded.get_tci_links.array",
                     "get_tci_links answers, for every TCI, n with n link records from the standard heap",
                     Needs::ZEZODED, tci_links});
    cases.push_back({"zezoded.get_all_route_links.array",
                     "get_all_route_links answers n with n link records from the standard heap",
                     Needs::ZEZODED, all_route_links});
    cases.push_back({"zezoded.get_route.bounds",
                     "get_route fills only its record; on 0 with a route, ntcis and each nlinks are 0 to 4",
                     Needs::ZEZODED, route_bounds});
    cases.push_back({"zezoded.get_route_links.array",
                     "get_route_links answers n with n link records from the standard heap",
                     Needs::ZEZODED, route_links});
}
