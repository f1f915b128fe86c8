// Reading the store's text format, strictly.
#include "store_format.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "config_tree.h"

namespace {

constexpr int64_t I32_MIN = std::numeric_limits<int32_t>::min();
constexpr int64_t I32_MAX = std::numeric_limits<int32_t>::max();

// Canonical decimal only: no sign on unsigned values, no '+', no leading zeros, no "-0".
bool parse_u64(std::string_view s, uint64_t &out)
{
    // The largest uint64_t, 18446744073709551615, has 20 digits, so a longer text cannot fit. "0"
    // passes this test and "07" does not.
    if (s.empty() || s.size() > 20 || (s[0] == '0' && s.size() > 1)) {
        return false;
    }
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tests for overflow before multiplying, as v * 10 + digit would wrap silently. With v =
        // 1844674407370955161, a digit 5 still fits and a digit 6 is refused.
        if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return false;
        }
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

// Takes off one minus sign and leaves the digits to parse_u64, so "-", "--5" and "-07" all fail
// there. out is written only on success.
bool parse_i64(std::string_view s, int64_t &out)
{
    bool negative = !s.empty() && s[0] == '-';
    uint64_t magnitude;
    if (!parse_u64(negative ? s.substr(1) : s, magnitude)) {
        return false;
    }
    if (negative) {
        if (magnitude == 0 || magnitude > uint64_t{1} << 63) {
            return false;
        }
        // The magnitude 2^63 has no positive int64_t to negate, so the minimum is given directly.
        out = magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                               : -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return false;
        }
        out = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool in_range(int64_t v, int64_t lo, int64_t hi)
{
    return v >= lo && v <= hi;
}

// A piece of a damaged file, quoted for a message: at most 40 bytes, and only printable
// ASCII (every other byte shows as '?'), so the line stays one readable line.
std::string quoted(std::string_view text)
{
    constexpr size_t SHOWN = 40;
    std::string out = "\"";
    for (size_t k = 0; k < text.size() && k < SHOWN; k++) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    out += text.size() > SHOWN ? "...\"" : "\"";
    return out;
}

std::string out_of(std::string_view value, const std::string &lo, const std::string &hi)
{
    return quoted(value) + " is not a number from " + lo + " to " + hi;
}

std::string not_a_number(const char *name, std::string_view value, const std::string &lo, const std::string &hi)
{
    return std::string(name) + "=" + out_of(value, lo, hi);
}

// One line split on single blanks; fields are taken in order and must all be used. A
// method that fails leaves the reason in why.
class Line {
public:
    // Parser puts its own refusals here too, so parse_config finds the reason for any malformed
    // line in this one place.
    std::string why;

    // The answer is always false, so a caller can return it directly or chain it behind a test
    // with ||.
    bool refuse(std::string reason)
    {
        why = std::move(reason);
        return false;
    }
    bool load(std::string_view text)
    {
        // The tokens are views into the loaded text, which must outlive them. Reading starts at
        // token 1 because token 0 is the record keyword.
        tokens_.clear();
        next_ = 1;
        size_t start = 0;
        for (;;) {
            size_t blank = text.find(' ', start);
            std::string_view token = text.substr(start, blank == std::string_view::npos ? blank : blank - start);
            // After a trailing blank, start equals the text's size, which substr accepts, giving
            // an empty token. An empty line gives one as well, so a line that loads has at least
            // one token, and is() and ids() can read tokens_[0].
            if (token.empty()) {
                return refuse("a leading, trailing or doubled blank");
            }
            tokens_.push_back(token);
            if (blank == std::string_view::npos) {
                return true;
            }
            start = blank + 1;
        }
    }
    bool is(const char *keyword)
    {
        return tokens_[0] == keyword || refuse(std::string("expected record ") + keyword + ", found " + quoted(tokens_[0]));
    }
    bool finished()
    {
        return next_ == tokens_.size() || refuse("unexpected field " + quoted(tokens_[next_]));
    }

    // The value of the next token, which must read "<name>=<value>".
    bool value(const char *name, std::string_view &out)
    {
        if (next_ >= tokens_.size()) {
            return refuse(std::string("missing ") + name + "=");
        }
        std::string_view token = tokens_[next_];
        size_t len = strlen(name);
        // The length test comes first so that token[len] exists. An empty value, as in "port=",
        // passes here and is refused by the method that asked for it.
        if (token.size() <= len || token.compare(0, len, name) != 0 || token[len] != '=') {
            return refuse(std::string("expected ") + name + "=, found " + quoted(token));
        }
        out = token.substr(len + 1);
        next_++;
        return true;
    }
    template <typename T>
    bool u(const char *name, T &dst)
    {
        std::string_view s;
        uint64_t v;
        if (!value(name, s)) {
            return false;
        }
        // The upper limit follows from the type of the destination: a uint16_t would take 65535
        // and refuse 65536. The test on the wide value must precede the cast, which would cut off
        // the high bits.
        if (!parse_u64(s, v) || v > std::numeric_limits<T>::max()) {
            return refuse(not_a_number(name, s, "0", std::to_string(std::numeric_limits<T>::max())));
        }
        dst = static_cast<T>(v);
        return true;
    }
    template <typename T>
    bool i(const char *name, T &dst, int64_t lo = std::numeric_limits<T>::min(),
           int64_t hi = std::numeric_limits<T>::max())
    {
        std::string_view s;
        int64_t v;
        if (!value(name, s)) {
            return false;
        }
        // lo and hi can narrow the type's own range, as for enumerations and counts, and the
        // refusal quotes the same bounds. dst keeps its old value on failure.
        if (!parse_i64(s, v) || !in_range(v, lo, hi)) {
            return refuse(not_a_number(name, s, std::to_string(lo), std::to_string(hi)));
        }
        dst = static_cast<T>(v);
        return true;
    }
    // Exactly count comma-separated values, each within the element type's range.
    template <typename T>
    bool list(const char *name, T *dst, int count)
    {
        std::string_view s;
        if (!value(name, s)) {
            return false;
        }
        for (int k = 0; k < count; k++) {
            size_t comma = s.find(',');
            bool last = k == count - 1;
            // The last value must have no comma after it and the others must have one. With count
            // 3, "1,2" fails at k = 1, where no comma is left, and "1,2,3,4" fails at k = 2, where
            // one still is.
            if (last != (comma == std::string_view::npos)) {
                return refuse(std::string(name) + "= is not a list of " + std::to_string(count) + " numbers");
            }
            int64_t v;
            // For the last value comma is npos, and substr then takes all that remains.
            if (!parse_i64(s.substr(0, comma), v) ||
                !in_range(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())) {
                return refuse(std::string(name) + "=: value " + std::to_string(k + 1) + " " +
                              out_of(s.substr(0, comma), std::to_string(std::numeric_limits<T>::min()),
                                     std::to_string(std::numeric_limits<T>::max())));
            }
            dst[k] = static_cast<T>(v);
            s = last ? std::string_view{} : s.substr(comma + 1);
        }
        return true;
    }
    // A quoted, escaped name that must fit size bytes with its NUL.
    bool name(const char *key, char *dst, size_t size)
    {
        std::string_view s;
        if (!value(key, s)) {
            return false;
        }
        // A single quote character would match both front and back, so the length is tested first.
        if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
            return refuse(std::string(key) + "= is not in double quotes");
        }
        s = s.substr(1, s.size() - 2);
        size_t n = 0;
        for (size_t k = 0; k < s.size(); k++) {
            unsigned char c = static_cast<unsigned char>(s[k]);
            if (c == '%') {
                // Where the name ends too early, 0 takes the place of the missing digit and hex
                // answers -1 for it. "%4" at the end of a name is thus refused without reading
                // beyond the text.
                int hi = hex(k + 1 < s.size() ? s[k + 1] : 0);
                int lo = hex(k + 2 < s.size() ? s[k + 2] : 0);
                // "%00" is refused because a NUL inside the name would cut it short for every
                // reader of the C string.
                if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
                    return refuse(std::string(key) + "=: bad escape " + quoted(s.substr(k, 3)));
                }
                c = static_cast<unsigned char>(hi * 16 + lo);
                // Skips the two digits; the loop's own k++ then steps past the percent sign.
                k += 2;
            } else if (c <= 0x20 || c >= 0x7f || c == '"') {
                return refuse(std::string(key) + "=: a blank, quote or byte outside 0x21-0x7e not escaped");
            }
            // Counts decoded bytes, not characters in the file, and keeps one byte for the NUL.
            // With size 4, three bytes are stored and the fourth finds n = 3 and is refused.
            if (n + 1 >= size) {
                return refuse(std::string(key) + "=: longer than " + std::to_string(size - 1) + " bytes");
            }
            dst[n++] = static_cast<char>(c);
        }
        dst[n] = '\0';
        return true;
    }
    // A count of entries: 0 or more, and no more than the lines that could hold them.
    bool count(const char *name, int32_t &dst, size_t lines_left)
    {
        // The lower bound of 0 is needed by the test below, where a negative count cast to size_t
        // would become huge.
        if (!i(name, dst, 0, I32_MAX)) {
            return false;
        }
        // Limits the allocation that follows by the length of the file, as each entry takes at
        // least one line. A count of 2000000000 with ten lines left is refused before an array is
        // requested.
        return static_cast<size_t>(dst) <= lines_left ||
               refuse(std::string(name) + "=" + std::to_string(dst) + " exceeds the " + std::to_string(lines_left) +
                      " lines that follow");
    }
    // "<keyword> <count> <id>..." with exactly count signed 32-bit ids.
    bool ids(std::vector<int32_t> &dst)
    {
        uint64_t n;
        // Keyword and count are not ids, so "installed_tcis 2 5 7" has 4 tokens and 4 - 2 ids. The
        // size test runs first, because with one token the subtraction would wrap.
        if (tokens_.size() < 2 || !parse_u64(tokens_[1], n) || n != tokens_.size() - 2) {
            return refuse(std::string(tokens_[0]) + ": the count does not match the ids that follow");
        }
        dst.clear();
        for (size_t k = 2; k < tokens_.size(); k++) {
            int64_t v;
            if (!parse_i64(tokens_[k], v) || !in_range(v, I32_MIN, I32_MAX)) {
                return refuse(std::string(tokens_[0]) + ": id " + quoted(tokens_[k]) + " is not a 32-bit number");
            }
            dst.push_back(static_cast<int32_t>(v));
        }
        // Marks the whole line as used. The callers do not call finished() after this, since the
        // matching count already rules out extra tokens.
        next_ = tokens_.size();
        return true;
    }

private:
    // Only capital letters count as digits, so a byte has one escaped spelling: "%2F" gives 2 * 16
    // + 15 = 47, a slash, and "%2f" is refused.
    static int hex(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }
    std::vector<std::string_view> tokens_;
    // Index of the first token not yet taken; it moves only when a value has matched its name.
    size_t next_ = 1;
};

