// Daemon probe: the parts that RSMConfigLocked is made of.
#ifndef DIVIZIRA_DIVIZIRA_DOOR_H
#define DIVIZIRA_DIVIZIRA_DOOR_H

#include <jni.h>

// RSMConfigLocked on the door file at path: opens it, asks door_info whether a server
// stands behind it, logs the reasoning and answers. EFAULT raises (true is returned
// beside the pending exception).
jboolean probe_door(JNIEnv *env, const char *path);

// What RSMConfigLocked says and answers once door_info on path gave rc, err (its errno)
// and target (di_target, read only when rc is 0).
jboolean answer_door_info(JNIEnv *env, const char *path, int rc, int err, int target);

#endif
