/*
 * Turns a finished run into one of four formats and writes it to a stream, leaving the run itself
 * unchanged. write_report picks the writer by Format; each writer walks the same list of case
 * reports in the order given and takes its totals from Counts, so the figures agree between
 * formats. Text from a library is fitted to each format on the way out: indented, folded to one
 * line, or stripped of bytes the format cannot carry. write_list stands apart: it needs no run,
 * only the cases and the versions.
 */
#include "report.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cstdio>
#include <map>
#include <sstream>

namespace {

// Tallies by result, with the enum's value as the index: RESULT_COUNT must stay above every Result
// value, or add() writes past the array.
struct Counts {
    int of[RESULT_COUNT] = {};
    int total = 0;
    double seconds = 0;
    // Also called directly by junit_report for each suite, so a suite's figures are built the same
    // way as the run's.
    void add(const CaseReport &r)
    {
        of[static_cast<int>(r.result)]++;
        total++;
        seconds += r.seconds;
    }
    int n(Result r) const { return of[static_cast<int>(r)]; }
};

Counts count(const std::vector<CaseReport> &reports)
{
    Counts c;
    for (const CaseReport &r : reports) {
        c.add(r);
    }
    return c;
}

// The cases that checked nothing: not available, not exercised here, not asked for.
int checked_nothing(const Counts &c)
{
    return c.n(Result::UNSUPPORTED) + c.n(Result::UNTESTED) + c.n(Result::SKIP);
}

// The last figure repeats three of the earlier ones as a sum: 6 passed, 1 failed, 2 untested and 1
// skipped end in "3 of 10 checked nothing".
std::string summary(const Counts &c)
{
    return std::to_string(c.n(Result::PASS)) + " passed, " + std::to_string(c.n(Result::WARN)) + " warned, " +
           std::to_string(c.n(Result::FAIL)) + " failed, " + std::to_string(c.n(Result::UNRESOLVED)) +
           " unresolved, " + std::to_string(c.n(Result::UNSUPPORTED)) + " unsupported, " +
           std::to_string(c.n(Result::UNTESTED)) + " untested, " + std::to_string(c.n(Result::SKIP)) +
           " skipped; " + std::to_string(checked_nothing(c)) + " of " + std::to_string(c.total) +
           " checked nothing";
}

// Keeps text inside a construct that ends at the line end, such as a TAP test line, where the rest
// of a detail would otherwise be read as lines of its own. Each character is replaced singly, so
// "\r\n" becomes two spaces.
std::string one_line(std::string text)
{
    for (char &ch : text) {
        if (ch == '\n' || ch == '\r') {
            ch = ' ';
        }
    }
    return text;
}

// XML 1.0 admits no control characters but tab and line ends, even escaped; what a library
// printed may hold any byte, so the rest become '?' (and bytes outside ASCII too, which need
// not be UTF-8).
std::string xml_safe(std::string text)
{
    for (char &ch : text) {
        unsigned char u = static_cast<unsigned char>(ch);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u >= 0x7f) {
            ch = '?';
        }
    }
    return text;
}

// Ends each line with a newline whether or not the text had a last one. Empty text writes nothing
// at all, and an empty line within the text comes out as the indent alone.
void indented(std::ostream &out, const std::string &text, const std::string &indent)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        out << indent << line << "\n";
    }
}

void text_report(std::ostream &out, const RunInfo &run)
{
    out << version_line(run.kit_version, run.interface_version) << "\n";
    out << "libtrsmconf.so: " << (run.trsmconf.empty() ? "(not opened)" : run.trsmconf) << "\n";
    out << "libzezoded.so: " << (run.zezoded.empty() ? "(not opened)" : run.zezoded) << "\n";
    out << "door: " << run.door << "\n";
    for (const std::string &note : run.notes) {
        out << "note: " << note << "\n";
    }
    out << "\n";
    for (const CaseReport &r : run.reports) {
        char head[16];
        // Pads the result to 12 columns, the width of the indent used for the lines below, so ids
        // and details start in the same column. A name of more than 15 characters would be cut by
        // the buffer.
        std::snprintf(head, sizeof head, "%-12s", result_name(r.result));
        out << head << r.c->id << " (" << seconds_text(r.seconds) << " s)\n";
        if (is_failure(r.result)) {
            out << "            contract: " << r.c->contract << "\n";
            out << "            seen: " << r.detail << "\n";
            if (!r.section.empty()) {
                out << "            see: " << section_link(r.section) << "\n";
            }
        } else if (!r.detail.empty()) {
            out << "            " << r.detail << "\n";
        }
        // What the library printed may say why a case could not exercise its point (a fabric
        // file it could not parse).
        if ((is_failure(r.result) || r.result == Result::UNTESTED) && !r.output.empty()) {
            out << "            output of the library:\n";
            indented(out, r.output, "              ");
        }
    }
    out << "\n" << summary(count(run.reports)) << "\n";
}

