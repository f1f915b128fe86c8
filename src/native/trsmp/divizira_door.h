// Daemon probe and user validation: the parts that the native methods are made of.
#ifndef DIVIZIRA_DIVIZIRA_DOOR_H
#define DIVIZIRA_DIVIZIRA_DOOR_H

#include <jni.h>

// The RSM daemon's door file.
constexpr const char *DOOR_PATH = "/var/hpc/rsm/vuv_odez_door";

// Size of each of validateUser's buffers (user name, password).
constexpr int USER_BUFFER_SIZE = 2048;

// The crypt setting that validateUser hashes the password with when there is no usable
// stored hash (no such user, a failed lookup, a locked or empty entry), so that such a call
// costs what a real check costs: yescrypt at its default cost, as Debian hashes new
// passwords, with a salt made once by crypt_gensalt_rn.
constexpr const char *DUMMY_HASH_SETTING = "$y$j9T$Qs1/rCh7FZhm8jXi5.l8x.";

// Whether the computed hash equals the stored one, in a time set by their lengths alone,
// never by where they first differ.
bool same_hash(const char *computed, const char *stored);

// RSMConfigLocked on the door file at path: opens it, asks door_info whether a server
// stands behind it, logs the reasoning and answers. EFAULT raises (true is returned
// beside the pending exception).
jboolean probe_door(JNIEnv *env, const char *path);

// What RSMConfigLocked says and answers once door_info on path gave rc, err (its errno)
// and target (di_target, read only when rc is 0).
jboolean answer_door_info(JNIEnv *env, const char *path, int rc, int err, int target);

#endif
