// Writing the store's text format.
#include "store_format.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Builds the text line by line in a string it holds by reference, so that string must outlive the
// Writer. A line is begin, then any fields, then end; each field brings its own leading blank, so
// no separator is tracked between calls. Nothing checks this order.
class Writer {
public:
    explicit Writer(std::string &out) : out_(out) {}

    void begin(const char *keyword) { out_ += keyword; }
    void end() { out_ += '\n'; }

    void u(const char *name, uint64_t value)
    {
        // The longest uint64_t has 20 digits, so 32 bytes hold any value with its terminator.
        char text[32];
        snprintf(text, sizeof text, "%" PRIu64, value);
        field(name, text);
    }
    void i(const char *name, int64_t value)
    {
        char text[32];
        snprintf(text, sizeof text, "%" PRId64, value);
        field(name, text);
    }
    // Every element is widened to int64_t, so one format serves all integer element types. The
    // values 3, 0, 7 come out as name=3,0,7; a count of 0 leaves name= with nothing after it.
    template <typename T>
    void list(const char *name, const T *values, int count)
    {
        out_ += ' ';
        out_ += name;
        out_ += '=';
        for (int k = 0; k < count; k++) {
            char text[32];
            snprintf(text, sizeof text, k == 0 ? "%" PRId64 : ",%" PRId64, static_cast<int64_t>(values[k]));
            out_ += text;
        }
    }
    // Printable ASCII passes; a blank, the escape '%', the quote and every other byte
    // become %XX, so any byte sequence survives and a name stays one token.
    void name(const char *key, const char *text, size_t size)
    {
        out_ += ' ';
        out_ += key;
        out_ += "=\"";
        // Stops at the terminator or at size, whichever comes first, so an array filled to its
        // last byte without a terminator is not read past its end.
        for (size_t k = 0; k < size && text[k] != '\0'; k++) {
            // Without the unsigned type, a byte such as 0xE9 could be negative and print as
            // FFFFFFE9 instead of E9.
            unsigned char c = static_cast<unsigned char>(text[k]);
            if (c > 0x20 && c < 0x7f && c != '%' && c != '"') {
                out_ += static_cast<char>(c);
            } else {
                char escaped[4];
                snprintf(escaped, sizeof escaped, "%%%02X", c);
                out_ += escaped;
            }
        }
        out_ += '"';
    }
    // Unlike list, this puts the count ahead of blank-separated values: 3 and 5 under
    // installed_tcis give "installed_tcis 2 3 5", and an empty vector gives "installed_tcis 0".
    void ids(const char *keyword, const std::vector<int32_t> &values)
    {
        begin(keyword);
        char text[32];
        snprintf(text, sizeof text, " %zu", values.size());
        out_ += text;
        for (int32_t v : values) {
            snprintf(text, sizeof text, " %" PRId32, v);
            out_ += text;
        }
        end();
    }

private:
    void field(const char *name, const char *value)
    {
        out_ += ' ';
        out_ += name;
        out_ += '=';
        out_ += value;
    }
    std::string &out_;
};

void write_tci(Writer &w, const tci_config_t *t)
{
    w.begin("tci");
    w.u("port", t->port);
    w.u("local_tnode", t->local_tnode);
    w.u("local_gnid", t->local_gnid);
    w.i("route_map_striping", t->route_map_striping);
    w.i("topology_type", t->topology_type);
    w.list("tnode_to_cnode", t->tnode_to_cnode, NTNODES);
    w.list("gnid_to_tnode", t->gnid_to_tnode, NTNODES);
    w.list("tnode_reachable", t->tnode_reachable, NTNODES);
    w.end();
    // A link line carries no index, so its position after the tci line identifies it. Links with
    // present 0 are therefore written too; skipping one would shift those after it.
    for (const link_config_t &l : t->links) {
        w.begin("link");
        w.i("present", l.present);
        w.u("remote_gnid", l.remote_gnid);
        w.u("remote_port", l.remote_port);
        w.u("remote_link_num", l.remote_link_num);
        w.end();
    }
}