// Hands out the lines of one text in order. Record parsers call next() to load a line and then
// take its fields from the line member. The text is held by reference and its lines as views, so
// it must outlive the parser.
class Parser {
public:
    explicit Parser(const std::string &text) : text_(text) {}

    // Splits into lines; the text must end with a newline and hold no NUL or CR. A
    // refusal names the line of the first such byte.
    bool split()
    {
        if (text_.empty()) {
            pos_ = 1;
            return line.refuse("empty file");
        }
        size_t start = 0;
        while (start < text_.size()) {
            size_t nl = text_.find('\n', start);
            // When no newline is left, nl is npos and the length is far too large; substr cuts it
            // to the rest of the text.
            std::string_view text = std::string_view(text_).substr(start, nl - start);
            lines_.push_back(text);
            // During the split, pos_ serves as the number of the line under test, so that a
            // refusal names it. It returns to 0 before reading begins.
            pos_ = lines_.size();
            if (text.find('\0') != std::string_view::npos) {
                return line.refuse("NUL byte");
            }
            if (text.find('\r') != std::string_view::npos) {
                return line.refuse("carriage return");
            }
            if (nl == std::string::npos) {
                return line.refuse("no newline at the end (a truncated file)");
            }
            start = nl + 1;
        }
        pos_ = 0;
        return true;
    }
    // Loads the next line, which must begin with keyword.
    bool next(const char *keyword)
    {
        if (pos_ == lines_.size()) {
            return line.refuse(std::string("the file ends where record ") + keyword + " is due");
        }
        // pos_ moves on before the line is judged, so line_number() names the line that failed:
        // when index 2 is loaded, pos_ becomes 3, its number counted from 1.
        return line.load(lines_[pos_++]) && line.is(keyword);
    }
    size_t lines_left() const { return lines_.size() - pos_; }
    bool at_end()
    {
        if (pos_ == lines_.size()) {
            return true;
        }
        pos_++;  // names the first line after end
        return line.refuse("text after end");
    }
    bool version_line()
    {
        // lines_[0] exists only after split() has succeeded, since that refuses an empty text.
        pos_++;
        return lines_[0] == FORMAT_VERSION_LINE || line.refuse(std::string("expected \"") + FORMAT_VERSION_LINE + "\"");
    }
    // The number of the line read last (1 for the first), where a refusal names it.
    size_t line_number() const { return pos_ == 0 ? 1 : pos_; }

