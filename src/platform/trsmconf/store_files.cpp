#include "store_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *LOCK_FILE_NAME = ".trsmconf.lock";

// Closes a descriptor on every path out of a scope.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

std::string parent_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename or unlink is durable only once its folder is flushed.
int sync_dir(const std::string &dir)
{
    Fd d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd < 0) {
        return errno;
    }
    return fsync(d.fd) == 0 ? 0 : errno;
}

int write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Only the tests' build of the store (TRSMCONF_FAULT_HOOK) has the hook: an installed
// library never reads TRSMCONF_FAULT.
void fault_hook()
{
#ifdef TRSMCONF_FAULT_HOOK
    const char *fault = getenv("TRSMCONF_FAULT");
    if (fault != nullptr && strcmp(fault, FAULT_BEFORE_RENAME) == 0) {
        _exit(FAULT_EXIT_STATUS);
    }
#endif
}

} // namespace

std::string store_dir()
{
    const char *dir = getenv("TRSMCONF_DIR");
    return dir != nullptr && dir[0] != '\0' ? dir : DEFAULT_STORE_DIR;
}

int ensure_dir(const std::string &dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT) {
        return errno;
    }
    std::string parent = parent_of(dir);
    if (parent != dir) {
        if (int err = ensure_dir(parent)) {
            return err;
        }
    }
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        return errno;
    }
    return 0;
}

int existing_dir(const std::string &dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        return errno == ENOTDIR ? ENOENT : errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string config_path(const std::string &dir, uint32_t controller_id)
{
    return dir + "/controller-" + std::to_string(controller_id) + ".conf";
}

std::string config_temp_path(const std::string &dir, uint32_t controller_id)
{
    return dir + "/.controller-" + std::to_string(controller_id) + ".conf.tmp";
}

StoreLock::~StoreLock()
{
    if (fd_ >= 0) {
        close(fd_);  // releases the flock
    }
}

int StoreLock::acquire(const std::string &dir, bool exclusive)
{
    std::string path = dir + "/" + LOCK_FILE_NAME;
    // A reader needs no write access to the folder or the lock file: flock works on a
    // descriptor opened read-only.
    int fd = exclusive ? open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)
                       : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return !exclusive && errno == ENOENT ? 0 : errno;
    }
    while (flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            int err = errno;
            close(fd);
            return err;
        }
    }
    fd_ = fd;
    return 0;
}

int read_file(const std::string &path, std::string &out)
{
    Fd f(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) {
        return errno;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(f.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

int write_atomic(const std::string &path, const std::string &temp_path, const std::string &data)
{
    // Taken before the rename: nothing after it may allocate, so a std::bad_alloc
    // never reports a failure once the new file is in place.
    const std::string folder = parent_of(path);
    {
        Fd f(open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (f.fd < 0) {
            return errno;
        }
        int err = write_all(f.fd, data.data(), data.size());
        if (err == 0 && fsync(f.fd) != 0) {
            err = errno;
        }
        if (err == 0) {
            int fd = f.fd;
            f.fd = -1;
            if (close(fd) != 0) {
                err = errno;
            }
        }
        if (err != 0) {
            unlink(temp_path.c_str());
            return err;
        }
    }
    fault_hook();
    if (rename(temp_path.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(temp_path.c_str());
        return err;
    }
    return sync_dir(folder);
}

int remove_file(const std::string &path)
{
    const std::string folder = parent_of(path);  // as in write_atomic
    if (unlink(path.c_str()) != 0) {
        return errno;
    }
    return sync_dir(folder);
}
