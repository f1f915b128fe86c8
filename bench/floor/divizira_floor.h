// The floor of the bench: what the design makes any implementation of the three heavy
// calls pay, written from the design's algorithms rather than from the library. See
// divizira_floor.cpp and docs/performance.md for what it makes and why.
#ifndef DIVIZIRA_FLOOR_H
#define DIVIZIRA_FLOOR_H

#include <jni.h>

#include "config_records.h"
#include "kstat_records.h"

// initialRsmController's part: the zero-filled root, the walk of the Java tree into
// zero-filled records with the field and array reads and the log lines the design makes.
// Returns the tree (null when the root cannot be allocated); release it with
// trsm_free_config.
controller_config_t *floor_write(JNIEnv *env, jobject configuration);

// getConfigData's part: the Java tree built from the records.
jobject floor_read(JNIEnv *env, const controller_config_t *root);

// getLinks()' part: ten log lines a link, then the array of link objects.
jobjectArray floor_links(JNIEnv *env, const link_kstat_t *links, int count);

// Sets up the floor's line filler; call once before any of the above.
void floor_init();

#endif
