#include "store_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bounded_read.h"

namespace {

constexpr const char *LOCK_FILE_NAME = ".trsmconf.lock";

// Why a write refuses a folder (after OpenSSH's StrictModes): one line each, on standard
// error, since errno (EPERM) alone cannot name the folder.
constexpr const char *UNSAFE_MODE_LINE =
    "trsmconf: %s: writes refused: the folder is writable by group or others and has no sticky bit\n";
constexpr const char *UNSAFE_OWNER_LINE =
    "trsmconf: %s: writes refused: the folder's owner (uid %lu) is neither root nor the caller (uid %lu)\n";

// Every open of a store file: no link followed, no wait on a FIFO or a device, no
// controlling terminal taken.
constexpr int FILE_OPEN_FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int FOLDER_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens a store file as a regular file. The kind is looked at before the open, so that a
// device or FIFO found there is never opened, and again on the descriptor, so that a swap
// in between is seen.
// An open that fails because of what stands there (a folder, a socket) answers EINVAL.
int open_regular(int folder_fd, const std::string &name, int flags, UniqueFd &out)
{
    int found = regular_file_at(folder_fd, name);
    if (found != 0 && (found != ENOENT || (flags & O_CREAT) == 0)) {
        return found;
    }
    out.reset(openat(folder_fd, name.c_str(), flags | FILE_OPEN_FLAGS, 0644));
    if (!out) {
        return errno == EISDIR || errno == ENXIO || errno == ENODEV ? EINVAL : errno;
    }
    struct stat st;
    if (fstat(out.get(), &st) != 0) {
        return errno;
    }
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

// StrictModes for a folder a write goes into. EPERM after the line naming it.
int check_folder(int fd, const std::string &path)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return errno;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        std::fprintf(stderr, UNSAFE_MODE_LINE, path.c_str());
        return EPERM;
    }
    uid_t self = geteuid();
    if (st.st_uid != 0 && st.st_uid != self) {
        std::fprintf(stderr, UNSAFE_OWNER_LINE, path.c_str(), static_cast<unsigned long>(st.st_uid),
                     static_cast<unsigned long>(self));
        return EPERM;
    }
    return 0;
}

// The names of a path, without empty ones and ".".
std::vector<std::string> path_names(const std::string &path)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string name = path.substr(at, end - at);
        if (!name.empty() && name != ".") {
            names.push_back(std::move(name));
        }
        at = end + 1;
    }
    return names;
}

// The path of the first count names, for messages.
std::string path_prefix(const std::string &path, const std::vector<std::string> &names, size_t count)
{
    std::string prefix = !path.empty() && path[0] == '/' ? "/" : count == 0 ? "." : "";
    for (size_t i = 0; i < count; i++) {
        prefix += (i > 0 ? "/" : "") + names[i];
    }
    return prefix;
}

// Removes the folders a walk made, deepest first. at is the deepest folder made, or, with
// holds_last, the folder that holds it. Each parent is reached through "..": the walk made
// these folders in a parent it checked, so none of them can have been moved by others.
void remove_made(UniqueFd &at, std::vector<std::string> &made, bool holds_last)
{
    if (holds_last && !made.empty()) {
        unlinkat(at.get(), made.back().c_str(), AT_REMOVEDIR);
        made.pop_back();
    }
    while (!made.empty()) {
        UniqueFd parent(openat(at.get(), "..", FOLDER_OPEN_FLAGS));
        if (!parent) {
            return;
        }
        unlinkat(parent.get(), made.back().c_str(), AT_REMOVEDIR);
        made.pop_back();
        at.reset(parent.release());
    }
}

