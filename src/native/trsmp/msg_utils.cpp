#include "msg_utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

constexpr size_t LINE_SIZE = 512;

// Cuts text at its first newline (ctime ends its text with one).
void trim_return(char *text)
{
    char *nl = std::strchr(text, '\n');
    if (nl != nullptr) {
        *nl = '\0';
    }
}

} // namespace

void log_message(const char *text)
{
    time_t now = time(nullptr);
    char stamp[32] = "";
    if (ctime_r(&now, stamp) == nullptr) {
        stamp[0] = '\0';
    }
    trim_return(stamp);

    char line[LINE_SIZE];
    int n = std::snprintf(line, sizeof line, "%s: %s", stamp, text);
    if (n < 0) {
        return;
    }
    size_t len = std::min(static_cast<size_t>(n), sizeof line - 1);

    // One write per line so that lines of concurrent callers never interleave;
    // only a short write (a signal, a full pipe) makes us continue with the rest.
    const char *p = line;
    while (len > 0) {
        ssize_t w = write(STDERR_FILENO, p, len);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        p += w;
        len -= static_cast<size_t>(w);
    }
}
