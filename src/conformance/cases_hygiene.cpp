// Cases of process hygiene that no single call shows: what loading each library did (in the
// case's process, which loads them as every case's does), how a process that loaded them
// ends, and the growth of open descriptors and threads over repeated read calls, whose
// answers are checked on every call as the single-call cases check them, lists also for
// the first call's order (a fault may start at a later call). The points each
// call must keep are checked around every call of every case (hygiene.h); the write calls'
// growth is a write case.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cases.h"
#include "checks.h"
#include "growth.h"
#include "hygiene.h"
#include "lists.h"
#include "runner.h"

namespace {

// The first answer of each list call a probe makes, by the call's name: each later answer
// must hold the same identities in the same order (lists.h).
template <typename T>
using FirstAnswers = std::map<std::string, std::vector<T>>;

// One list call, its array checked as the array cases check it, and its identities
// compared with those of the first call of that name: nothing or the fault.
template <typename T, typename Call>
Finding same_as_first(FirstAnswers<T> &firsts, const std::string &name, const char *section, Call call)
{
    std::vector<T> records;
    std::string fault = checked_list<T>(name, call, &records);
    if (!fault.empty()) {
        return {fault, section};
    }
    auto first = firsts.find(name);
    if (first == firsts.end()) {
        firsts.emplace(name, records);
        return {};
    }
    std::string diff = order_difference(name, first->second, records, "this one");
    return diff.empty() ? Finding() : Finding(diff + ORDER_RULE, SECTION_ORDER);
}

Outcome trsmconf_growth(const Context &ctx)
{
    const Platform &p = ctx.platform;
    std::vector<Probe> probes;
    if (p.trsm_get_num_controllers != nullptr) {
        probes.push_back({"trsm_get_num_controllers", [&p] {
                              p.trsm_get_num_controllers();
                              return std::string();
                          },
                          {}});
    }
    if (reads_configurations(p)) {
        // Every configured id, as the growth of the statistics calls walks every TCI: a
        // fault or a leak of one tree alone is seen too.
        std::vector<int32_t> ids = configured_ids(p);
        if (ids.empty()) {
            ids.push_back(0);
        }
        probes.push_back({"trsm_get_config and trsm_free_config for each of " + std::to_string(ids.size()) + " ids (" +
                              id_list(ids) + ")",
                          [&p, ids] {
                              for (int32_t id : ids) {
                                  Finding f = read_tree(p, id, "the tree of controller " + std::to_string(id)).finding;
                                  if (!f.fault.empty()) {
                                      return f;
                                  }
                              }
                              return Finding();
                          },
                          {}});
    }
    return no_growth(probes);
}

Outcome zezoded_growth(const Context &ctx)
{
    const Platform &p = ctx.platform;
    std::vector<Probe> probes;
    std::vector<tci_portid_t> tcis = tcis_of(p);
    // Shared by a probe's calls, also those from threads of their own (one at a time).
    auto tci_firsts = std::make_shared<FirstAnswers<tci_portid_t>>();
    auto link_firsts = std::make_shared<FirstAnswers<link_kstat_t>>();
    if (p.fetch_rsm_tci_portids != nullptr) {
        probes.push_back({"fetch_rsm_tci_portids",
                          [&p, tci_firsts] {
                              return same_as_first<tci_portid_t>(
                                  *tci_firsts, "fetch_rsm_tci_portids", "fetch_rsm_tci_portids",
                                  [&p](tci_portid_t **a) { return p.fetch_rsm_tci_portids(a); });
                          },
                          {}});
    }
    // Every TCI and every controller of them: a leak may be one key's or one controller's.
    std::set<int> controllers;
    for (const tci_portid_t &t : tcis) {
        controllers.insert(t.controller_id);
    }
    if (controllers.empty()) {
        controllers.insert(0);
        tcis.push_back({0, 0, 0});
    }
    if (p.get_tci_links != nullptr) {
        probes.push_back({"get_tci_links for each of " + std::to_string(tcis.size()) + " TCIs",
                          [&p, tcis, link_firsts] {
                              Finding found;
                              for (size_t i = 0; found.fault.empty() && i < tcis.size(); i++) {
                                  const tci_portid_t t = tcis[i];
                                  found = same_as_first<link_kstat_t>(
                                      *link_firsts,
                                      "get_tci_links(" + std::to_string(t.tci_key) + ", " +
                                          std::to_string(t.controller_id) + ")",
                                      "get_tci_links",
                                      [&p, t](link_kstat_t **a) { return p.get_tci_links(t.tci_key, t.controller_id, a); });
                              }
                              return found;
                          },
                          {}});
    }
    if (p.get_all_route_links != nullptr) {
        probes.push_back({"get_all_route_links",
                          [&p, link_firsts] {
                              return same_as_first<link_kstat_t>(
                                  *link_firsts, "get_all_route_links", "get_all_route_links",
                                  [&p](link_kstat_t **a) { return p.get_all_route_links(a); });
                          },
                          {}});
    }
    const std::string host = ctx.settings.host;
    std::string each = " for each of " + std::to_string(controllers.size()) + " controllers, \"" + host + "\"";
    if (p.get_route != nullptr) {
        probes.push_back({"get_route" + each,
                          [&p, controllers, host] {
                              std::string fault;
                              for (auto c = controllers.begin(); fault.empty() && c != controllers.end(); ++c) {
                                  int rc = 0;
                                  route_kstat_t route;
                                  fault = checked_route(p, *c, host, rc, route);
                              }
                              return fault;
                          },
                          "get_route"});
    }
    if (p.get_route_links != nullptr) {
        probes.push_back({"get_route_links" + each,
                          [&p, controllers, host, link_firsts] {
                              Finding found;
                              for (auto c = controllers.begin(); found.fault.empty() && c != controllers.end(); ++c) {
                                  int controller = *c;
                                  found = same_as_first<link_kstat_t>(
                                      *link_firsts, "get_route_links(" + std::to_string(controller) + ", \"" + host + "\")",
                                      "get_route_links", [&p, controller, &host](link_kstat_t **a) {
                                          return p.get_route_links(controller, host.c_str(), a);
                                      });
                              }
                              return found;
                          },
                          {}});
    }
    return no_growth(probes);
}

// Each read call once, what it handed over released: what a call registers for the exit
// (an atexit handler, a static object) is then there too. What is wrong with the answers is
// the other cases' to say.
void call_each_once(const Platform &p, const std::string &host)
{
    if (reads_configurations(p)) {
        configured_ids(p);  // the count, and each tree read and released
    }
    for (const tci_portid_t &t : tcis_of(p)) {  // fetch_rsm_tci_portids
        if (p.get_tci_links != nullptr) {
            checked_list<link_kstat_t>("get_tci_links",
                                  [&p, t](link_kstat_t **a) { return p.get_tci_links(t.tci_key, t.controller_id, a); });
        }
    }
    if (p.get_all_route_links != nullptr) {
        checked_list<link_kstat_t>("get_all_route_links", [&p](link_kstat_t **a) { return p.get_all_route_links(a); });
    }
    if (p.get_route != nullptr) {
        int rc = 0;
        route_kstat_t route;
        checked_route(p, 0, host, rc, route);
    }
    if (p.get_route_links != nullptr) {
        checked_list<link_kstat_t>("get_route_links",
                              [&p, &host](link_kstat_t **a) { return p.get_route_links(0, host.c_str(), a); });
    }
}

// How long the process of process.exit lives on after its calls, as a JVM's would: what the
// libraries' threads do meanwhile, a while after the load or a call, is judged at its end.
constexpr double LIFETIME_SECONDS = 2.0;

// The case's process, which loaded the libraries, makes each read call once, lives on for a
// while and ends with exit() and a status of the kit's (the runner judges that it ends so):
// what their threads do meanwhile must leave the process as it was, and what they left to
// run at exit (atexit handlers, destructors) must not change how it ends, as it would a
// JVM's at System.exit.
Outcome ends_as_asked(const Context &ctx)
{
    step("each read call once");
    call_each_once(ctx.platform, ctx.settings.host);
    step("2 s after the calls");
    sleep_until(monotonic_seconds() + LIFETIME_SECONDS);
    exit_at_end();
    return pass("2 s after the calls the process was as it was, and exit() ended it with the status it was given");
}

} // namespace

