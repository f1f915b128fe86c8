/*
 * Builds controller configuration trees out of zeroed records and compares two such trees until
 * the first difference. The builders hang a routing record and a member level below the
 * controller, and TCI, stripe group and policy levels below the routing; a level is a count beside
 * an array of pointers. The comparison walks both trees in step and passes one Differ along, which
 * keeps the first mismatch and ignores later ones. A level's records are read only once its counts
 * agree and its arrays exist, so trees of different shape can be compared too.
 */
#include "trees.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "trsmconf.h"

// A default-constructed holder has a null root and releases nothing. Copying is deleted in the
// class, so a copy can't free the same tree a second time.
TreePtr::~TreePtr()
{
    if (root != nullptr) {
        trsm_free_config(root);
    }
}

namespace {

// The zeroed memory matters: counts, pointers and fields that a builder leaves out must read as 0
// or null, and diff_trees compares several of them.
template <typename T>
T *record()
{
    return static_cast<T *>(calloc(1, sizeof(T)));
}

// n must not be negative, as the cast would turn it into a huge size. For n = 0 calloc may return
// null or a unique pointer, and Differ::level accepts either.
template <typename T>
T **array(int32_t n)
{
    return static_cast<T **>(calloc(static_cast<size_t>(n), sizeof(T *)));
}

// Cuts the name to size - 1 bytes, so the field always ends in a NUL: with size 4, "abcdef" is
// stored as "abc". size must be at least 1, or size - 1 wraps around.
void set_name(char *dst, size_t size, const std::string &name)
{
    memset(dst, 0, size);
    memcpy(dst, name.data(), name.size() < size - 1 ? name.size() : size - 1);
}

} // namespace

// The counts are never set and stay 0 from calloc. The routing record is still allocated, because
// diff_trees reports a null routing as a difference.
controller_config_t *make_empty_tree(uint32_t controller_id)
{
    auto *c = record<controller_config_t>();
    c->controller_id = controller_id;
    c->routing = record<routing_config_t>();
    c->routing->tcis = array<tci_config_t>(0);
    c->routing->stripe_groups = array<stripe_group_config_t>(0);
    c->routing->policy = array<routing_policy_config_t>(0);
    c->members = array<member_config_t>(0);
    return c;
}