    Line line;

private:
    const std::string &text_;
    std::vector<std::string_view> lines_;
    size_t pos_ = 0;
};

// Allocation failure is told apart from a malformed file by this status.
enum Status { OK = 0, BAD = EINVAL, NOMEM = ENOMEM };

template <typename T>
Status alloc_array(T **&slot, int32_t count)
{
    // Zeroed slots matter: when a parse stops halfway, the entries it did not reach are null and
    // are skipped on release.
    slot = static_cast<T **>(calloc(static_cast<size_t>(count), sizeof(T *)));
    // calloc may answer null for zero elements without being out of memory, so this case is tried
    // again with one slot before null is taken as a failure.
    if (slot == nullptr && count == 0) {
        slot = static_cast<T **>(calloc(1, sizeof(T *)));  // an empty level still has an array
    }
    return slot == nullptr ? NOMEM : OK;
}

template <typename T>
Status alloc_record(T *&slot)
{
    // The record comes zeroed, so its counts are 0 and its pointers null, and it can be released
    // before any field has been parsed.
    slot = static_cast<T *>(calloc(1, sizeof(T)));
    return slot == nullptr ? NOMEM : OK;
}

// Passes the callee's status on unchanged, which keeps NOMEM distinct from BAD up to parse_config.
#define TRY(expr)                  \
    do {                           \
        Status status_ = (expr);   \
        if (status_ != OK) {       \
            return status_;        \
        }                          \
    } while (0)
