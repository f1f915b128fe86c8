// The cases of the kit: a stable id, the one-line contract it checks, what it needs, and
// the check itself, which runs in a child process of its own (runner.h).
#ifndef CONFORMANCE_CASES_H
#define CONFORMANCE_CASES_H

#include <cstddef>
#include <string>
#include <vector>

#include "platform.h"

// WARN: the contract holds, with a warning (a legal but slow call). UNTESTED: the case could
// not exercise its point here (nothing to read, no route, no --write) and says what would.
enum class Result { PASS, WARN, FAIL, UNRESOLVED, UNSUPPORTED, UNTESTED, SKIP };
constexpr size_t RESULT_COUNT = static_cast<size_t>(Result::SKIP) + 1;

const char *result_name(Result r);

// A FAIL or an UNRESOLVED fails the run (exit status 1) and is reported with its contract;
// the other results do not.
inline bool is_failure(Result r) { return r == Result::FAIL || r == Result::UNRESOLVED; }

struct Outcome {
    Result result;
    std::string detail;   // for a failure: what was seen against what the contract says
    std::string section;  // the anchor of the contract's section in docs/platform.md, or ""
};

inline Outcome pass(std::string detail = {}) { return {Result::PASS, std::move(detail), {}}; }
inline Outcome warn(std::string detail, std::string section = {})
{
    return {Result::WARN, std::move(detail), std::move(section)};
}
inline Outcome fail(std::string detail, std::string section = {})
{
    return {Result::FAIL, std::move(detail), std::move(section)};
}
inline Outcome unresolved(std::string detail) { return {Result::UNRESOLVED, std::move(detail), {}}; }
inline Outcome unsupported(std::string detail) { return {Result::UNSUPPORTED, std::move(detail), {}}; }
inline Outcome untested(std::string detail) { return {Result::UNTESTED, std::move(detail), {}}; }
inline Outcome skip(std::string detail) { return {Result::SKIP, std::move(detail), {}}; }

// What the command line asked for, as the cases see it.
struct Settings {
    std::string host;                 // for the route queries
    std::string door;                 // the door file
    bool expect_daemon = false;
    bool write = false;
    int scratch_id = -1;              // -1 unless --scratch-id N was given
    bool clean_scratch = false;       // remove the kit's own leftover at the scratch id first
    int threads = 0;                  // 0: the thread case is skipped
    bool signal_chaining = false;     // the JVM runs with libjsig: changed dispositions are notes
};

struct Context {
    const Platform &platform;
    const Settings &settings;
};

enum class Needs { TRSMCONF, ZEZODED, BOTH, NOTHING };

// setup and cleanup, when given, run in children of their own around the case's run: the
// case runs only after a setup that PASSes, and the cleanup runs after it whatever became
// of it (a crash or a timeout too). A cleanup that does not PASS fails the case.
struct Case {
    const char *id;
    const char *contract;
    Needs needs;
    Outcome (*run)(const Context &);
    Outcome (*setup)(const Context &) = nullptr;
    Outcome (*cleanup)(const Context &) = nullptr;
};

// Every case, in the order they run.
const std::vector<Case> &all_cases();

// Each group's cases, defined beside their checks.
void add_trsmconf_cases(std::vector<Case> &cases);
void add_zezoded_cases(std::vector<Case> &cases);
void add_write_cases(std::vector<Case> &cases);
void add_thread_cases(std::vector<Case> &cases);
void add_door_cases(std::vector<Case> &cases);
void add_hygiene_cases(std::vector<Case> &cases);
void add_order_cases(std::vector<Case> &cases);
void add_text_cases(std::vector<Case> &cases);

// The fixed door path of RSMConfigLocked(), the default of --door.
const char *default_door_path();

// The anchors of docs/platform.md that FAILs name, where several cases share one.
constexpr const char *SECTION_TRSMCONF = "the-configuration-library-libtrsmconfso";
constexpr const char *SECTION_RULES = "rules-for-both-libraries";
constexpr const char *SECTION_TREES_HANDED_IN = "trees-handed-in";
constexpr const char *SECTION_TEXTS = "texts";
constexpr const char *SECTION_ORDER = "order-of-tcis-and-links";

#endif