void write_policy(Writer &w, const routing_policy_config_t *p)
{
    w.begin("policy");
    w.u("cnodeid", p->cnodeid);
    w.i("tcis_balanced", p->tcis_balanced);
    w.i("striping_important", p->striping_important);
    w.i("forwarding_allowed", p->forwarding_allowed);
    w.i("npreferred_routes", p->npreferred_routes);
    w.end();
    // The policy line above has already announced this count, so exactly that many route lines
    // must follow. Each pointer below the count is dereferenced unchecked.
    for (int32_t k = 0; k < p->npreferred_routes; k++) {
        const preferred_route_config_t *r = p->preferred_routes[k];
        w.begin("route");
        w.i("striping_level", r->striping_level);
        w.i("routing_method", r->routing_method);
        w.i("nswitches", r->nswitches);
        // All NSWITCHES slots are written, whatever nswitches says.
        w.list("switches", r->switches, NSWITCHES);
        w.i("route_type", r->route_type);
        // Only one of the two ids is written, and route_type, just before it, tells which. Any
        // type other than ROUTE_BY_TCI takes the second branch.
        if (r->route_type == ROUTE_BY_TCI) {
            w.u("tci_id", r->tci_id);
        } else {
            w.u("stripe_group_id", r->stripe_group_id);
        }
        w.end();
    }
}

void write_member(Writer &w, const member_config_t *m)
{
    w.begin("member");
    w.u("cnodeid", m->cnodeid);
    w.u("fmnodeid", m->fmnodeid);
    // The sizeof bounds the read only while hostname is an array member; for a pointer it would
    // give the pointer's size.
    w.name("hostname", m->hostname, sizeof m->hostname);
    w.list("exported_ncslices", m->exported_ncslices, NNCSLICES);
    w.list("imported_ncslices", m->imported_ncslices, NNCSLICES);
    w.u("comm_ncslice", m->comm_ncslice);
    w.u("comm_offset", m->comm_offset);
    w.u("local_offset", m->local_offset);
    w.end();
}

} // namespace

// Appends to out without clearing it, so a caller reusing a string empties it first, as
// record_tcis does. The tree's counts and pointers are followed as they stand; store_tree and
// save_config run check_config_tree beforehand.
void format_config(const controller_config_t *root, const TciLists &lists, std::string &out)
{
    Writer w(out);
    out += FORMAT_VERSION_LINE;
    out += '\n';
    w.begin("controller");
    w.u("config_protocol_version", root->config_protocol_version);
    w.u("controller_id", root->controller_id);
    w.i("fmnodeid", root->fmnodeid);
    w.name("hostname", root->hostname, sizeof root->hostname);
    w.u("version_stamp", root->version_stamp);
    w.u("cnodeid", root->cnodeid);
    w.i("nmembers", root->nmembers);
    w.end();

    const routing_config_t *r = root->routing;
    w.begin("routing");
    w.i("ntcis", r->ntcis);
    w.i("nstripe_groups", r->nstripe_groups);
    w.i("npolicies", r->npolicies);
    w.i("other_routes_allowed", r->other_routes_allowed);
    w.end();
    for (int32_t k = 0; k < r->ntcis; k++) {
        write_tci(w, r->tcis[k]);
    }
    for (int32_t k = 0; k < r->nstripe_groups; k++) {
        const stripe_group_config_t *g = r->stripe_groups[k];
        w.begin("stripe_group");
        w.u("group_id", g->group_id);
        w.i("ntcis", g->ntcis);
        w.list("tcis", g->tcis, NSTRIPE_TCIS);
        w.end();
    }
    for (int32_t k = 0; k < r->npolicies; k++) {
        write_policy(w, r->policy[k]);
    }
    for (int32_t k = 0; k < root->nmembers; k++) {
        write_member(w, root->members[k]);
    }
    // Both lists are written even when empty, so a newly stored configuration still has the two
    // lines, each with count 0.
    w.ids("installed_tcis", lists.installed);
    w.ids("enabled_tcis", lists.enabled);
    out += "end\n";
}
