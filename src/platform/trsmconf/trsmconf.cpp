// Placeholder of the configuration library: holds nothing yet.
#include <cerrno>
#include <cstdlib>

#include "trsmconf.h"

int32_t trsm_get_num_controllers(void) { return 0; }
int32_t trsm_get_config(int32_t, controller_config_t **) { return -1; }
int32_t trsm_free_config(controller_config_t *root) { return root == nullptr ? -1 : (free(root), 0); }
int32_t trsm_initial_config(controller_config_t *) { errno = ENOSYS; return -1; }
int32_t trsm_replace_config(controller_config_t *) { errno = ENOSYS; return -1; }
int32_t trsm_install_config(int32_t, int32_t, int32_t *) { return ENOSYS; }
int32_t trsm_enable_config(int32_t, int32_t, int32_t *) { return ENOSYS; }
int32_t trsm_remove_config(int32_t) { errno = ENOSYS; return -1; }
int32_t trsm_save_config(const char *, controller_config_t *) { errno = ENOSYS; return -1; }