// Gives only BAD; the reason is already in the line's why, put there by whichever method in the
// condition failed.
#define CHECK(cond)      \
    do {                 \
        if (!(cond)) {   \
            return BAD;  \
        }                \
    } while (0)

Status parse_tci(Parser &p, tci_config_t *t)
{
    Line &l = p.line;
    CHECK(p.next("tci") && l.u("port", t->port) && l.u("local_tnode", t->local_tnode) &&
          l.u("local_gnid", t->local_gnid) && l.i("route_map_striping", t->route_map_striping) &&
          l.i("topology_type", t->topology_type, 0, 2) &&
          l.list("tnode_to_cnode", t->tnode_to_cnode, NTNODES) &&
          l.list("gnid_to_tnode", t->gnid_to_tnode, NTNODES) &&
          l.list("tnode_reachable", t->tnode_reachable, NTNODES) && l.finished());
    // The line of a TCI is followed by one link line for each element of links, including those
    // whose present is 0. The link lines carry no index, so their order decides which element they
    // fill.
    for (link_config_t &k : t->links) {
        CHECK(p.next("link") && l.i("present", k.present) && l.u("remote_gnid", k.remote_gnid) &&
              l.u("remote_port", k.remote_port) && l.u("remote_link_num", k.remote_link_num) &&
              l.finished());
    }
    return OK;
}

