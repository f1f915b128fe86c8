#include "tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "alloc_track.h"
#include "sealed.h"
#include "texts.h"

namespace {

std::string at(const std::string &base, int32_t i)
{
    return base + "[" + std::to_string(i) + "]";
}

class Walker {
public:
    Walker(bool heap_known, std::vector<TreeBlock> &blocks) : heap_known_(heap_known), blocks_(blocks) {}

    // Records one block; "" or the fault.
    std::string block(const void *p, size_t size, const std::string &name)
    {
        blocks_.push_back({p, size, name});
        if (!seen_.insert(p).second) {
            return name + " is the same block as another record of the tree (each record is a block of its own)";
        }
        if (heap_known_) {
            size_t have = 0;
            if (!alloc_track::is_heap_block(p, &have)) {
                return name + " is not a block of the standard heap (records come from calloc)";
            }
            if (have < size) {
                return name + " is a block of " + std::to_string(have) + " bytes, the tree needs " +
                       std::to_string(size);
            }
            if (alloc_track::made_by_new(p)) {
                return name + " is a block of C++ new (records come from calloc: the caller releases them with free)";
            }
        }
        return {};
    }

    // A pointer array of count entries at name; "" or the fault. Entries are checked by the caller.
    template <typename T>
    std::string array(T *const *a, int32_t count, const std::string &name, const char *count_name)
    {
        if (count < 0) {
            return std::string(count_name) + " is " + std::to_string(count) + " (a count is 0 or more)";
        }
        if (count == 0) {
            return a == nullptr ? std::string{} : block(a, 0, name);
        }
        if (a == nullptr) {
            return std::string(count_name) + " is " + std::to_string(count) + " and " + name +
                   " is NULL (a positive count has its array)";
        }
        if (std::string f = block(a, static_cast<size_t>(count) * sizeof(T *), name); !f.empty()) {
            return f;
        }
        for (int32_t i = 0; i < count; i++) {
            if (a[i] == nullptr) {
                return at(name, i) + " is NULL (" + count_name + " is " + std::to_string(count) +
                       ": every entry below the count is a record)";
            }
            if (std::string f = block(a[i], sizeof(T), at(name, i)); !f.empty()) {
                return f;
            }
        }
        return {};
    }

private:
    bool heap_known_;
    std::vector<TreeBlock> &blocks_;
    std::set<const void *> seen_;
};

std::string terminated(const char *text, size_t size, const std::string &name)
{
    if (std::memchr(text, '\0', size) == nullptr) {
        return name + " holds no NUL within its " + std::to_string(size) + " bytes";
    }
    return {};
}

std::string in_range(int32_t value, int32_t low, int32_t high, const std::string &name)
{
    if (value < low || value > high) {
        return name + " is " + std::to_string(value) + ", outside " + std::to_string(low) + " to " +
               std::to_string(high);
    }
    return {};
}

// Whether build_tree puts each block on pages of its own (build_tree_on_pages).
bool on_pages = false;

void *zeroed_block(size_t size)
{
    return on_pages ? sealed::page_block(size) : std::calloc(1, size);
}

template <typename T>
T *zeroed()
{
    return static_cast<T *>(zeroed_block(sizeof(T)));
}

template <typename T>
T **pointer_array(int32_t n)
{
    return static_cast<T **>(zeroed_block(static_cast<size_t>(n) * sizeof(T *)));
}

} // namespace

