// Builders of the Java status objects from the statistics library's records. Each returns
// a new local reference, or null after logging why (a failure deep in a tree is logged at
// every level on the way out, innermost first). A VM error raised on the way stays pending.
// The builders only read the records; element references are deleted once stored, so a
// build of any size holds a bounded number of local references.
#ifndef DIVIZIRA_DIVIZIRA_STATUS_TO_JAVA_H
#define DIVIZIRA_DIVIZIRA_STATUS_TO_JAVA_H

#include <jni.h>

#include "kstat_records.h"

jobject create_kstat_link(JNIEnv *env, const link_kstat_t *link);
// count records of *links; the caller's pointer is left unchanged.
jobjectArray create_kstat_links(JNIEnv *env, int count, link_kstat_t *const *links);

jobject create_kstat_tci(JNIEnv *env, const tci_portid_t *tci);
jobjectArray create_kstat_tcis(JNIEnv *env, int count, tci_portid_t *const *tcis);

// The link entries of TCI entry i, nlinks[i] of them. A count outside 0..ROUTE_MAX_LINKS
// is refused (logged, null, nothing read): the record is corrupt.
jobjectArray create_route_kstat_TCILinks(JNIEnv *env, const route_kstat_t *route, int i);
// The TCI entries, ntcis of them. A count outside 0..ROUTE_MAX_TCIS is refused likewise.
jobjectArray create_route_kstat_TCIs(JNIEnv *env, const route_kstat_t *route);
jobject create_route_kstat(JNIEnv *env, const route_kstat_t *route);

#endif
