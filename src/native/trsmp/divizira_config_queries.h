// Debugging aid of the configuration queries (nothing in the library calls it).
#ifndef DIVIZIRA_DIVIZIRA_CONFIG_QUERIES_H
#define DIVIZIRA_DIVIZIRA_CONFIG_QUERIES_H

#include "config_records.h"

// Logs the root record's scalar fields, one per line, between two DEBUG lines.
void debug_controller(const controller_config_t *root);

#endif