// Opens the deepest folder of the path that exists, by its path as the site gave it, and
// answers how many of its names that covers: the whole path, in one open, for a store that
// exists; otherwise the longest prefix that opens, found by halving (a prefix that opens
// has every shorter one open too). Only the names beyond it are walked one at a time.
size_t deepest_existing(const std::string &path, const std::vector<std::string> &names, UniqueFd &at)
{
    auto open_prefix = [&](size_t count) { return open(path_prefix(path, names, count).c_str(), FOLDER_OPEN_FLAGS); };
    at.reset(open_prefix(names.size()));
    if (at) {
        return names.size();
    }
    size_t lo = 0, hi = names.size();  // the prefix of lo names opens, as far as is known; hi does not
    at.reset(open_prefix(0));
    while (at && hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        UniqueFd tried(open_prefix(mid));
        if (tried) {
            lo = mid;
            at.reset(tried.release());
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Opens the folder: the part of its path that exists at once, the rest one name at a time,
// so that neither the depth of the path nor its length is limited, creating missing names
// when asked. Links on the way are followed, as
// the site's path names them, but a name this call finds missing is never reached through
// a link planted after it looked.
int walk_to_folder(const std::string &path, bool create, UniqueFd &out)
{
    const std::vector<std::string> names = path_names(path);
    UniqueFd at;
    size_t first = deepest_existing(path, names, at);
    if (!at) {
        return errno;
    }
    std::vector<std::string> made;
    for (size_t i = first; i < names.size(); i++) {
        const char *name = names[i].c_str();
        bool last = i + 1 == names.size();
        UniqueFd next(openat(at.get(), name, FOLDER_OPEN_FLAGS));
        if (!next && errno == ENOENT && create) {
            if (made.empty()) {
                if (int err = check_folder(at.get(), path_prefix(path, names, i))) {
                    return err;
                }
            }
            bool made_here = mkdirat(at.get(), name, 0755) == 0;
            if (made_here) {
                made.push_back(names[i]);
            } else if (errno == EEXIST) {
                made.clear();  // another writer made it: what this call made now holds theirs
            } else {
                int err = errno;
                remove_made(at, made, false);
                return err;
            }
            next.reset(openat(at.get(), name, FOLDER_OPEN_FLAGS | O_NOFOLLOW));
            if (!next) {
                int err = errno;
                remove_made(at, made, made_here);
                return err;
            }
        } else if (!next) {
            // A parent that is not a folder means nothing can be stored there: to a read
            // that is no store at all.
            int err = errno;
            remove_made(at, made, false);
            return err == ENOTDIR && !last && !create ? ENOENT : err;
        } else if (names[i] == "..") {
            made.clear();  // the path leaves what this call made: those folders stay
        }
        at.reset(next.release());
    }
    out.reset(at.release());
    return 0;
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

int open_store_to_write(const std::string &dir, StoreFolder &folder)
{
    folder.path = dir;
    if (int err = walk_to_folder(dir, true, folder.fd)) {
        return err;
    }
    return check_folder(folder.fd.get(), dir);
}

int open_store_to_read(const std::string &dir, StoreFolder &folder)
{
    folder.path = dir;
    return walk_to_folder(dir, false, folder.fd);
}

std::string config_name(uint32_t controller_id)
{
    return "controller-" + std::to_string(controller_id) + ".conf";
}

std::string config_temp_name(uint32_t controller_id)
{
    return ".controller-" + std::to_string(controller_id) + ".conf.tmp";
}

int StoreLock::acquire(int folder_fd, bool exclusive)
{
    // A reader needs no write access to the folder or the lock file: flock works on a
    // descriptor opened read-only.
    UniqueFd fd;
    if (int err = open_regular(folder_fd, LOCK_FILE_NAME, exclusive ? O_RDWR | O_CREAT : O_RDONLY, fd)) {
        return !exclusive && err == ENOENT ? 0 : err;
    }
    while (flock(fd.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    fd_.reset(fd.release());
    return 0;
}

int regular_file_at(int folder_fd, const std::string &name)
{
    struct stat st;
    if (fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        return ELOOP;
    }
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

int read_file(int folder_fd, const std::string &name, std::string &out)
{
    UniqueFd f;
    if (int err = open_regular(folder_fd, name, O_RDONLY, f)) {
        return err;
    }
    return read_regular_file(f.get(), MAX_STORE_FILE_BYTES, out);
}

int write_atomic(int folder_fd, const std::string &name, const std::string &temp_name, const std::string &data)
{
    const char *temp = temp_name.c_str();
    // unlink removes a link itself, never what it names; a folder stays and refuses the write.
    if (unlinkat(folder_fd, temp, 0) != 0 && errno != ENOENT) {
        return errno == EISDIR ? EINVAL : errno;
    }
    UniqueFd f(openat(folder_fd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!f) {
        return errno;
    }
    int err = write_all(f.get(), data.data(), data.size());
    if (err == 0 && fsync(f.get()) != 0) {
        err = errno;
    }
    if (err == 0 && close(f.release()) != 0) {
        err = errno;
    }
    if (err != 0) {
        unlinkat(folder_fd, temp, 0);
        return err;
    }
    fault_hook();
    if (renameat(folder_fd, temp, folder_fd, name.c_str()) != 0) {
        err = errno;
        unlinkat(folder_fd, temp, 0);
        return err;
    }
    // A rename is durable only once its folder is flushed.
    return fsync(folder_fd) == 0 ? 0 : errno;
}

int remove_file(int folder_fd, const std::string &name)
{
    if (int err = regular_file_at(folder_fd, name)) {
        return err;
    }
    if (unlinkat(folder_fd, name.c_str(), 0) != 0) {
        return errno;
    }
    return fsync(folder_fd) == 0 ? 0 : errno;
}

int open_parent(const std::string &path, UniqueFd &folder, std::string &name)
{
    size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return EINVAL;
    }
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    folder.reset(open(parent.c_str(), FOLDER_OPEN_FLAGS));
    return folder ? 0 : errno;
}