std::string walk_tree(const controller_config_t *root, bool heap_known, std::vector<TreeBlock> &blocks)
{
    if (root == nullptr) {
        return "the root is NULL";
    }
    Walker w(heap_known, blocks);
    std::string f;
    if (!(f = w.block(root, sizeof *root, "root")).empty() ||
        !(f = terminated(root->hostname, sizeof root->hostname, "root->hostname")).empty()) {
        return f;
    }
    const routing_config_t *r = root->routing;
    if (r == nullptr) {
        return "root->routing is NULL (every tree has its routing record)";
    }
    if (!(f = w.block(r, sizeof *r, "root->routing")).empty() ||
        !(f = w.array(r->tcis, r->ntcis, "routing->tcis", "routing->ntcis")).empty()) {
        return f;
    }
    for (int32_t i = 0; i < r->ntcis; i++) {
        if (!(f = in_range(r->tcis[i]->topology_type, 0, 2, at("routing->tcis", i) + "->topology_type")).empty()) {
            return f;
        }
    }
    if (!(f = w.array(r->stripe_groups, r->nstripe_groups, "routing->stripe_groups", "routing->nstripe_groups"))
             .empty() ||
        !(f = w.array(r->policy, r->npolicies, "routing->policy", "routing->npolicies")).empty()) {
        return f;
    }
    for (int32_t i = 0; i < r->npolicies; i++) {
        const routing_policy_config_t *p = r->policy[i];
        std::string name = at("routing->policy", i);
        if (!(f = w.array(p->preferred_routes, p->npreferred_routes, name + "->preferred_routes",
                          (name + "->npreferred_routes").c_str()))
                 .empty()) {
            return f;
        }
        for (int32_t j = 0; j < p->npreferred_routes; j++) {
            const preferred_route_config_t *route = p->preferred_routes[j];
            std::string rname = at(name + "->preferred_routes", j);
            if (!(f = in_range(route->routing_method, 0, 1, rname + "->routing_method")).empty() ||
                !(f = in_range(route->route_type, ROUTE_BY_STRIPE_GROUP, ROUTE_BY_TCI, rname + "->route_type"))
                     .empty()) {
                return f;
            }
        }
    }
    if (!(f = w.array(root->members, root->nmembers, "root->members", "root->nmembers")).empty()) {
        return f;
    }
    for (int32_t i = 0; i < root->nmembers; i++) {
        const member_config_t *m = root->members[i];
        if (!(f = terminated(m->hostname, sizeof m->hostname, at("root->members", i) + "->hostname")).empty()) {
            return f;
        }
    }
    return {};
}

controller_config_t *build_tree_on_pages(int32_t controller_id, int variant)
{
    on_pages = true;
    controller_config_t *root = build_tree(controller_id, variant);
    on_pages = false;
    return root;
}

controller_config_t *build_tree(int32_t controller_id, int variant)
{
    const int v = variant;
    auto *root = zeroed<controller_config_t>();
    root->config_protocol_version = 1 + v;
    root->controller_id = static_cast<uint32_t>(controller_id);
    root->fmnodeid = -1234567890123ll - v;
    std::snprintf(root->hostname, sizeof root->hostname, "%s-%d", KIT_TREE_MARK, v);
    root->version_stamp = 0x0123456789abcdefull + v;
    root->cnodeid = static_cast<uint8_t>(7 + v);
    auto *r = zeroed<routing_config_t>();
    root->routing = r;
    r->other_routes_allowed = v == 0;
    r->ntcis = 2;
    r->tcis = pointer_array<tci_config_t>(r->ntcis);
    for (int32_t i = 0; i < r->ntcis; i++) {
        auto *t = zeroed<tci_config_t>();
        r->tcis[i] = t;
        t->port = static_cast<uint32_t>(i + 2 * v);
        t->local_tnode = static_cast<uint8_t>(3 + i + v);
        t->local_gnid = static_cast<uint16_t>(600 + i + v);
        t->route_map_striping = (i + v) % 2;
        t->topology_type = (i + v) % 3;
        for (int k = 0; k < NTNODES; k++) {
            t->tnode_to_cnode[k] = static_cast<uint8_t>(k + v);
            t->gnid_to_tnode[k] = static_cast<uint8_t>(15 - k);
            t->tnode_reachable[k] = (k + v) % 2;
        }
        t->links[0] = link_config_t{1, static_cast<uint16_t>(700 + v), {0, 0}, 1, 2};
        t->links[2] = link_config_t{1, 9, {0, 0}, static_cast<uint32_t>(3 + v), 0};
    }
    r->nstripe_groups = 1;
    r->stripe_groups = pointer_array<stripe_group_config_t>(1);
    auto *g = zeroed<stripe_group_config_t>();
    r->stripe_groups[0] = g;
    g->group_id = 40 + v;
    g->ntcis = 2;
    g->tcis[0] = 0;
    g->tcis[1] = 1 + v;
    r->npolicies = 1;
    r->policy = pointer_array<routing_policy_config_t>(1);
    auto *p = zeroed<routing_policy_config_t>();
    r->policy[0] = p;
    p->cnodeid = static_cast<uint8_t>(2 + v);
    p->tcis_balanced = 1;
    p->striping_important = v;
    p->forwarding_allowed = 1 - v;
    p->npreferred_routes = 2;
    p->preferred_routes = pointer_array<preferred_route_config_t>(2);
    for (int32_t j = 0; j < 2; j++) {
        auto *route = zeroed<preferred_route_config_t>();
        p->preferred_routes[j] = route;
        route->striping_level = 1 + j + v;
        route->routing_method = (j + v) % 2;
        route->nswitches = 2;
        route->switches[0] = static_cast<uint8_t>(10 + v);
        route->switches[1] = 11;
        route->route_type = j == 0 ? ROUTE_BY_TCI : ROUTE_BY_STRIPE_GROUP;
        route->tci_id = j == 0 ? 1u : 40u + v;
    }
    root->nmembers = 2;
    root->members = pointer_array<member_config_t>(2);
    for (int32_t i = 0; i < 2; i++) {
        auto *m = zeroed<member_config_t>();
        root->members[i] = m;
        m->cnodeid = static_cast<uint8_t>(2 + i + v);
        m->fmnodeid = 5000 + i + v;
        std::snprintf(m->hostname, sizeof m->hostname, "member-%d-%d", i, v);
        m->exported_ncslices[0] = static_cast<uint8_t>(0x20 + i + v);
        m->imported_ncslices[0] = static_cast<uint8_t>(0x30 + i);
        m->imported_ncslices[1] = static_cast<uint8_t>(0x31 + v);
        m->comm_ncslice = static_cast<uint8_t>(0x40 + v);
        m->comm_offset = 0x10000ull * (i + 1 + v);
        m->local_offset = 0x20000ull * (i + 1);
    }
    return root;
}