Status parse_stripe_group(Parser &p, stripe_group_config_t *g)
{
    Line &l = p.line;
    // The list has a fixed length: the line holds NSTRIPE_TCIS values whatever ntcis says.
    CHECK(p.next("stripe_group") && l.u("group_id", g->group_id) && l.i("ntcis", g->ntcis) &&
          l.list("tcis", g->tcis, NSTRIPE_TCIS) && l.finished());
    return OK;
}

Status parse_route(Parser &p, preferred_route_config_t *r)
{
    Line &l = p.line;
    CHECK(p.next("route") && l.i("striping_level", r->striping_level) &&
          l.i("routing_method", r->routing_method, 0, 1) && l.i("nswitches", r->nswitches) &&
          l.list("switches", r->switches, NSWITCHES) &&
          l.i("route_type", r->route_type, ROUTE_BY_STRIPE_GROUP, ROUTE_BY_TCI));
    // The route type just read decides which name must come next: tci_id for ROUTE_BY_TCI,
    // otherwise stripe_group_id. A line with the wrong one of the two is refused.
    CHECK(r->route_type == ROUTE_BY_TCI ? l.u("tci_id", r->tci_id) : l.u("stripe_group_id", r->stripe_group_id));
    CHECK(l.finished());
    return OK;
}

Status parse_policy(Parser &p, routing_policy_config_t *q)
{
    Line &l = p.line;
    int32_t n;
    // && runs from left to right, so lines_left() is called after next() has moved past this line
    // and counts only the lines below it.
    CHECK(p.next("policy") && l.u("cnodeid", q->cnodeid) && l.i("tcis_balanced", q->tcis_balanced) &&
          l.i("striping_important", q->striping_important) &&
          l.i("forwarding_allowed", q->forwarding_allowed) &&
          l.count("npreferred_routes", n, p.lines_left()) && l.finished());
    TRY(alloc_array(q->preferred_routes, n));
    // Set once the array exists, so the count never runs ahead of it. If the third of 5 routes is
    // malformed, the release walks all 5 slots and finds the last two null.
    q->npreferred_routes = n;
    for (int32_t k = 0; k < n; k++) {
        TRY(alloc_record(q->preferred_routes[k]));
        TRY(parse_route(p, q->preferred_routes[k]));
    }
    return OK;
}

Status parse_member(Parser &p, member_config_t *m)
{
    Line &l = p.line;
    // sizeof gives the whole array, NUL included, so the longest hostname accepted is one byte
    // shorter.
    CHECK(p.next("member") && l.u("cnodeid", m->cnodeid) && l.u("fmnodeid", m->fmnodeid) &&
          l.name("hostname", m->hostname, sizeof m->hostname) &&
          l.list("exported_ncslices", m->exported_ncslices, NNCSLICES) &&
          l.list("imported_ncslices", m->imported_ncslices, NNCSLICES) &&
          l.u("comm_ncslice", m->comm_ncslice) && l.u("comm_offset", m->comm_offset) &&
          l.u("local_offset", m->local_offset) && l.finished());
    return OK;
}

