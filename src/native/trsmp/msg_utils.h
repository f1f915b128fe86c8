// The library's log: time-stamped lines on standard error.
#ifndef DIVIZIRA_MSG_UTILS_H
#define DIVIZIRA_MSG_UTILS_H

// Writes "<ctime text>: <text>" to standard error in one write. The text brings its own
// line end; a "%" in it is written as it stands.
void log_message(const char *text);

#endif
