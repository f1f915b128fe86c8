// Reader of the fabric description file. One directive a line; "#" starts a comment;
// blank lines are ignored. Each directive is a word followed by key=value fields, in any
// order, each at most once:
//
//   tci   key=K port=P controller=C
//   link  tci=K link=L remote_cnode=N remote_tnode=T remote_port=RP remote_link=RL status=S [fill=B]
//   route controller=C host=H [state=S] [info_a=A] [info_b=B] [info_c=C]
//   via   tci=K [info_a=A] [info_b=B]
//   hop   link=L [info_a=A] [info_b=B] [info_c=C]
//
// A link belongs to a declared TCI, whose controller and port it reports; fill sets its 60
// further bytes (0 by default). A route leads toward host H through controller C; state -1
// declares that there is no route. Its via lines (at most 4) name the TCIs it leaves by,
// each a TCI of the route's controller, and each via's hop lines (at most 4) name links of
// that TCI. Numbers are decimal or 0x hexadecimal, within 32 bits; omitted values are 0.
#include "fabric.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <istream>
#include <streambuf>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unordered_map>
#include <unistd.h>
#include <utility>

#include "bounded_read.h"
#include "unique_fd.h"

namespace zezoded {

namespace {

constexpr size_t HOST_MAX = 24;  // the longest name a caller hands over

struct ParseError {
    std::string text;
};

// The words of a line, split at blanks and tabs.
std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) {
            i++;
        }
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
            i++;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

class Fields {
public:
    explicit Fields(const std::vector<std::string_view> &words)
    {
        for (size_t w = 1; w < words.size(); w++) {
            std::string_view word = words[w];
            size_t eq = word.find('=');
            if (eq == std::string_view::npos || eq == 0) {
                throw ParseError{"expected key=value, found \"" + std::string(word) + "\""};
            }
            std::string_view key = word.substr(0, eq);
            if (find(key) != nullptr) {
                throw ParseError{"\"" + std::string(key) + "\" given twice"};
            }
            values_.emplace_back(key, word.substr(eq + 1));
        }
    }

    // Refuses every key not among the allowed ones.
    void allow(std::initializer_list<const char *> keys) const
    {
        for (const auto &kv : values_) {
            bool known = false;
            for (const char *k : keys) {
                known = known || kv.first == k;
            }
            if (!known) {
                throw ParseError{"unknown key \"" + std::string(kv.first) + "\""};
            }
        }
    }

    bool has(const char *key) const { return find(key) != nullptr; }

    std::string text(const char *key) const
    {
        const std::string_view *value = find(key);
        if (value == nullptr) {
            throw ParseError{std::string("missing ") + key + "="};
        }
        return std::string(*value);
    }

    // Decimal, or hexadecimal after 0x or 0X, either with an optional sign. Leading zeros
    // are decimal: 010 is ten, not eight.
    int32_t number(const char *key, long long min = INT32_MIN, long long max = INT32_MAX) const
    {
        std::string value = text(key);
        size_t at = !value.empty() && (value[0] == '+' || value[0] == '-') ? 1 : 0;
        bool hex = value.compare(at, 2, "0x") == 0 || value.compare(at, 2, "0X") == 0;
        // A digit follows the optional sign: strtoll alone would also accept leading white space.
        bool digit_first = at < value.size() && std::isdigit(static_cast<unsigned char>(value[at]));
        errno = 0;
        char *end = nullptr;
        long long n = std::strtoll(value.c_str(), &end, hex ? 16 : 10);
        if (!digit_first || *end != '\0' || errno == ERANGE || n < min || n > max) {
            throw ParseError{std::string(key) + "=" + value + " is not a number from " + std::to_string(min) +
                             " to " + std::to_string(max)};
        }
        return static_cast<int32_t>(n);
    }

    int32_t number_or(const char *key, int32_t fallback) const { return has(key) ? number(key) : fallback; }

private:
    const std::string_view *find(std::string_view key) const
    {
        for (const auto &kv : values_) {
            if (kv.first == key) {
                return &kv.second;
            }
        }
        return nullptr;
    }

    std::vector<std::pair<std::string_view, std::string_view>> values_;
};

class Reader {
public:
    Fabric fabric;

    void line(const std::string &raw)
    {
        std::string_view content(raw);
        content = content.substr(0, content.find('#'));
        std::vector<std::string_view> words = split(content);
        if (words.empty()) {
            return;
        }
        std::string_view directive = words[0];
        Fields f(words);
        if (directive == "tci") {
            tci(f);
        } else if (directive == "link") {
            link(f);
        } else if (directive == "route") {
            route(f);
        } else if (directive == "via") {
            via(f);
        } else if (directive == "hop") {
            hop(f);
        } else {
            throw ParseError{"unknown directive \"" + std::string(directive) + "\""};
        }
    }

private:
    const Tci *find_tci(int32_t key) const
    {
        auto it = tci_index_.find(key);
        return it == tci_index_.end() ? nullptr : &fabric.tcis[it->second];
    }

