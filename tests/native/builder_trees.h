// Configuration trees for the builder and query tests, allocated record by record with
// calloc as the configuration library hands them out (and as its release frees them).
#ifndef DIVIZIRA_BUILDER_TREES_H
#define DIVIZIRA_BUILDER_TREES_H

#include <cstdlib>
#include <cstring>

#include "config_records.h"

template <typename T>
T *zeroed(size_t n = 1)
{
    return static_cast<T *>(std::calloc(n, sizeof(T)));
}

// Pointer array of n fresh zero records (a zero-size array for n 0).
template <typename T>
T **records(int n)
{
    T **array = zeroed<T *>(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        array[i] = zeroed<T>();
    }
    return array;
}

// Every level present with the given counts and zero records; policies without routes.
inline controller_config_t *tree_with(int ntcis, int ngroups, int npolicies, int nmembers)
{
    auto *root = zeroed<controller_config_t>();
    root->routing = zeroed<routing_config_t>();
    root->routing->ntcis = ntcis;
    root->routing->tcis = records<tci_config_t>(ntcis);
    root->routing->nstripe_groups = ngroups;
    root->routing->stripe_groups = records<stripe_group_config_t>(ngroups);
    root->routing->npolicies = npolicies;
    root->routing->policy = records<routing_policy_config_t>(npolicies);
    for (int i = 0; i < npolicies; i++) {
        root->routing->policy[i]->preferred_routes = records<preferred_route_config_t>(0);
    }
    root->nmembers = nmembers;
    root->members = records<member_config_t>(nmembers);
    return root;
}

inline controller_config_t *empty_tree()
{
    return tree_with(0, 0, 0, 0);
}

inline void set_routes(routing_policy_config_t *policy, int n)
{
    std::free(policy->preferred_routes);
    policy->npreferred_routes = n;
    policy->preferred_routes = records<preferred_route_config_t>(n);
}

inline void set_text(char *buffer, const char *text)
{
    std::strcpy(buffer, text);
}

// One of everything with distinct values, including unsigned values of 2^31 and more
// that arrive negative, the widest uint8 and uint16, and both route types.
inline controller_config_t *sample_tree()
{
    controller_config_t *root = tree_with(1, 1, 1, 2);
    root->config_protocol_version = 0x80000000u;
    root->controller_id = 7;
    root->fmnodeid = -5;
    set_text(root->hostname, "ctl");
    root->version_stamp = 0x8000000000000001ull;
    root->cnodeid = 255;

    routing_config_t *r = root->routing;
    r->other_routes_allowed = 1;
    tci_config_t *t = r->tcis[0];
    t->port = 0xFFFFFFFFu;
    t->local_tnode = 4;
    t->local_gnid = 65535;
    t->route_map_striping = 1;
    t->topology_type = 2;
    t->tnode_reachable[1] = 1;
    t->tnode_to_cnode[1] = 201;
    t->gnid_to_tnode[1] = 9;
    t->links[0] = link_config_t{1, 300, {0, 0}, 0x80000000u, 2};
    t->links[2] = link_config_t{1, 1, {0, 0}, 5, 0xFFFFFFFEu};

    stripe_group_config_t *g = r->stripe_groups[0];
    g->group_id = 0x90000000u;
    g->ntcis = 2;
    g->tcis[0] = 11;
    g->tcis[1] = 0xFFFFFFFFu;

    routing_policy_config_t *p = r->policy[0];
    p->cnodeid = 3;
    p->tcis_balanced = 1;
    p->striping_important = 0;
    p->forwarding_allowed = 1;
    set_routes(p, 2);
    preferred_route_config_t *by_group = p->preferred_routes[0];
    by_group->striping_level = -1;
    by_group->routing_method = 1;
    by_group->nswitches = 2;
    by_group->switches[0] = 250;
    by_group->switches[37] = 7;
    by_group->route_type = ROUTE_BY_STRIPE_GROUP;
    by_group->stripe_group_id = 0x90000000u;
    preferred_route_config_t *by_tci = p->preferred_routes[1];
    by_tci->route_type = ROUTE_BY_TCI;
    by_tci->tci_id = 12;

    member_config_t *m = root->members[0];
    m->cnodeid = 200;
    m->fmnodeid = 0x8000000000000000ull;
    set_text(m->hostname, "m0");
    m->exported_ncslices[0] = 255;
    m->exported_ncslices[7] = 1;
    m->imported_ncslices[1] = 128;
    m->comm_ncslice = 254;
    m->comm_offset = 0xFFFFFFFFFFFFFFFFull;
    m->local_offset = 0x100000000ull;
    member_config_t *m1 = root->members[1];
    m1->cnodeid = 1;
    set_text(m1->hostname, "m1");
    return root;
}

#endif
