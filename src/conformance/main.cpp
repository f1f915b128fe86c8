// divizira-conformance: checks a site's platform libraries (libtrsmconf.so, libzezoded.so)
// and the RSM daemon's door against the contract libdivizira relies on. Each case runs in
// a child process of its own, which loads the libraries itself; see docs/platform.md and
// divizira-conformance(1).
#include <fnmatch.h>
#include <getopt.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "report.h"
#include "run_steps.h"
#include "runner.h"

#ifndef CONFORMANCE_VERSION
#error "CONFORMANCE_VERSION: the kit's version, set by the build"
#endif

namespace {

constexpr const char *PROGRAM = "divizira-conformance";
// 1 means that the kit ran and something did not pass; 2 means that it could not do its job: wrong
// arguments, a library that does not open, a refusal before the cases or a report that could not
// be written.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int DEFAULT_TIMEOUT = 10;
// The route queries of libdivizira take host names of at most 24 bytes.
constexpr size_t HOST_NAME_MAX_LENGTH = 24;

const char USAGE[] =
    "usage: divizira-conformance [--trsmconf FILE] [--zezoded FILE] [--door PATH] [--host NAME]\n"
    "                            [--write --scratch-id N] [--clean-scratch] [--threads N]\n"
    "                            [--timeout SECONDS] [--expect-daemon] [--signal-chaining]\n"
    "                            [--format text|tap|junit|json] [--output FILE] [--list]\n"
    "                            [--case PATTERN]... [--exclude PATTERN]... [--version] [--help]\n";

struct Options {
    std::string trsmconf = "libtrsmconf.so";
    std::string zezoded = "libzezoded.so";
    Settings settings;
    int timeout = DEFAULT_TIMEOUT;
    Format format = Format::TEXT;
    std::string output;
    bool list = false;
    std::vector<std::string> patterns;
    std::vector<std::string> excluded;
};

// Does not return, so callers such as number carry on below the call as if the value were good.
[[noreturn]] void usage_error(const std::string &why)
{
    std::fprintf(stderr, "%s: %s\n%s", PROGRAM, why.c_str(), USAGE);
    std::exit(EXIT_USAGE);
}

int number(const char *text, const char *option, long low, long high)
{
    char *end = nullptr;
    // strtol reports overflow only through errno and leaves it alone on success, so an old value
    // would make a good number look bad.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // An empty text leaves end at text, and "12x" leaves it at the x; both are refused, as is 5000
    // for --timeout, whose limit is 3600. The range is checked while v is still a long, so bounds
    // that fit an int make the cast below lossless.
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) {
        usage_error(std::string(option) + " takes a number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not \"" + text + "\"");
    }
    return static_cast<int>(v);
}

std::string local_host_name()
{
    // Zeroed and offered one byte short, because gethostname may cut a long name without ending it
    // with a null.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    std::string host(name);
    // "node7.example" gives "node7"; without a dot find returns npos and substr keeps the whole
    // name.
    return host.substr(0, host.find('.'));
}

