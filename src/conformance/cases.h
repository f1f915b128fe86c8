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
    int threads = 0;                  // 0: the thread case is skipped
    bool signal_chaining = false;     // the JVM runs with libjsig: changed dispositions are notes
};

struct Context {
    const Platform &platform;
    const Settings &settings;
};

enum class Needs { TRSMCONF, ZEZODED, BOTH, NOTHING };

struct Case {
    const char *id;
    const char *contract;
    Needs needs;
    Outcome (*run)(const Context &);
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

// The case that writes (with --write only); the run removes what it left after it.
constexpr const char *WRITE_CASE_ID = "trsmconf.write.sequence";

// The id checked for a configuration that --write may use (the parent asks before the run).
// 1: it holds none; 0: it holds one; -1: could not tell, with why in detail.
int scratch_is_free(const Context &ctx, std::string &detail);
// Removes what a write case may have left at the scratch id; "" or what went wrong.
std::string remove_scratch(const Context &ctx);

#endif
