// Helpers of the fabric status queries, open to the tests.
#ifndef DIVIZIRA_DIVIZIRA_STATUS_QUERIES_H
#define DIVIZIRA_DIVIZIRA_STATUS_QUERIES_H

#include "kstat_records.h"

// Logs the record's eight fields in ten lines, between "DEBUG: link" and "... done".
void debug_link(const link_kstat_t *link);

// Appends `count` records of `received` (an array the statistics library handed over) to
// the accumulated array of *acc_count records at *acc; the first non-empty one is taken
// over without a copy. 0 on success. -1, logged, when the joined array cannot be had
// (allocation refused, or more records than a count holds): *acc and *acc_count are then
// as they were. `received` ends as the accumulated array or released, on every path.
int copy_links(int *acc_count, link_kstat_t **acc, int count, link_kstat_t *received);

#endif
