// Java-to-record reader: turns a Java RsmConfiguration into the controller record tree.
// Every function returns 0 on success and -1 on the first failure (already logged, its
// reason left in the divizira message buffer). A slot argument receives what the
// function allocates before anything is filled, null when the allocation failed; the
// reader never frees: the caller releases the tree, complete or partial, as a whole.
#ifndef DIVIZIRA_DIVIZIRA_CONFIG_FROM_JAVA_H
#define DIVIZIRA_DIVIZIRA_CONFIG_FROM_JAVA_H

#include <jni.h>

#include "config_records.h"

int build_controller(JNIEnv *env, jobject configuration, controller_config_t *root);
int get_routing_info(JNIEnv *env, jobject controller, routing_config_t **slot);
int get_tci_data(JNIEnv *env, jobject routing, int count, tci_config_t ***slot);
int get_link_data(JNIEnv *env, jobject tci, int required, link_config_t *links);
int get_stripe_group(JNIEnv *env, jobject routing, int count, stripe_group_config_t ***slot);
int get_routing_policy(JNIEnv *env, jobject routing, int count, routing_policy_config_t ***slot);
int get_preferred_routes(JNIEnv *env, jobject policy, int count, preferred_route_config_t ***slot);
int get_member_info(JNIEnv *env, jobject controller, int count, member_config_t ***slot);
// Fills the eight bytes from the first eight elements of the int[] field (low 8 bits
// each), 0 where the array is shorter.
int get_ncslice_array(JNIEnv *env, jobject member, const char *name, uint8_t *ncslices);

#endif
