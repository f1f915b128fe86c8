// Interface of the configuration library (libtrsmconf). Every result is a signed 32-bit
// integer. Trees passed in are the caller's and are released by the caller with
// trsm_free_config; a tree from trsm_get_config belongs to the caller likewise.
#ifndef DIVIZIRA_TRSMCONF_H
#define DIVIZIRA_TRSMCONF_H

#include <stdint.h>

#include "config_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Number n of controller slots; the ids to probe are 0 to n-1.
int32_t trsm_get_num_controllers(void);
// 0: *root holds a tree the caller owns. -1: no configuration for the id. Other: failure.
int32_t trsm_get_config(int32_t controller_id, controller_config_t **root);
// Releases the root and every record below it, also a partly built tree. 0: done.
int32_t trsm_free_config(controller_config_t *root);
// 0: done; nonzero: failure with errno set.
int32_t trsm_initial_config(controller_config_t *root);
int32_t trsm_replace_config(controller_config_t *root);
// 0: done; nonzero: the failure status. tci_ids stays the caller's.
int32_t trsm_install_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids);
int32_t trsm_enable_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids);
// 0: done; nonzero: failure with errno set.
int32_t trsm_remove_config(int32_t controller_id);
// Writes the tree to the named file (a debugging aid).
int32_t trsm_save_config(const char *file_name, controller_config_t *root);

#ifdef __cplusplus
}
#endif

#endif