// The "|" starts a literal block, which keeps line breaks and needs no quoting of colons or quotes
// in the text. The block's lines must be indented deeper than the key, hence four spaces against
// two. Empty text becomes "-" so that the block has a line.
void yaml_block(std::ostream &out, const char *key, const std::string &text)
{
    out << "  " << key << ": |\n";
    indented(out, text.empty() ? std::string("-") : text, "    ");
}

void tap_report(std::ostream &out, const RunInfo &run)
{
    out << "TAP version 14\n";
    out << "# " << version_line(run.kit_version, run.interface_version) << "\n";
    // The plan promises this many test lines, so the loop must write exactly one numbered line for
    // each report, skipped cases included.
    out << "1.." << run.reports.size() << "\n";
    int n = 0;
    for (const CaseReport &r : run.reports) {
        n++;
        bool ok = !is_failure(r.result);
        out << (ok ? "ok " : "not ok ") << n << " - " << r.c->id;
        // All three kinds become TAP's SKIP directive, and the prefix keeps them apart: an
        // UNTESTED case with detail "no fabric" ends in "# SKIP untested: no fabric".
        if (r.result == Result::SKIP || r.result == Result::UNSUPPORTED || r.result == Result::UNTESTED) {
            const char *kind = r.result == Result::UNSUPPORTED ? "unsupported: "
                               : r.result == Result::UNTESTED  ? "untested: "
                                                               : "";
            out << " # SKIP " << kind << one_line(r.detail);
        }
        out << "\n";
        if (r.result == Result::WARN) {
            out << "# warning: " << one_line(r.detail) << "\n";
        }
        if (!ok) {
            // The diagnostic block belongs to the test line just before it, is indented by two,
            // and must be closed by the "..." below, or a harness would take the following lines
            // as part of it.
            out << "  ---\n";
            out << "  result: " << result_name(r.result) << "\n";
            yaml_block(out, "contract", r.c->contract);
            yaml_block(out, "seen", r.detail);
            if (!r.section.empty()) {
                out << "  section: " << section_link(r.section) << "\n";
            }
            if (!r.output.empty()) {
                yaml_block(out, "output", r.output);
            }
            out << "  ...\n";
        }
    }
    out << "# " << summary(count(run.reports)) << "\n";
}

// The part before the first dot: "run.scratch.probe" gives "run". Without a dot, find returns npos
// and substr keeps the whole id.
std::string group_of(const char *id)
{
    std::string s(id);
    return s.substr(0, s.find('.'));
}

// FAIL and UNRESOLVED go to separate attributes, matching the "failure" and "error" elements
// junit_report writes. WARN has no attribute of its own and shows only in "tests". pugixml copies
// the string, so the temporary behind c_str() may end with the statement.
void set_counts(pugi::xml_node node, const Counts &c)
{
    node.append_attribute("tests") = c.total;
    node.append_attribute("failures") = c.n(Result::FAIL);
    node.append_attribute("errors") = c.n(Result::UNRESOLVED);
    node.append_attribute("skipped") = c.n(Result::SKIP) + c.n(Result::UNSUPPORTED) + c.n(Result::UNTESTED);
    node.append_attribute("time") = seconds_text(c.seconds).c_str();
}

void junit_report(std::ostream &out, const RunInfo &run)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node suites = doc.append_child("testsuites");
    suites.append_attribute("name") = "divizira-conformance";
    set_counts(suites, count(run.reports));

    // A map iterates in key order, so the order in which groups first appear is kept apart in a
    // vector. Cases of one group end up in one suite even when others ran between them. The
    // pointers refer into run.reports, which must not change while they are in use.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const CaseReport *>> groups;
    for (const CaseReport &r : run.reports) {
        std::string g = group_of(r.c->id);
        // operator[] creates an empty vector for a new group, and that emptiness marks the first
        // sighting; the push_back below must therefore come after this test.
        if (groups[g].empty()) {
            order.push_back(g);
        }
        groups[g].push_back(&r);
    }
    for (const std::string &g : order) {
        pugi::xml_node suite = suites.append_child("testsuite");
        suite.append_attribute("name") = g.c_str();
        Counts c;
        for (const CaseReport *r : groups[g]) {
            c.add(*r);
        }
        set_counts(suite, c);
        pugi::xml_node props = suite.append_child("properties");
        auto prop = [&](const char *name, const std::string &value) {
            pugi::xml_node p = props.append_child("property");
            p.append_attribute("name") = name;
            // pugixml escapes markup characters such as "<" and "&" itself when saving; xml_safe
            // is for the bytes that escaping cannot help.
            p.append_attribute("value") = xml_safe(value).c_str();
        };
        prop("kit.version", run.kit_version);
        prop("interface.version", std::to_string(run.interface_version));
        prop("libtrsmconf", run.trsmconf);
        prop("libzezoded", run.zezoded);
        prop("door", run.door);
        for (const CaseReport *r : groups[g]) {
            pugi::xml_node tc = suite.append_child("testcase");
            std::string id = r->c->id;
            tc.append_attribute("name") = id.c_str();
            // Everything before the last dot: "run.scratch.probe" gets the classname
            // "run.scratch", while its suite is "run".
            tc.append_attribute("classname") = id.substr(0, id.rfind('.')).c_str();
            tc.append_attribute("time") = seconds_text(r->seconds).c_str();
            // Stays null for PASS and WARN, which then have no child element; a warning's detail
            // still reaches the reader through system-out below.
            const char *child = nullptr;
            switch (r->result) {
            case Result::FAIL: child = "failure"; break;
            case Result::UNRESOLVED: child = "error"; break;
            case Result::SKIP:
            case Result::UNTESTED:
            case Result::UNSUPPORTED: child = "skipped"; break;
            case Result::WARN:
            case Result::PASS: break;
            }
            if (child != nullptr) {
                pugi::xml_node f = tc.append_child(child);
                // The attribute holds the detail folded to one line; for a failure the element's
                // text repeats it with its line breaks, along with the contract and the link.
                f.append_attribute("message") = xml_safe(one_line(r->detail)).c_str();
                f.append_attribute("type") = result_name(r->result);
                if (is_failure(r->result)) {
                    std::string see = r->section.empty() ? "" : "\nsee: " + section_link(r->section);
                    f.text() = xml_safe("contract: " + std::string(r->c->contract) + "\nseen: " + r->detail + see).c_str();
                }
            }
            // Written for passing cases too, whenever there is a detail or library output.
            std::string out_text = r->detail + (r->output.empty() ? "" : "\n--- output of the library ---\n" + r->output);
            if (!out_text.empty()) {
                tc.append_child("system-out").text() = xml_safe(out_text).c_str();
            }
        }
    }
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
}