Options parse(int argc, char **argv)
{
    // The values start above the range of a character, so none can be mistaken for the '?' that
    // getopt_long returns on an error.
    enum { TRSMCONF = 256, ZEZODED, DOOR, HOST, WRITE, SCRATCH, CLEAN_SCRATCH, THREADS, TIMEOUT, FORMAT, OUTPUT,
           LIST, CASE, EXCLUDE, EXPECT_DAEMON, SIGNAL_CHAINING, VERSION, HELP };
    static const option longopts[] = {
        {"trsmconf", required_argument, nullptr, TRSMCONF}, {"zezoded", required_argument, nullptr, ZEZODED},
        {"door", required_argument, nullptr, DOOR},         {"host", required_argument, nullptr, HOST},
        {"write", no_argument, nullptr, WRITE},             {"scratch-id", required_argument, nullptr, SCRATCH},
        {"threads", required_argument, nullptr, THREADS},   {"timeout", required_argument, nullptr, TIMEOUT},
        {"format", required_argument, nullptr, FORMAT},     {"output", required_argument, nullptr, OUTPUT},
        {"list", no_argument, nullptr, LIST},               {"case", required_argument, nullptr, CASE},
        {"exclude", required_argument, nullptr, EXCLUDE},   {"clean-scratch", no_argument, nullptr, CLEAN_SCRATCH},
        {"expect-daemon", no_argument, nullptr, EXPECT_DAEMON},
        {"signal-chaining", no_argument, nullptr, SIGNAL_CHAINING},
        {"version", no_argument, nullptr, VERSION},         {"help", no_argument, nullptr, HELP},
        {nullptr, 0, nullptr, 0}};
    Options o;
    o.settings.door = default_door_path();
    // Silences getopt's own message, so that usage_error prints the only one.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "", longopts, nullptr)) != -1) {
        switch (c) {
        case TRSMCONF: o.trsmconf = optarg; break;
        case ZEZODED: o.zezoded = optarg; break;
        case DOOR: o.settings.door = optarg; break;
        case HOST: o.settings.host = optarg; break;
        case WRITE: o.settings.write = true; break;
        case SCRATCH: o.settings.scratch_id = number(optarg, "--scratch-id", 0, INT_MAX); break;
        case THREADS: o.settings.threads = number(optarg, "--threads", 1, 1024); break;
        case TIMEOUT: o.timeout = number(optarg, "--timeout", 1, 3600); break;
        case FORMAT: {
            std::string f = optarg;
            if (f == "text") o.format = Format::TEXT;
            else if (f == "tap") o.format = Format::TAP;
            else if (f == "junit") o.format = Format::JUNIT;
            else if (f == "json") o.format = Format::JSON;
            else usage_error("--format is text, tap, junit or json, not \"" + f + "\"");
            break;
        }
        case OUTPUT: o.output = optarg; break;
        case LIST: o.list = true; break;
        case CASE: o.patterns.push_back(optarg); break;
        case EXCLUDE: o.excluded.push_back(optarg); break;
        case CLEAN_SCRATCH: o.settings.clean_scratch = true; break;
        case EXPECT_DAEMON: o.settings.expect_daemon = true; break;
        case SIGNAL_CHAINING: o.settings.signal_chaining = true; break;
        // --version and --help exit in the middle of parsing: a wrong option before them is still
        // an error, one after them is not looked at.
        case VERSION:
            std::printf("%s\n", version_line(CONFORMANCE_VERSION, DIVIZIRA_PLATFORM_INTERFACE_VERSION).c_str());
            std::exit(0);
        case HELP: std::fputs(USAGE, stdout); std::exit(0);
        default:
            usage_error(optopt ? std::string("unknown option or missing argument: -") + static_cast<char>(optopt)
                               : std::string("unknown option or missing argument: ") + argv[optind - 1]);
        }
    }
    if (optind < argc) {
        usage_error(std::string("unexpected argument: ") + argv[optind]);
    }
    bool scratch_use = o.settings.write || o.settings.clean_scratch;
    // number accepts no id below 0, so a negative one stands for none given. --scratch-id 5 alone
    // is refused, because it names an id that no option uses.
    if (scratch_use != (o.settings.scratch_id >= 0)) {
        usage_error("--write (or --clean-scratch) and --scratch-id N go together: the kit writes only to the "
                    "scratch id");
    }
    if (o.list && o.format != Format::TEXT && o.format != Format::JSON) {
        usage_error("--list prints text or json");
    }
    if (o.settings.host.empty()) {
        o.settings.host = local_host_name();
    }
    // The cut comes before the length check, so a long domain does not count against the 24 bytes,
    // while ".example" becomes empty and is refused. The machine's own name passes through the
    // same check, so without --host a longer one also ends in a usage error.
    o.settings.host = o.settings.host.substr(0, o.settings.host.find('.'));
    if (o.settings.host.empty() || o.settings.host.size() > HOST_NAME_MAX_LENGTH) {
        usage_error("--host takes a name of 1 to 24 bytes before its first '.'");
    }
    return o;
}