void add_hygiene_cases(std::vector<Case> &cases)
{
    cases.push_back({hygiene::LOAD_CASES[hygiene::TRSMCONF],
                     "loading libtrsmconf.so leaves every signal disposition, the signal mask and the timers as "
                     "they were; what it prints is kept apart from the report",
                     Needs::TRSMCONF,
                     [](const Context &ctx) { return hygiene::load_outcome(hygiene::TRSMCONF, ctx.settings); }});
    cases.push_back({hygiene::LOAD_CASES[hygiene::ZEZODED],
                     "loading libzezoded.so leaves every signal disposition, the signal mask and the timers as "
                     "they were; what it prints is kept apart from the report",
                     Needs::ZEZODED,
                     [](const Context &ctx) { return hygiene::load_outcome(hygiene::ZEZODED, ctx.settings); }});
    cases.push_back({"trsmconf.calls.descriptors-and-threads",
                     "repeated read calls of libtrsmconf.so open no more descriptors and start no more threads "
                     "after the first",
                     Needs::TRSMCONF, trsmconf_growth});
    cases.push_back({"zezoded.calls.descriptors-and-threads",
                     "repeated calls of libzezoded.so open no more descriptors and start no more threads after "
                     "the first",
                     Needs::ZEZODED, zezoded_growth});
    cases.push_back({"process.exit",
                     "a process that loaded both libraries and made each read call once is left as it was by "
                     "what their threads do over 2 s more, and exit() then ends it with the status it gave: "
                     "nothing they left to run at exit ends it otherwise",
                     Needs::BOTH, ends_as_asked});
}