    void tci(const Fields &f)
    {
        f.allow({"key", "port", "controller"});
        tci_portid_t id{f.number("key"), f.number("port"), f.number("controller")};
        if (find_tci(id.tci_key) != nullptr) {
            throw ParseError{"tci key=" + std::to_string(id.tci_key) + " declared twice"};
        }
        tci_index_[id.tci_key] = fabric.tcis.size();
        fabric.tcis.push_back({id});
    }

    void link(const Fields &f)
    {
        f.allow({"tci", "link", "remote_cnode", "remote_tnode", "remote_port", "remote_link", "status", "fill"});
        int32_t key = f.number("tci");
        const Tci *t = find_tci(key);
        if (t == nullptr) {
            throw ParseError{"link of undeclared tci " + std::to_string(key)};
        }
        link_kstat_t r{};
        r.controller_id = t->identity.controller_id;
        r.local_tci_port = t->identity.portid;
        r.local_link = f.number("link");
        r.remote_cnodeid = f.number("remote_cnode");
        r.remote_tnodeid = f.number("remote_tnode");
        r.remote_tci_port = f.number("remote_port");
        r.remote_link = f.number("remote_link");
        r.status = f.number("status");
        std::memset(r.further, f.has("fill") ? f.number("fill", 0, 255) : 0, sizeof r.further);
        if (find_link(key, r.local_link) != SIZE_MAX) {
            throw ParseError{"link " + std::to_string(r.local_link) + " of tci " + std::to_string(key) +
                             " declared twice"};
        }
        link_index_[link_id(key, r.local_link)] = fabric.links.size();
        fabric.links_of_tci[key].push_back(fabric.links.size());
        fabric.links.push_back({key, r});
    }

    size_t find_link(int32_t key, int32_t link) const
    {
        auto it = link_index_.find(link_id(key, link));
        return it == link_index_.end() ? SIZE_MAX : it->second;
    }

    void route(const Fields &f)
    {
        f.allow({"controller", "host", "state", "info_a", "info_b", "info_c"});
        Route r{};
        r.controller_id = f.number("controller");
        r.host = f.text("host");
        if (r.host.empty() || r.host.size() > HOST_MAX || r.host.find('.') != std::string::npos) {
            throw ParseError{"host \"" + r.host + "\": 1 to 24 characters without \".\""};
        }
        if (!fabric.route_index.emplace(std::make_pair(r.controller_id, r.host), fabric.routes.size()).second) {
            throw ParseError{"route toward " + r.host + " through controller " + std::to_string(r.controller_id) +
                             " declared twice"};
        }
        r.record.route_state = f.number_or("state", 0);
        r.record.route_info_a = f.number_or("info_a", 0);
        r.record.route_info_b = f.number_or("info_b", 0);
        r.record.route_info_c = f.number_or("info_c", 0);
        fabric.routes.push_back(r);
        via_tcis_.clear();
    }

    void via(const Fields &f)
    {
        f.allow({"tci", "info_a", "info_b"});
        if (fabric.routes.empty()) {
            throw ParseError{"via before any route"};
        }
        Route &r = fabric.routes.back();
        if (r.record.route_state == ROUTE_STATE_NONE) {
            throw ParseError{"via of a route declared absent (state=-1)"};
        }
        if (r.record.ntcis == ROUTE_MAX_TCIS) {
            throw ParseError{"a route leaves by at most 4 TCIs"};
        }
        int32_t key = f.number("tci");
        const Tci *t = find_tci(key);
        if (t == nullptr || t->identity.controller_id != r.controller_id) {
            throw ParseError{"via tci " + std::to_string(key) + ": no such TCI of controller " +
                             std::to_string(r.controller_id)};
        }
        int i = r.record.ntcis++;
        r.record.tci_info_a[i] = f.number_or("info_a", 0);
        r.record.tci_info_b[i] = f.number_or("info_b", 0);
        via_tcis_.push_back(key);
    }

    void hop(const Fields &f)
    {
        f.allow({"link", "info_a", "info_b", "info_c"});
        if (fabric.routes.empty() || fabric.routes.back().record.ntcis == 0) {
            throw ParseError{"hop before any via"};
        }
        Route &r = fabric.routes.back();
        int i = r.record.ntcis - 1;
        if (r.record.nlinks[i] == ROUTE_MAX_LINKS) {
            throw ParseError{"a via holds at most 4 hops"};
        }
        int32_t key = via_tcis_.back();
        int32_t number = f.number("link");
        size_t index = find_link(key, number);
        if (index == SIZE_MAX) {
            throw ParseError{"hop link " + std::to_string(number) + ": no such link of tci " + std::to_string(key)};
        }
        int j = r.record.nlinks[i]++;
        r.record.link_info_a[i][j] = f.number_or("info_a", 0);
        r.record.link_info_b[i][j] = f.number_or("info_b", 0);
        r.record.link_info_c[i][j] = f.number_or("info_c", 0);
        r.hops.push_back({index});
    }

