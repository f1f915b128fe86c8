// A descriptor owned by a scope: closed on every path.
#ifndef DIVIZIRA_UNIQUE_FD_H
#define DIVIZIRA_UNIQUE_FD_H

#include <unistd.h>

#include <cerrno>
#include <utility>

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            int saved = errno;  // a close never disturbs the errno a caller is about to read
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

#endif