// variant must lie between 0 and 17: a negative one overflows the fmnodeid sum, and from 18 on the
// shift for comm_offset reaches 64 bits.
controller_config_t *make_rich_tree(uint32_t controller_id, int variant)
{
    const uint8_t v = static_cast<uint8_t>(variant);
    auto *c = record<controller_config_t>();
    c->config_protocol_version = 3 + v;
    c->controller_id = controller_id;
    c->fmnodeid = std::numeric_limits<int64_t>::min() + variant;
    set_name(c->hostname, sizeof c->hostname, std::string(255, 'c'));  // the longest
    c->version_stamp = std::numeric_limits<uint64_t>::max() - v;
    c->cnodeid = 255;

    routing_config_t *r = c->routing = record<routing_config_t>();
    r->other_routes_allowed = 1;
    r->ntcis = 3;
    r->tcis = array<tci_config_t>(3);
    for (int k = 0; k < 3; k++) {
        tci_config_t *t = r->tcis[k] = record<tci_config_t>();
        // With variant 0 the ports are 10, 11 and 4294967295; the last one doesn't move with the
        // variant.
        t->port = k == 2 ? std::numeric_limits<uint32_t>::max() : 10u + k + v;
        t->local_tnode = static_cast<uint8_t>(k + 1);
        t->local_gnid = static_cast<uint16_t>(k == 1 ? 65535 : 100 + k);
        t->route_map_striping = k % 2;
        t->topology_type = k;  // 0, 1 and 2
        for (int n = 0; n < NTNODES; n++) {
            // The cast keeps the low eight bits: n = 15 with k = 2 gives 242, and n = 16 would
            // start again at 2.
            t->tnode_to_cnode[n] = static_cast<uint8_t>(n * 16 + k);
            t->gnid_to_tnode[n] = static_cast<uint8_t>(255 - n);
            t->tnode_reachable[n] = (n + k) % 3 == 0;
        }
        for (int n = 0; n < NLINKS; n++) {
            link_config_t &l = t->links[n];
            // TCIs 0 and 2 have their odd links present, TCI 1 its even ones.
            l.present = (n + k) % 2;  // present and absent (absent keeps zeros)
            if (l.present) {
                l.remote_gnid = static_cast<uint16_t>(500 + n);
                // The value lies above the signed 32-bit maximum, so a store that passes ports
                // through a signed type shows up as a difference.
                l.remote_port = 4000000000u + n;
                l.remote_link_num = static_cast<uint32_t>(n);
            }
        }
    }
    r->nstripe_groups = 2;
    r->stripe_groups = array<stripe_group_config_t>(2);
    for (int k = 0; k < 2; k++) {
        stripe_group_config_t *g = r->stripe_groups[k] = record<stripe_group_config_t>();
        g->group_id = 70u + k;
        g->ntcis = k == 0 ? 2 : -7;  // taken as given, never checked against tcis[]
        for (int n = 0; n < NSTRIPE_TCIS; n++) {
            g->tcis[n] = k == 0 ? static_cast<uint32_t>(n) : std::numeric_limits<uint32_t>::max();
        }
    }
    r->npolicies = 3;
    r->policy = array<routing_policy_config_t>(3);
    for (int k = 0; k < 3; k++) {
        routing_policy_config_t *p = r->policy[k] = record<routing_policy_config_t>();
        p->cnodeid = static_cast<uint8_t>(k + v);
        p->tcis_balanced = k == 0;
        p->striping_important = k == 1;
        p->forwarding_allowed = 1;
        // Must be set before the next two steps, which take the array size and the loop bound from
        // it.
        p->npreferred_routes = k == 2 ? 0 : 2;  // the last policy has no routes
        p->preferred_routes = array<preferred_route_config_t>(p->npreferred_routes);
        for (int n = 0; n < p->npreferred_routes; n++) {
            preferred_route_config_t *route = p->preferred_routes[n] = record<preferred_route_config_t>();
            route->striping_level = n == 0 ? std::numeric_limits<int32_t>::min() : 4;
            route->routing_method = n;
            route->nswitches = 38 + n;
            // Fills the whole array whatever nswitches says, since diff_policy compares all of its
            // bytes.
            for (int s = 0; s < NSWITCHES; s++) {
                route->switches[s] = static_cast<uint8_t>(s * 7 + n);
            }
            if (n == 0) {
                route->route_type = ROUTE_BY_TCI;
                route->tci_id = 11u + k;
            } else {
                route->route_type = ROUTE_BY_STRIPE_GROUP;
                route->stripe_group_id = 71u + k;
            }
        }
    }

    // One name for each of the first seven members; the 7 in nmembers and in the choice of name
    // below must follow the length of this list. A \x escape takes in every hex digit after it, so
    // text starting with a digit or a to f can't directly follow one.
    static const std::string names[] = {
        "plain",
        "two words",                                 // blank
        "100%\"quoted\"\t\x01",                      // escape character, quote, controls
        "\xc3\xa9t\xc3\xa9 \xc0\x80 \x80\xff\x7f",   // bytes >= 0x80, modified UTF-8 NUL, DEL
        std::string(254, 'm'),                       // the longest member name
        std::string(127, '%') + std::string(127, '\xfe'),
        "",
    };
    // Variant 2 gives nine members, the last two named extra7 and extra8.
    const int nmembers = 7 + variant;
    c->nmembers = nmembers;
    c->members = array<member_config_t>(nmembers);
    for (int k = 0; k < nmembers; k++) {
        member_config_t *m = c->members[k] = record<member_config_t>();
        m->cnodeid = static_cast<uint8_t>(k);
        m->fmnodeid = k == 0 ? std::numeric_limits<uint64_t>::max() : 1000u + k;
        set_name(m->hostname, sizeof m->hostname, k < 7 ? names[k] : "extra" + std::to_string(k));
        for (int n = 0; n < NNCSLICES; n++) {
            // Member k uses its first k slices: member 3 exports 1, 2, 3 and imports 200, 201,
            // 202, with zeros after them. Member 0 has none.
            m->exported_ncslices[n] = static_cast<uint8_t>(n < k ? n + 1 : 0);
            m->imported_ncslices[n] = static_cast<uint8_t>(n < k ? 200 + n : 0);
        }
        m->comm_ncslice = static_cast<uint8_t>(k * 30);
        // Sets a single bit above the low 32, from bit 40 for member 0 to bit 46 for member 6, so
        // a value cut to 32 bits would become 0.
        m->comm_offset = uint64_t{1} << (k + 40);
        m->local_offset = std::numeric_limits<uint64_t>::max() - k;
    }
    return c;
}

