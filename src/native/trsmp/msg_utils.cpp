#include "msg_utils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t LINE_SIZE = 512;
constexpr char SEPARATOR[] = ": ";
// Four characters an entry, the blank after the name included: one copy each.
constexpr char WEEKDAYS[] = "Sun Mon Tue Wed Thu Fri Sat ";
constexpr char MONTHS[] = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";

// "00" to "99": a time text takes eight pairs, one copy each instead of a division.
struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; i++) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs DIGIT_PAIRS;

// value is 0 to 99 (format_time_text checks its fields first).
void put_two_digits(char *p, unsigned value)
{
    std::memcpy(p, DIGIT_PAIRS.text + 2 * value, 2);
}

// Copies at most room characters of text to p; returns the end of the copy.
char *put_text(char *p, const char *text, size_t room)
{
    size_t n = strnlen(text, room);
    std::memcpy(p, text, n);
    return p + n;
}

// Writes value in decimal, as "%lld" does, ending at end; returns where the text starts.
char *put_decimal_before(char *end, long long value)
{
    // The magnitude in unsigned arithmetic, so that LLONG_MIN has one too.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    char *p = end;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *--p = '-';
    }
    return p;
}

} // namespace

size_t format_time_text(const struct tm *t, char *out)
{
    // Every log line formats the time anew, so this is written for speed: one test of all
    // fields (unsigned, so that a negative value lies above each bound), and copies.
    auto wday = static_cast<unsigned>(t->tm_wday), mon = static_cast<unsigned>(t->tm_mon);
    auto mday = static_cast<unsigned>(t->tm_mday), hour = static_cast<unsigned>(t->tm_hour);
    auto min = static_cast<unsigned>(t->tm_min), sec = static_cast<unsigned>(t->tm_sec);
    if ((wday > 6) | (mon > 11) | (mday - 1 > 30) | (hour > 23) | (min > 59) | (sec > 60) ||
        t->tm_year > INT_MAX - 1900) {
        return 0;
    }
    std::memcpy(out, WEEKDAYS + 4 * wday, 4);
    std::memcpy(out + 4, MONTHS + 4 * mon, 4);
    put_two_digits(out + 8, mday);
    if (mday < 10) {
        out[8] = ' ';
    }
    out[10] = ' ';
    put_two_digits(out + 11, hour);
    out[13] = ':';
    put_two_digits(out + 14, min);
    out[16] = ':';
    put_two_digits(out + 17, sec);
    out[19] = ' ';
    char *p = out + 20;
    int year = t->tm_year + 1900;
    if (year >= 1000 && year <= 9999) {
        put_two_digits(p, static_cast<unsigned>(year / 100));
        put_two_digits(p + 2, static_cast<unsigned>(year % 100));
        return 24;
    }
    char digits[12];  // 10 digits, a sign
    char *end = digits + sizeof digits;
    char *text = put_decimal_before(end, year);
    std::memcpy(p, text, static_cast<size_t>(end - text));
    return static_cast<size_t>(p + (end - text) - out);
}

void compose_into(MessageBuffer &buffer, const char *format, va_list ap)
{
    std::vsnprintf(buffer, sizeof buffer, format, ap);
}

void log_into(MessageBuffer &buffer, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    compose_into(buffer, format, ap);
    va_end(ap);
    log_message(buffer);
}

size_t compose_int(char *out, size_t size, const char *format, long long value)
{
    const char *percent = std::strchr(format, '%');
    if (percent == nullptr) {
        char *p = put_text(out, format, size - 1);
        *p = '\0';
        return static_cast<size_t>(p - out);
    }
    return compose_int_at(out, size, format, static_cast<size_t>(percent - format), value);
}

size_t compose_int_at(char *out, size_t size, const char *format, size_t percent, long long value)
{
    char *const last = out + size - 1;  // room for the NUL
    size_t lead = std::min(percent, size - 1);
    std::memcpy(out, format, lead);
    char *p = out + lead;
    const char *rest = format + percent + 1;
    while (*rest == 'l') {
        rest++;
    }
    if (*rest == 'd') {
        rest++;
    }
    char digits[24];  // 19 digits, a sign
    char *end = digits + sizeof digits;
    char *start = put_decimal_before(end, value);
    size_t n = std::min(static_cast<size_t>(end - start), static_cast<size_t>(last - p));
    std::memcpy(p, start, n);
    p += n;
    p = put_text(p, rest, static_cast<size_t>(last - p));
    *p = '\0';
    return static_cast<size_t>(p - out);
}

void log_message(const char *text)
{
    // The line is assembled by copies alone: printf-style formatting costs as much as
    // the write itself. A clock that cannot be read as local time leaves the line
    // without its time text.
    char line[LINE_SIZE];
    char *p = line;
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) {
        p += format_time_text(&local, p);
    }
    std::memcpy(p, SEPARATOR, sizeof SEPARATOR - 1);
    p += sizeof SEPARATOR - 1;
    p = put_text(p, text, static_cast<size_t>(line + LINE_SIZE - 1 - p));

    // One write per line so that lines of concurrent callers never interleave;
    // only a short write (a signal, a full pipe) makes us continue with the rest. A write
    // that takes nothing would take nothing again: like an error, it ends the line.
    const char *q = line;
    size_t len = static_cast<size_t>(p - line);
    while (len > 0) {
        ssize_t w = write(STDERR_FILENO, q, len);
        if (w <= 0) {
            if (w < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        q += w;
        len -= static_cast<size_t>(w);
    }
}