bool is_kits_tree(const controller_config_t *root)
{
    size_t n = std::strlen(KIT_TREE_MARK);
    return root != nullptr && std::strncmp(root->hostname, KIT_TREE_MARK, n) == 0;
}

namespace {

// Fills a record with the poison, keeping the fields named by keep (its pointers, counts,
// ids and enumerations) as they were.
template <typename T, typename Keep>
void poison_record(T *record, Keep keep)
{
    T kept = *record;
    std::memset(record, POISON, sizeof *record);
    keep(*record, kept);
}

void poison_text(char *text, size_t size)
{
    text[size - 1] = '\0';
}

} // namespace

void poison_tree(controller_config_t *root)
{
    routing_config_t *r = root->routing;
    for (int32_t i = 0; i < r->ntcis; i++) {
        poison_record(r->tcis[i], [](tci_config_t &t, const tci_config_t &k) { t.topology_type = k.topology_type; });
    }
    for (int32_t i = 0; i < r->nstripe_groups; i++) {
        poison_record(r->stripe_groups[i], [](stripe_group_config_t &, const stripe_group_config_t &) {});
    }
    for (int32_t i = 0; i < r->npolicies; i++) {
        routing_policy_config_t *p = r->policy[i];
        for (int32_t j = 0; j < p->npreferred_routes; j++) {
            poison_record(p->preferred_routes[j], [](preferred_route_config_t &q, const preferred_route_config_t &k) {
                q.routing_method = k.routing_method;
                q.route_type = k.route_type;
            });
        }
        poison_record(p, [](routing_policy_config_t &q, const routing_policy_config_t &k) {
            q.npreferred_routes = k.npreferred_routes;
            q.preferred_routes = k.preferred_routes;
        });
    }
    poison_record(r, [](routing_config_t &q, const routing_config_t &k) {
        q.ntcis = k.ntcis;
        q.tcis = k.tcis;
        q.nstripe_groups = k.nstripe_groups;
        q.stripe_groups = k.stripe_groups;
        q.npolicies = k.npolicies;
        q.policy = k.policy;
    });
    for (int32_t i = 0; i < root->nmembers; i++) {
        poison_record(root->members[i], [](member_config_t &, const member_config_t &) {});
        poison_text(root->members[i]->hostname, sizeof root->members[i]->hostname);
    }
    poison_record(root, [](controller_config_t &q, const controller_config_t &k) {
        q.controller_id = k.controller_id;
        q.routing = k.routing;
        q.nmembers = k.nmembers;
        q.members = k.members;
    });
    poison_text(root->hostname, sizeof root->hostname);
}

namespace {

std::map<std::string, std::string> places(const std::string &description)
{
    std::map<std::string, std::string> out;
    std::istringstream lines(description);
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        out[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
    }
    return out;
}

} // namespace