namespace {

// Appends "<where>.<field>" to diff at the first mismatch.
struct Differ {
    // Empty as long as no mismatch was found; each check tests this first, which is what keeps the
    // earliest difference.
    std::string diff;
    template <typename T>
    void eq(const std::string &where, const char *field, const T &a, const T &b)
    {
        if (diff.empty() && !(a == b)) {
            diff = where + "." + field;
        }
    }
    void bytes(const std::string &where, const char *field, const void *a, const void *b, size_t n)
    {
        if (diff.empty() && memcmp(a, b, n) != 0) {
            diff = where + "." + field;
        }
    }
    // Stops at the NUL, so bytes behind the end of the name don't count, unlike in bytes(). size
    // bounds the read when there is no NUL.
    void text(const std::string &where, const char *field, const char *a, const char *b, size_t size)
    {
        if (diff.empty() && strncmp(a, b, size) != 0) {
            diff = where + "." + field;
        }
    }
    // Returns false after any earlier mismatch as well, not just one in this level. Callers rely
    // on that before they index both arrays with one count: 7 against 8 members yields
    // "controller.nmembers" and no member is read.
    bool level(const std::string &where, const char *field, int32_t na, int32_t nb, const void *a, const void *b)
    {
        eq(where, field, na, nb);
        // An empty level may come without its array.
        if (diff.empty() && na > 0 && (a == nullptr || b == nullptr)) {
            diff = where + "." + field + " array is null";
        }
        return diff.empty();
    }
};

// Both macros expect d, w, a and b under these names in the calling function. BYTES also needs f
// to be a true array, as sizeof gives the compared length.
#define EQ(f) d.eq(w, #f, a->f, b->f)
#define BYTES(f) d.bytes(w, #f, a->f, b->f, sizeof a->f)

void diff_tci(Differ &d, const std::string &w, const tci_config_t *a, const tci_config_t *b)
{
    EQ(port); EQ(local_tnode); EQ(local_gnid); EQ(route_map_striping); EQ(topology_type);
    BYTES(tnode_to_cnode); BYTES(gnid_to_tnode); BYTES(tnode_reachable);
    // Absent links are compared in full too, so their zeros must survive a round trip.
    for (int k = 0; k < NLINKS; k++) {
        std::string lw = w + ".links[" + std::to_string(k) + "]";
        const link_config_t &la = a->links[k], &lb = b->links[k];
        d.eq(lw, "present", la.present, lb.present);
        d.eq(lw, "remote_gnid", la.remote_gnid, lb.remote_gnid);
        d.eq(lw, "remote_port", la.remote_port, lb.remote_port);
        d.eq(lw, "remote_link_num", la.remote_link_num, lb.remote_link_num);
    }
}

void diff_policy(Differ &d, const std::string &w, const routing_policy_config_t *a,
                 const routing_policy_config_t *b)
{
    EQ(cnodeid); EQ(tcis_balanced); EQ(striping_important); EQ(forwarding_allowed);
    // The builders never set this field; it has to come back as the zeros calloc gave it.
    BYTES(reserved);
    if (!d.level(w, "npreferred_routes", a->npreferred_routes, b->npreferred_routes,
                 a->preferred_routes, b->preferred_routes)) {
        return;
    }
    for (int32_t k = 0; k < a->npreferred_routes; k++) {
        std::string rw = w + ".preferred_routes[" + std::to_string(k) + "]";
        const preferred_route_config_t *ra = a->preferred_routes[k], *rb = b->preferred_routes[k];
        d.eq(rw, "striping_level", ra->striping_level, rb->striping_level);
        d.eq(rw, "routing_method", ra->routing_method, rb->routing_method);
        d.eq(rw, "nswitches", ra->nswitches, rb->nswitches);
        d.bytes(rw, "switches", ra->switches, rb->switches, sizeof ra->switches);
        d.eq(rw, "route_type", ra->route_type, rb->route_type);
        d.eq(rw, "tci_id", ra->tci_id, rb->tci_id);
    }
}

void diff_member(Differ &d, const std::string &w, const member_config_t *a, const member_config_t *b)
{
    EQ(cnodeid); EQ(fmnodeid);
    d.text(w, "hostname", a->hostname, b->hostname, sizeof a->hostname);
    BYTES(exported_ncslices); BYTES(imported_ncslices);
    EQ(comm_ncslice); EQ(comm_offset); EQ(local_offset);
}

} // namespace

