/*
 * Releases a controller configuration tree and checks that one is complete. Both operations walk
 * the same shape: the root, its routing record, the TCI, stripe group and policy levels with the
 * routes under each policy, and the members. Releasing copes with a partly built tree, while the
 * check demands a whole one and stops at the first broken rule. The check gathers record addresses
 * in one set, so in a tree that passes, no record is reachable by two paths and none is freed
 * twice.
 */
#include "config_tree.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// The array is tested before the count is used, since a stopped build may have set the count
// first. A count of -1 runs no loop turn, and free ignores the null entries of records not yet
// made.
template <typename T>
void free_level(T **array, int32_t count)
{
    if (array == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        free(array[i]);
    }
    free(array);
}

// Records of a level must be non-null and distinct across the whole tree. An empty level
// may come without its array.
template <typename T>
bool level_ok(T *const *array, int32_t count, std::set<const void *> &seen)
{
    // A negative count fails even when the array is null.
    if (count < 0 || (count > 0 && array == nullptr)) {
        return false;
    }
    for (int32_t i = 0; i < count; i++) {
        // The second part of insert's answer is false for an address already in the set, so a
        // record listed twice, in one level or in two, fails here.
        if (array[i] == nullptr || !seen.insert(array[i]).second) {
            return false;
        }
    }
    return true;
}

bool terminated(const char *text, size_t size)
{
    // Looks at no more than size bytes, so a name that fills its array without a NUL is caught
    // without reading past the array.
    return std::memchr(text, '\0', size) != nullptr;
}

} // namespace

void free_config_tree(controller_config_t *root)
{
    if (root == nullptr) {
        return;
    }
    if (routing_config_t *r = root->routing) {
        free_level(r->tcis, r->ntcis);
        free_level(r->stripe_groups, r->nstripe_groups);
        // The routes go first, because their arrays are reached through the policy records that
        // free_level releases next.
        if (r->policy != nullptr) {
            for (int32_t i = 0; i < r->npolicies; i++) {
                if (routing_policy_config_t *p = r->policy[i]) {
                    free_level(p->preferred_routes, p->npreferred_routes);
                }
            }
        }
        free_level(r->policy, r->npolicies);
        free(r);
    }
    free_level(root->members, root->nmembers);
    free(root);
}

const char *check_config_tree(const controller_config_t *root)
{
    if (root == nullptr) {
        return "null root";
    }
    // The root is in the set from the start, so a lower entry that points back to it counts as a
    // duplicate.
    std::set<const void *> seen{root};
    if (!terminated(root->hostname, sizeof root->hostname)) {
        return "controller hostname not terminated";
    }
    const routing_config_t *r = root->routing;
    if (r == nullptr || !seen.insert(r).second) {
        return "no routing record";
    }
    if (!level_ok(r->tcis, r->ntcis, seen)) {
        return "bad TCI level";
    }
    // Entries can be dereferenced here because level_ok has just shown them to be non-null; the
    // later loops depend on the same order.
    for (int32_t i = 0; i < r->ntcis; i++) {
        const tci_config_t *t = r->tcis[i];
        if (t->topology_type < 0 || t->topology_type > 2) {
            return "topology_type out of range";
        }
    }
    if (!level_ok(r->stripe_groups, r->nstripe_groups, seen)) {
        return "bad stripe group level";
    }
    if (!level_ok(r->policy, r->npolicies, seen)) {
        return "bad routing policy level";
    }
    for (int32_t i = 0; i < r->npolicies; i++) {
        const routing_policy_config_t *p = r->policy[i];
        if (!level_ok(p->preferred_routes, p->npreferred_routes, seen)) {
            return "bad preferred route level";
        }
        for (int32_t j = 0; j < p->npreferred_routes; j++) {
            const preferred_route_config_t *route = p->preferred_routes[j];
            if (route->routing_method < 0 || route->routing_method > 1) {
                return "routing_method out of range";
            }
            if (route->route_type != ROUTE_BY_STRIPE_GROUP && route->route_type != ROUTE_BY_TCI) {
                return "route_type out of range";
            }
        }
    }
    if (!level_ok(root->members, root->nmembers, seen)) {
        return "bad member level";
    }
    for (int32_t i = 0; i < root->nmembers; i++) {
        if (!terminated(root->members[i]->hostname, sizeof root->members[i]->hostname)) {
            return "member hostname not terminated";
        }
    }
    return nullptr;
}
