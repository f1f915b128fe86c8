// The library's log: time-stamped lines on standard error.
#ifndef DIVIZIRA_MSG_UTILS_H
#define DIVIZIRA_MSG_UTILS_H

#include <cstdarg>
#include <cstddef>
#include <ctime>

#include "messages.h"

// Room for the time text in front of every line: 24 characters for the years 1000 to 9999
// ("Wed Dec 23 09:05:07 2026"), at most 31 for any year an int holds.
constexpr size_t TIME_TEXT_MAX = 31;

// Writes "<time text>: <text>" to standard error in one write, cut at 511 characters.
// The text brings its own line end; a "%" in it is written as it stands.
void log_message(const char *text);

// Writes the time text of t in the layout of ctime, without its newline, into out (at most
// TIME_TEXT_MAX characters, not terminated), and gives its length: the year as "%d" prints
// it, as asctime does ("Tue Dec 31 23:59:59 999", "... -1", "... 10000"). 0, with nothing
// written, when a field lies outside that layout: a weekday, month, day, hour, minute or
// second out of range, or a year that no int holds (asctime refuses it too).
size_t format_time_text(const struct tm *t, char *out);

// A module's message buffer: divizira and jni_utils each own one (one per thread), in
// which a message is composed before it is logged and, at the boundary, raised.
using MessageBuffer = char[MSG_STRING_SIZE];

// Composes into the buffer, cut to fit (255 characters and the NUL) as vsnprintf cuts.
__attribute__((format(printf, 2, 0))) void compose_into(MessageBuffer &buffer, const char *format, va_list ap);

// Composes into the buffer and logs what it then holds: a failure line in one call.
__attribute__((format(printf, 2, 3))) void log_into(MessageBuffer &buffer, const char *format, ...);

// Composes format, whose only "%" starts one "%d" or "%lld" conversion, with value into
// out (size bytes, at least 1): cut to size - 1 characters and terminated, like snprintf,
// at a fraction of its cost. Returns the length composed.
size_t compose_int(char *out, size_t size, const char *format, long long value);

// compose_int for a format whose "%" stands at index percent, which a caller that logs a
// fixed format many times finds at compile time (percent_index) instead of at each call.
size_t compose_int_at(char *out, size_t size, const char *format, size_t percent, long long value);

// The index of the first "%" of a format that holds one.
constexpr size_t percent_index(const char *format)
{
    size_t i = 0;
    while (format[i] != '%') {
        i++;
    }
    return i;
}

#endif