std::string poisoned_place(const std::string &written, const std::string &poisoned, const std::string &read_back)
{
    std::map<std::string, std::string> w = places(written), p = places(poisoned);
    std::istringstream lines(read_back);
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        std::string place = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
        auto in_poison = p.find(place);
        if (in_poison != p.end() && in_poison->second == value && w[place] != value) {
            return place;
        }
    }
    return {};
}

namespace {

controller_config_t *root_only()
{
    auto *root = zeroed<controller_config_t>();
    root->nmembers = 2;  // read before the level below was built
    return root;
}

controller_config_t *counts_of_minus_one()
{
    auto *root = zeroed<controller_config_t>();
    root->nmembers = -1;
    root->routing = zeroed<routing_config_t>();
    root->routing->ntcis = -1;
    root->routing->npolicies = -1;
    return root;
}

controller_config_t *trailing_null_entries()
{
    auto *root = zeroed<controller_config_t>();
    root->routing = zeroed<routing_config_t>();
    root->routing->ntcis = 3;
    root->routing->tcis = pointer_array<tci_config_t>(3);
    root->routing->tcis[0] = zeroed<tci_config_t>();
    root->routing->npolicies = 2;
    root->routing->policy = pointer_array<routing_policy_config_t>(2);
    root->routing->policy[0] = zeroed<routing_policy_config_t>();
    root->routing->policy[0]->npreferred_routes = 4;  // its array was never allocated
    root->nmembers = 2;
    root->members = pointer_array<member_config_t>(2);
    root->members[0] = zeroed<member_config_t>();
    return root;
}

controller_config_t *zero_size_arrays()
{
    auto *root = zeroed<controller_config_t>();
    root->routing = zeroed<routing_config_t>();
    root->routing->tcis = pointer_array<tci_config_t>(0);
    root->routing->stripe_groups = pointer_array<stripe_group_config_t>(0);
    root->routing->policy = pointer_array<routing_policy_config_t>(0);
    root->members = pointer_array<member_config_t>(0);
    return root;
}

controller_config_t *complete()
{
    return build_tree(0, 0);
}

} // namespace

const std::vector<PartialTree> &partial_trees()
{
    static const std::vector<PartialTree> trees = {
        {"a complete tree", complete},
        {"a root whose count is set and whose routing and member slots are NULL", root_only},
        {"counts of -1 with NULL arrays", counts_of_minus_one},
        {"pointer arrays whose trailing entries are NULL", trailing_null_entries},
        {"zero-size pointer arrays", zero_size_arrays},
    };
    return trees;
}

namespace {

void bytes_line(std::ostringstream &out, const std::string &name, const uint8_t *b, size_t n)
{
    out << name << "=";
    for (size_t i = 0; i < n; i++) {
        out << (i ? "," : "") << static_cast<int>(b[i]);
    }
    out << "\n";
}

} // namespace

