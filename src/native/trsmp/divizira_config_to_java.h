// Record-to-Java builder: turns a configuration record tree, as the configuration library
// hands it out, into the Java objects of an RsmConfiguration. The tree is only read.
//
// Every builder gives a new local reference owned by the caller, or null after a failure
// that it (or the toolkit below it) has logged; the VM's error may then be pending, and no
// further JNI call is made. Arguments made for a constructor and elements stored in their
// array are deleted at once, so a build holds a small bounded number of local references
// whatever the size of the tree.
//
// The tree is checked as it is read: a NULL routing record, a level whose count is positive
// but whose array is NULL, and a NULL entry of a level are refused with one line (and null)
// before anything of them is read. Texts are read to their NUL or the end of their buffer.
#ifndef DIVIZIRA_DIVIZIRA_CONFIG_TO_JAVA_H
#define DIVIZIRA_DIVIZIRA_CONFIG_TO_JAVA_H

#include <jni.h>

#include <cstdint>

#include "config_records.h"

// A null root gives null without a message.
jobject create_jcontroller(JNIEnv *env, const controller_config_t *root);
jobject create_jrouting(JNIEnv *env, const routing_config_t *routing);

jobjectArray create_jtcis(JNIEnv *env, tci_config_t *const *tcis, int count);
// The three reachability views of a TCI list the tnode indices whose tnode_reachable entry
// is exactly 1, ascending; get_reachable_count is their length.
int get_reachable_count(const tci_config_t *tci);
jobjectArray create_jreachable(JNIEnv *env, const tci_config_t *tci);
jobjectArray create_jgnid_to_tnode(JNIEnv *env, const tci_config_t *tci);
jintArray create_jis_reachable(JNIEnv *env, const tci_config_t *tci);
jobjectArray create_jlinks(JNIEnv *env, const tci_config_t *tci);

jobjectArray create_jstripe_groups(JNIEnv *env, stripe_group_config_t *const *groups, int count);
jintArray create_jstripe_group_tcis(JNIEnv *env, const stripe_group_config_t *group);

jobjectArray create_jpolicies(JNIEnv *env, routing_policy_config_t *const *policies, int count);
jobjectArray create_jpreferred_route(JNIEnv *env, const routing_policy_config_t *policy, int count);
jintArray create_jswitches(JNIEnv *env, const preferred_route_config_t *route);

jobjectArray create_jmembers(JNIEnv *env, member_config_t *const *members, int count);
jintArray create_jslice_array(JNIEnv *env, const uint8_t *slices);

#endif
