// Reading a whole file that someone else may have put in place: only a regular file, and
// never more than a limit, however large it is or grows while it is read.
#ifndef DIVIZIRA_BOUNDED_READ_H
#define DIVIZIRA_BOUNDED_READ_H

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

// Reads the open file into out. 0; EINVAL when it is not a regular file; EFBIG when it
// holds more than limit bytes (refused unread when its size already shows it); or the
// errno of a failed fstat or read. May throw std::bad_alloc.
inline int read_regular_file(int fd, size_t limit, std::string &out)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return EINVAL;
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
        return EFBIG;
    }
    // The size fstat gave in one piece, then small reads in case the file grew since.
    out.assign(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    for (;;) {
        char more[4096];
        bool into_out = got < out.size();
        ssize_t n = into_out ? read(fd, &out[got], out.size() - got) : read(fd, more, sizeof more);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            out.resize(got);  // shrank since fstat, or the end
            return 0;
        }
        if (!into_out) {
            if (got + static_cast<size_t>(n) > limit) {
                return EFBIG;
            }
            out.append(more, static_cast<size_t>(n));
        }
        got += static_cast<size_t>(n);
    }
}

#endif