// Both roots must be non-null. A difference is named by its path, such as
// "tcis[1].links[0].remote_port".
std::string diff_trees(const controller_config_t *a, const controller_config_t *b)
{
    Differ d;
    std::string w = "controller";
    EQ(config_protocol_version); EQ(controller_id); EQ(fmnodeid); EQ(version_stamp); EQ(cnodeid);
    d.text(w, "hostname", a->hostname, b->hostname, sizeof a->hostname);
    // Controller fields were compared before this, so a mismatch among them takes precedence over
    // the missing routing.
    if (a->routing == nullptr || b->routing == nullptr) {
        return d.diff.empty() ? "routing is null" : d.diff;
    }
    const routing_config_t *ra = a->routing, *rb = b->routing;
    d.eq("routing", "other_routes_allowed", ra->other_routes_allowed, rb->other_routes_allowed);
    if (d.level("routing", "ntcis", ra->ntcis, rb->ntcis, ra->tcis, rb->tcis)) {
        for (int32_t k = 0; k < ra->ntcis; k++) {
            diff_tci(d, "tcis[" + std::to_string(k) + "]", ra->tcis[k], rb->tcis[k]);
        }
    }
    if (d.level("routing", "nstripe_groups", ra->nstripe_groups, rb->nstripe_groups, ra->stripe_groups,
                rb->stripe_groups)) {
        for (int32_t k = 0; k < ra->nstripe_groups; k++) {
            std::string gw = "stripe_groups[" + std::to_string(k) + "]";
            const stripe_group_config_t *ga = ra->stripe_groups[k], *gb = rb->stripe_groups[k];
            d.eq(gw, "group_id", ga->group_id, gb->group_id);
            d.eq(gw, "ntcis", ga->ntcis, gb->ntcis);
            // Takes the whole fixed array and not ntcis entries, because ntcis may be any number,
            // such as the -7 in make_rich_tree.
            d.bytes(gw, "tcis", ga->tcis, gb->tcis, sizeof ga->tcis);
        }
    }
    if (d.level("routing", "npolicies", ra->npolicies, rb->npolicies, ra->policy, rb->policy)) {
        for (int32_t k = 0; k < ra->npolicies; k++) {
            diff_policy(d, "policy[" + std::to_string(k) + "]", ra->policy[k], rb->policy[k]);
        }
    }
    if (d.level(w, "nmembers", a->nmembers, b->nmembers, a->members, b->members)) {
        for (int32_t k = 0; k < a->nmembers; k++) {
            diff_member(d, "members[" + std::to_string(k) + "]", a->members[k], b->members[k]);
        }
    }
    return d.diff;
}