    static uint64_t link_id(int32_t key, int32_t link)
    {
        return static_cast<uint64_t>(static_cast<uint32_t>(key)) << 32 | static_cast<uint32_t>(link);
    }

    std::unordered_map<int32_t, size_t> tci_index_;    // by TCI key, into fabric.tcis
    std::unordered_map<uint64_t, size_t> link_index_;  // by TCI key and link number
    std::vector<int32_t> via_tcis_;                    // the TCI of each via of the latest route
};

} // namespace

std::string fabric_path()
{
    const char *env = std::getenv("ZEZODED_FABRIC");
    return env != nullptr && *env != '\0' ? env : DEFAULT_FABRIC_PATH;
}

std::shared_ptr<const Fabric> parse_fabric(std::istream &in, const std::string &path, std::string &refusal)
{
    Reader reader;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        number++;
        try {
            reader.line(text);
        } catch (const ParseError &e) {
            refusal = "zezoded: " + path + ":" + std::to_string(number) + ": " + e.text + "\n";
            return std::make_shared<const Fabric>();
        }
    }
    if (in.bad()) {
        refusal = "zezoded: " + path + ": read error\n";
        return std::make_shared<const Fabric>();
    }
    return std::make_shared<const Fabric>(std::move(reader.fabric));
}

namespace {

// A file that is not read, with the reason: "zezoded: PATH: REASON".
constexpr const char *NOT_REGULAR_REASON = "not a regular file";
constexpr const char *TOO_LARGE_REASON = "larger than the limit of %zu bytes";

std::string refusal_line(const std::string &path, int err)
{
    char reason[128];
    if (err == EINVAL) {
        std::snprintf(reason, sizeof reason, "%s", NOT_REGULAR_REASON);
    } else if (err == EFBIG) {
        std::snprintf(reason, sizeof reason, TOO_LARGE_REASON, MAX_FABRIC_FILE_BYTES);
    } else {
        std::snprintf(reason, sizeof reason, "%s", std::strerror(err));
    }
    return "zezoded: " + path + ": " + reason + "\n";
}

// What a reading of the file gave: the fabric, or the message of its refusal.
struct Reading {
    std::shared_ptr<const Fabric> fabric = std::make_shared<const Fabric>();
    std::string refusal;
};

// A stream over a text read whole, without the copy an istringstream would make.
struct TextBuffer : std::streambuf {
    explicit TextBuffer(std::string &text)
    {
        setg(text.data(), text.data(), text.data() + text.size());
    }
};

// The file at path as opened and parsed. Opened without waiting, so that a FIFO swapped in
// after the stat cannot block the caller; only a regular file within the limit is read.
Reading parse_file(const std::string &path)
{
    Reading reading;
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    std::string text;
    int err = fd ? read_regular_file(fd.get(), MAX_FABRIC_FILE_BYTES, text) : errno;
    if (err == ENOENT) {
        return reading;  // gone since the stat: no fabric, as for no file
    }
    if (err != 0) {
        reading.refusal = refusal_line(path, err);
        return reading;
    }
    TextBuffer buffer(text);
    std::istream in(&buffer);
    reading.fabric = parse_fabric(in, path, reading.refusal);
    return reading;
}

// The identity of one version of the file.
struct Version {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime, ctime;

    bool operator==(const Version &o) const
    {
        return path == o.path && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::mutex cache_lock;
Version cached_version{};
Reading cached;
timespec cached_at{};  // when cached was parsed

// File time stamps may tick coarsely: a file changed shortly before it was parsed could
// change again with the same stamps and size. Such a reading is not trusted; once the file
// has stood still for this long before a parse, any later write shows in its stamps.
constexpr long long RACY_NS = 100LL * 1000 * 1000;

long long ns_of(const timespec &t)
{
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool racy(const Version &v, const timespec &parsed_at)
{
    long long changed = std::max(ns_of(v.mtime), ns_of(v.ctime));
    return ns_of(parsed_at) - changed < RACY_NS;
}

} // namespace

std::shared_ptr<const Fabric> load_fabric()
{
    std::string path = fabric_path();
    struct stat st {};
    Reading reading;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return reading.fabric;
        }
        reading.refusal = refusal_line(path, errno);
    } else if (!S_ISREG(st.st_mode)) {
        reading.refusal = refusal_line(path, EINVAL);
    } else {
        // Parsed outside the lock: a slow file holds up only its own reader, and the lock's
        // holders only copy a pointer.
        Version now{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        bool known;
        {
            std::lock_guard<std::mutex> hold(cache_lock);
            known = cached_version == now && !racy(cached_version, cached_at);
            if (known) {
                reading = cached;
            }
        }
        if (!known) {
            timespec parsed_at;
            clock_gettime(CLOCK_REALTIME, &parsed_at);
            reading = parse_file(path);
            std::lock_guard<std::mutex> hold(cache_lock);
            cached = reading;
            cached_version = now;
            cached_at = parsed_at;
        }
    }
    if (!reading.refusal.empty()) {
        std::fputs(reading.refusal.c_str(), stderr);
    }
    return reading.fabric;
}

} // namespace zezoded