// Each level's pointer array is allocated and hung into the tree before its records, so
// a stop at any point leaves a tree free_config_tree can release.
Status parse_tree(Parser &p, int64_t expected_id, controller_config_t *c, TciLists &lists)
{
    Line &l = p.line;
    // split() goes through the whole text first, so a NUL or a missing final newline is reported
    // even when an earlier line is malformed too.
    CHECK(p.split() && p.version_line());
    // The members stand last in the file but their number is in its first record, so it waits here
    // until the routing part has been read.
    int32_t nmembers;
    CHECK(p.next("controller") && l.u("config_protocol_version", c->config_protocol_version) &&
          l.u("controller_id", c->controller_id) && l.i("fmnodeid", c->fmnodeid) &&
          l.name("hostname", c->hostname, sizeof c->hostname) &&
          l.u("version_stamp", c->version_stamp) && l.u("cnodeid", c->cnodeid) &&
          l.count("nmembers", nmembers, p.lines_left()) && l.finished());
    // A negative expected_id accepts any controller. Otherwise the id in the text must match, so a
    // file copied to another controller's name is refused.
    CHECK(expected_id < 0 || c->controller_id == expected_id ||
          l.refuse("controller_id=" + std::to_string(c->controller_id) + " in the file of controller " +
                   std::to_string(expected_id)));

    TRY(alloc_record(c->routing));
    routing_config_t *r = c->routing;
    int32_t ntcis, ngroups, npolicies;
    // Each count is compared with the remaining lines by itself, not as a sum. If together they
    // ask for too many, next() runs out of lines later and refuses.
    CHECK(p.next("routing") && l.count("ntcis", ntcis, p.lines_left()) &&
          l.count("nstripe_groups", ngroups, p.lines_left()) &&
          l.count("npolicies", npolicies, p.lines_left()) &&
          l.i("other_routes_allowed", r->other_routes_allowed) && l.finished());

    TRY(alloc_array(r->tcis, ntcis));
    r->ntcis = ntcis;
    for (int32_t k = 0; k < ntcis; k++) {
        TRY(alloc_record(r->tcis[k]));
        TRY(parse_tci(p, r->tcis[k]));
    }
    TRY(alloc_array(r->stripe_groups, ngroups));
    r->nstripe_groups = ngroups;
    for (int32_t k = 0; k < ngroups; k++) {
        TRY(alloc_record(r->stripe_groups[k]));
        TRY(parse_stripe_group(p, r->stripe_groups[k]));
    }
    TRY(alloc_array(r->policy, npolicies));
    r->npolicies = npolicies;
    for (int32_t k = 0; k < npolicies; k++) {
        TRY(alloc_record(r->policy[k]));
        TRY(parse_policy(p, r->policy[k]));
    }
    TRY(alloc_array(c->members, nmembers));
    c->nmembers = nmembers;
    for (int32_t k = 0; k < nmembers; k++) {
        TRY(alloc_record(c->members[k]));
        TRY(parse_member(p, c->members[k]));
    }

    // Both lists must be there even when empty, as in "installed_tcis 0".
    CHECK(p.next("installed_tcis") && l.ids(lists.installed));
    CHECK(p.next("enabled_tcis") && l.ids(lists.enabled));
    // A file cut off exactly after a newline passes split(); the missing end record is what gives
    // it away.
    CHECK(p.next("end") && l.finished() && p.at_end());
    return OK;
}

#undef TRY
#undef CHECK

} // namespace

int parse_config(const std::string &text, int64_t expected_id, controller_config_t **root,
                 TciLists *lists, ParseRefusal *refusal)
{
    // Held from its first record on: the parse allocates (lines, TCI lists) and may throw.
    TreeOwner tree(static_cast<controller_config_t *>(calloc(1, sizeof(controller_config_t))));
    if (tree == nullptr) {
        return ENOMEM;
    }
    // Filled apart from the caller's lists, so those change only when the whole text has been
    // accepted.
    TciLists parsed;
    Parser p(text);
    Status status = parse_tree(p, expected_id, tree.get(), parsed);
    // The check needs a complete tree, so it runs only after a successful parse. It covers rules
    // for the tree as a whole, where no single line is to blame.
    const char *broken = status == OK ? check_config_tree(tree.get()) : nullptr;
    if (broken != nullptr) {
        status = BAD;
    }
    if (status != OK) {
        // On NOMEM the refusal is left alone, since nothing in the text was at fault.
        if (status == BAD && refusal != nullptr) {
            refusal->line = broken != nullptr ? 0 : p.line_number();
            refusal->reason = broken != nullptr ? broken : p.line.why;
        }
        // The Status values are the errno values themselves, so no translation is needed.
        // Returning here lets the owner release whatever was built.
        return status;
    }
    if (lists != nullptr) {
        *lists = std::move(parsed);
    }
    *root = tree.release();
    return 0;
}
