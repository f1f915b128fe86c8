// Helpers of the controller configuration commands.
#ifndef DIVIZIRA_DIVIZIRA_CONFIG_COMMANDS_H
#define DIVIZIRA_DIVIZIRA_CONFIG_COMMANDS_H

#include <jni.h>

#include <cstdint>

#include "config_records.h"

// Reads the int[] field reconfig_tcis of the configuration object: *count gets its
// length (0 for null), *tcis a calloc'd copy that the caller frees (also for an empty
// list). 0 on success; -1 on failure (logged; nothing left to free).
int get_tcis(JNIEnv *env, jobject configuration, int32_t *count, int32_t **tcis);

// Debugging aid: saves the tree through trsm_save_config under "<prefix><seconds now>".
void dump_config(controller_config_t *tree, const char *prefix);

#endif