// With flags 0 a '*' also matches dots, so "trsmconf.*" takes in "trsmconf.load.process". An empty
// list matches nothing, which selected relies on when no --exclude is given.
bool matches(const std::vector<std::string> &patterns, const Case &c)
{
    for (const std::string &p : patterns) {
        if (fnmatch(p.c_str(), c.id, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Without --case every case is a candidate, and --exclude wins over --case when both match.
bool selected(const Options &o, const Case &c)
{
    return (o.patterns.empty() || matches(o.patterns, c)) && !matches(o.excluded, c);
}

[[noreturn]] void cannot_open(const char *what, const char *option, const std::string &error)
{
    std::fprintf(stderr, "%s: cannot open %s: %s (name its file with %s FILE, or its folder in LD_LIBRARY_PATH)\n",
                 PROGRAM, what, error.c_str(), option);
    std::exit(EXIT_USAGE);
}

// The report on stdout or in --output's file; false when the file could not be written.
bool report(const Options &o, const RunInfo &run)
{
    if (o.output.empty()) {
        // The report is built in memory first and handed over in one piece, so that the result of
        // write_all covers the whole of it.
        std::ostringstream text;
        write_report(text, run, o.format);
        std::string all = text.str();
        if (!write_all(STDOUT_FILENO, all.data(), all.size())) {
            std::fprintf(stderr, "%s: cannot write the report to standard output\n", PROGRAM);
            return false;
        }
        return true;
    }
    std::ofstream out(o.output);
    write_report(out, run, o.format);
    // Closing flushes the buffer, and a full disk may show only then, so the stream is tested
    // afterwards. The same test catches a file that could not be opened.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write the report to %s\n", PROGRAM, o.output.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options o = parse(argc, argv);
    // The pointers lead into the list of all_cases(), keep its order and are valid only as long as
    // it is.
    std::vector<const Case *> cases;
    for (const Case &c : all_cases()) {
        if (selected(o, c)) {
            cases.push_back(&c);
        }
    }
    if (cases.empty()) {
        usage_error("no case matches the --case and --exclude patterns given (--list shows them)");
    }
    // Listing ends before any library is opened, so it works on a machine that has none.
    if (o.list) {
        write_list(std::cout, CONFORMANCE_VERSION, DIVIZIRA_PLATFORM_INTERFACE_VERSION, cases, o.format);
        return 0;
    }

    bool need_trsmconf = false, need_zezoded = false;
    for (const Case *c : cases) {
        need_trsmconf |= c->needs == Needs::TRSMCONF || c->needs == Needs::BOTH;
        need_zezoded |= c->needs == Needs::ZEZODED || c->needs == Needs::BOTH;
    }
    // No case selected reads a configuration: there is nothing to write a scratch one for.
    o.settings.write &= need_trsmconf;
    // This must follow the line that clears write: the other way round, --clean-scratch would keep
    // --write on with no configuration case selected. Cleaning needs the configuration library
    // even when only statistics cases run.
    need_trsmconf |= o.settings.clean_scratch;
    // The kit's own process never loads them: each case's process does (runner.h).
    load_in_each_case({need_trsmconf ? o.trsmconf : "", need_zezoded ? o.zezoded : ""});
    // A trial load before any case, so that a library that does not open is reported once, with a
    // hint, and not by each case.
    CaseReport opened = open_libraries(o.settings, o.timeout);
    // loaded refers into opened, which is moved into the reports further down when loading did not
    // pass, so it must not be read after that.
    const Loaded &loaded = opened.loaded;
    if (!loaded.error.empty()) {
        bool trsmconf = loaded.error_in == hygiene::TRSMCONF;
        cannot_open(trsmconf ? "the configuration library" : "the statistics library",
                    trsmconf ? "--trsmconf" : "--zezoded", loaded.error);
    }
    RunInfo run{CONFORMANCE_VERSION, DIVIZIRA_PLATFORM_INTERFACE_VERSION, loaded.trsmconf, loaded.zezoded,
                o.settings.door, {}, {}};
    if (opened.result != Result::PASS) {
        // Loading them crashed or hung: every case's process would end the same way.
        run.reports.push_back(std::move(opened));
        return report(o, run) ? EXIT_FAILED : EXIT_USAGE;
    }
    RunSteps steps;
    std::string refusal = steps_before(o.settings, o.timeout, steps);
    // A refusal ends the run before any case, with a message but no report, and steps_after is not
    // called.
    if (!refusal.empty()) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, refusal.c_str());
        return EXIT_USAGE;
    }
    for (const Case *c : cases) {
        // The loop does not hand steps to run_with_hooks, so stop is settled by steps_before:
        // either all selected cases run or none does.
        if (!steps.stop) {
            run.reports.push_back(run_with_hooks(*c, o.settings, o.timeout));
        }
    }
    // Runs even when stop kept the cases from running, and must come before failed and notes are
    // read from steps below.
    steps_after(o.settings, o.timeout, run.reports, steps);
    // A step that failed is reported beside the cases, after them.
    for (CaseReport &r : steps.failed) {
        run.reports.push_back(std::move(r));
    }
    run.notes = steps.notes;

    // Judged only after the failed steps have joined the reports, so a step can fail the run even
    // when each case passed.
    bool failed = false;
    for (const CaseReport &r : run.reports) {
        failed |= is_failure(r.result);
    }
    // report is called first, whatever the cases gave. A report that could not be written outranks
    // a failed case: with both, the exit status is 2, so that a script does not look for results
    // that are not there.
    return !report(o, run) ? EXIT_USAGE : failed ? EXIT_FAILED : 0;
}