void json_report(std::ostream &out, const RunInfo &run)
{
    using nlohmann::json;
    Counts c = count(run.reports);
    // Made an array explicitly: a default json value is null, and a run without cases would then
    // give null instead of []. Each braced list of pairs pushed below becomes one object.
    json cases = json::array();
    for (const CaseReport &r : run.reports) {
        cases.push_back({{"id", r.c->id},
                         {"contract", r.c->contract},
                         {"result", result_name(r.result)},
                         {"detail", r.detail},
                         {"section", section_link(r.section)},
                         {"output", r.output},
                         {"seconds", r.seconds}});
    }
    json doc = {{"kit", "divizira-conformance"},
                {"version", run.kit_version},
                {"interface_version", run.interface_version},
                {"libraries", {{"libtrsmconf", run.trsmconf}, {"libzezoded", run.zezoded}}},
                {"door", run.door},
                {"notes", run.notes},
                {"cases", cases},
                {"summary",
                 {{"total", c.total},
                  {"passed", c.n(Result::PASS)},
                  {"failed", c.n(Result::FAIL)},
                  {"unresolved", c.n(Result::UNRESOLVED)},
                  {"unsupported", c.n(Result::UNSUPPORTED)},
                  {"untested", c.n(Result::UNTESTED)},
                  {"warnings", c.n(Result::WARN)},
                  {"skipped", c.n(Result::SKIP)},
                  {"checked_nothing", checked_nothing(c)}}}};
    // Library output need not be UTF-8: replace what is not, rather than fail the report.
    out << doc.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

} // namespace

std::string seconds_text(double s)
{
    // Rounds to three decimals: 1.23456 gives "1.235", and 0.0004 gives "0.000".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

std::string section_link(const std::string &section)
{
    return section.empty() ? std::string{} : "docs/platform.md#" + section;
}

void write_list(std::ostream &out, const std::string &kit_version, int interface_version,
                const std::vector<const Case *> &cases, Format format)
{
    // Only JSON has a form of its own here; any other format falls through to the text list.
    if (format == Format::JSON) {
        nlohmann::json list = nlohmann::json::array();
        for (const Case *c : cases) {
            list.push_back({{"id", c->id}, {"contract", c->contract}});
        }
        nlohmann::json doc = {{"kit", "divizira-conformance"},
                              {"version", kit_version},
                              {"interface_version", interface_version},
                              {"cases", list}};
        // The default dump throws on invalid UTF-8, unlike the replacing one in json_report; only
        // ids, contracts and versions pass through here, no library output.
        out << doc.dump(2) << "\n";
        return;
    }
    out << version_line(kit_version, interface_version) << "\n";
    char line[64];
    for (const Case *c : cases) {
        // Ids of up to 38 characters leave the contracts aligned; a longer one pushes its contract
        // to the right, and the buffer cuts the padded id at 63 characters.
        std::snprintf(line, sizeof line, "%-38s ", c->id);
        out << line << c->contract << "\n";
    }
}

std::string version_line(const std::string &kit_version, int interface_version)
{
    return "divizira-conformance " + kit_version + ", platform interface " + std::to_string(interface_version);
}

void write_report(std::ostream &out, const RunInfo &run, Format format)
{
    // There is no default, so a compiler that warns of unhandled enumerators points here when a
    // Format is added; until it has a case, such a format writes nothing.
    switch (format) {
    case Format::TEXT: text_report(out, run); break;
    case Format::TAP: tap_report(out, run); break;
    case Format::JUNIT: junit_report(out, run); break;
    case Format::JSON: json_report(out, run); break;
    }
}
