// An empty configuration store: controller slots that hold no configuration, and a store
// that keeps none. A real store writes trees it can read back field by field; this one
// refuses every write, as a read-only store would.
#include <errno.h>
#include <stdlib.h>

#include <platform_symbols.h>
#include <trsmconf.h>

// The ids libdivizira probes, 0 to n-1: each answers "no configuration".
enum { CONTROLLER_SLOTS = 16 };

int32_t trsm_get_num_controllers(void)
{
    return CONTROLLER_SLOTS;
}

int32_t trsm_get_config(int32_t controller_id, controller_config_t **root)
{
    (void)controller_id;
    (void)root;
    return -1;
}

// Frees the first count entries of a pointer array and the array; a NULL array or a count
// of 0 or less leaves the entries alone (a partly built tree).
static void free_level(void **array, int32_t count)
{
    if (array != NULL) {
        for (int32_t i = 0; i < count; i++) {
            free(array[i]);
        }
    }
    free(array);
}

// Every tree handed in is released whole, also one a failed build left partly filled.
int32_t trsm_free_config(controller_config_t *root)
{
    if (root == NULL) {
        return 0;
    }
    routing_config_t *routing = root->routing;
    if (routing != NULL) {
        free_level((void **)routing->tcis, routing->ntcis);
        free_level((void **)routing->stripe_groups, routing->nstripe_groups);
        if (routing->policy != NULL) {
            for (int32_t i = 0; i < routing->npolicies; i++) {
                routing_policy_config_t *policy = routing->policy[i];
                if (policy != NULL) {
                    free_level((void **)policy->preferred_routes, policy->npreferred_routes);
                }
            }
        }
        free_level((void **)routing->policy, routing->npolicies);
        free(routing);
    }
    free_level((void **)root->members, root->nmembers);
    free(root);
    return 0;
}

// Writes are refused: the store keeps nothing. The tree stays the caller's.
int32_t trsm_initial_config(controller_config_t *root)
{
    (void)root;
    errno = EROFS;
    return -1;
}

int32_t trsm_replace_config(controller_config_t *root)
{
    (void)root;
    errno = ENOENT;
    return -1;
}

// The result is the status libdivizira reports: there is no configuration to install.
int32_t trsm_install_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids)
{
    (void)controller_id;
    (void)ntcis;
    (void)tci_ids;
    return ENOENT;
}

int32_t trsm_enable_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids)
{
    (void)controller_id;
    (void)ntcis;
    (void)tci_ids;
    return ENOENT;
}

int32_t trsm_remove_config(int32_t controller_id)
{
    (void)controller_id;
    errno = ENOENT;
    return -1;
}

int32_t trsm_save_config(const char *file_name, controller_config_t *root)
{
    (void)file_name;
    (void)root;
    errno = ENOTSUP;
    return -1;
}

// Every function the library must export, named once more: a misspelt or missing
// definition above fails the build.
#define REQUIRED(name) (void (*)(void)) name,
__attribute__((used)) static void (*const required[])(void) = {DIVIZIRA_TRSMCONF_SYMBOLS(REQUIRED)};