std::string describe_tree(const controller_config_t *root)
{
    std::ostringstream out;
    out << "root->config_protocol_version=" << root->config_protocol_version << "\n"
        << "root->controller_id=" << root->controller_id << "\n"
        << "root->fmnodeid=" << root->fmnodeid << "\n"
        << "root->hostname=" << std::string(root->hostname, strnlen(root->hostname, sizeof root->hostname)) << "\n"
        << "root->version_stamp=" << root->version_stamp << "\n"
        << "root->cnodeid=" << static_cast<int>(root->cnodeid) << "\n"
        << "root->nmembers=" << root->nmembers << "\n";
    const routing_config_t *r = root->routing;
    out << "routing->ntcis=" << r->ntcis << "\nrouting->nstripe_groups=" << r->nstripe_groups
        << "\nrouting->npolicies=" << r->npolicies << "\nrouting->other_routes_allowed=" << r->other_routes_allowed
        << "\n";
    for (int32_t i = 0; i < r->ntcis; i++) {
        const tci_config_t *t = r->tcis[i];
        std::string n = at("routing->tcis", i) + "->";
        out << n << "port=" << t->port << "\n" << n << "local_tnode=" << static_cast<int>(t->local_tnode) << "\n"
            << n << "local_gnid=" << t->local_gnid << "\n" << n << "route_map_striping=" << t->route_map_striping
            << "\n" << n << "topology_type=" << t->topology_type << "\n";
        bytes_line(out, n + "tnode_to_cnode", t->tnode_to_cnode, NTNODES);
        bytes_line(out, n + "gnid_to_tnode", t->gnid_to_tnode, NTNODES);
        out << n << "tnode_reachable=";
        for (int k = 0; k < NTNODES; k++) {
            out << (k ? "," : "") << t->tnode_reachable[k];
        }
        out << "\n";
        for (int k = 0; k < NLINKS; k++) {
            const link_config_t &l = t->links[k];
            out << n << "links[" << k << "]=" << l.present << "," << l.remote_gnid << "," << l.remote_port << ","
                << l.remote_link_num << "\n";
        }
    }
    for (int32_t i = 0; i < r->nstripe_groups; i++) {
        const stripe_group_config_t *g = r->stripe_groups[i];
        std::string n = at("routing->stripe_groups", i) + "->";
        out << n << "group_id=" << g->group_id << "\n" << n << "ntcis=" << g->ntcis << "\n" << n << "tcis=";
        for (int k = 0; k < NSTRIPE_TCIS; k++) {
            out << (k ? "," : "") << g->tcis[k];
        }
        out << "\n";
    }
    for (int32_t i = 0; i < r->npolicies; i++) {
        const routing_policy_config_t *p = r->policy[i];
        std::string n = at("routing->policy", i) + "->";
        out << n << "cnodeid=" << static_cast<int>(p->cnodeid) << "\n" << n << "tcis_balanced=" << p->tcis_balanced
            << "\n" << n << "striping_important=" << p->striping_important << "\n" << n
            << "forwarding_allowed=" << p->forwarding_allowed << "\n" << n
            << "npreferred_routes=" << p->npreferred_routes << "\n";
        for (int32_t j = 0; j < p->npreferred_routes; j++) {
            const preferred_route_config_t *route = p->preferred_routes[j];
            std::string m = at(n + "preferred_routes", j) + "->";
            out << m << "striping_level=" << route->striping_level << "\n" << m
                << "routing_method=" << route->routing_method << "\n" << m << "nswitches=" << route->nswitches
                << "\n";
            bytes_line(out, m + "switches", route->switches, NSWITCHES);
            out << m << "route_type=" << route->route_type << "\n" << m << "tci_id=" << route->tci_id << "\n";
        }
    }
    for (int32_t i = 0; i < root->nmembers; i++) {
        const member_config_t *m = root->members[i];
        std::string n = at("root->members", i) + "->";
        out << n << "cnodeid=" << static_cast<int>(m->cnodeid) << "\n" << n << "fmnodeid=" << m->fmnodeid << "\n"
            << n << "hostname=" << std::string(m->hostname, strnlen(m->hostname, sizeof m->hostname)) << "\n";
        bytes_line(out, n + "exported_ncslices", m->exported_ncslices, NNCSLICES);
        bytes_line(out, n + "imported_ncslices", m->imported_ncslices, NNCSLICES);
        out << n << "comm_ncslice=" << static_cast<int>(m->comm_ncslice) << "\n" << n
            << "comm_offset=" << m->comm_offset << "\n" << n << "local_offset=" << m->local_offset << "\n";
    }
    return out.str();
}

std::string first_difference(const std::string &expected, const std::string &actual, const char *first,
                             const char *second)
{
    std::istringstream a(expected), b(actual);
    std::string la, lb;
    while (true) {
        bool ha = static_cast<bool>(std::getline(a, la));
        bool hb = static_cast<bool>(std::getline(b, lb));
        if (!ha && !hb) {
            return {};
        }
        if (!ha || !hb || la != lb) {
            std::string place = (ha ? la : lb).substr(0, (ha ? la : lb).find('='));
            auto value = [](bool has, const std::string &line) {
                return has ? line.substr(line.find('=') + 1) : std::string("(nothing)");
            };
            return place + ": " + first + " " + value(ha, la) + ", " + second + " " + value(hb, lb);
        }
    }
}

std::string tree_texts(const controller_config_t *root)
{
    auto check = [](const char *text, size_t size, const std::string &name) {
        std::string fault = text_encoding_fault(text, strnlen(text, size));
        return fault.empty() ? fault : name + " is " + fault;
    };
    std::string fault = check(root->hostname, sizeof root->hostname, "root->hostname");
    for (int32_t i = 0; fault.empty() && i < root->nmembers; i++) {
        const member_config_t *m = root->members[i];
        fault = check(m->hostname, sizeof m->hostname, "root->members[" + std::to_string(i) + "]->hostname");
    }
    return fault;
}
