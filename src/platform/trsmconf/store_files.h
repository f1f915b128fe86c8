// Where the store lives and how its files are read and written: the folder, the file
// names, the inter-process lock and the atomic replacement of a file. Anyone who can write
// to the folder may have planted something at any of its names, so no file is reached
// through a link, none is opened in a way that can wait (a FIFO, a device), and no read
// goes past MAX_STORE_FILE_BYTES.
#ifndef TRSMCONF_STORE_FILES_H
#define TRSMCONF_STORE_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "unique_fd.h"

// Folder used when TRSMCONF_DIR is unset or empty.
constexpr const char *DEFAULT_STORE_DIR = "/var/lib/trsmconf";
// The largest file the store reads. A configuration of 10,000 members is about 2 MB.
constexpr size_t MAX_STORE_FILE_BYTES = size_t{64} << 20;
// Test hook, built only into the tests' variant of the library (TRSMCONF_FAULT_HOOK):
// when TRSMCONF_FAULT holds this value, a write ends the process with FAULT_EXIT_STATUS
// after the temporary file is complete and before the rename.
constexpr const char *FAULT_BEFORE_RENAME = "before-rename";
constexpr int FAULT_EXIT_STATUS = 86;

// The store folder: $TRSMCONF_DIR, else DEFAULT_STORE_DIR.
std::string store_dir();

// The open store folder. Every file is reached by name relative to it, so the folder that
// was checked is the folder written into, whatever happens to its path meanwhile.
struct StoreFolder {
    UniqueFd fd;
    std::string path;  // for messages
};

// For writes: opens the folder, creating it and its missing parents one level at a time
// (a failure part-way removes only the folders this call made). Refuses, with EPERM and
// one line on standard error naming the folder and the reason, a store folder or an
// existing parent it creates into that is writable by group or others without the sticky
// bit, or owned by someone other than root or the caller. 0 or an errno value.
int open_store_to_write(const std::string &dir, StoreFolder &folder);
// For reads: opens the folder, creating nothing and checking no owner or mode. 0; ENOENT
// when it or one of its parents does not exist, also when a parent is not a folder
// (nothing can be stored there); ENOTDIR when the path names something else; or an errno
// value.
int open_store_to_read(const std::string &dir, StoreFolder &folder);

// "controller-<id>.conf": the one file of a controller's configuration.
std::string config_name(uint32_t controller_id);
// The temporary file a store write fills before renaming it over config_name. Its name
// never matches a configuration file; writes are serialised, so one name per controller
// suffices, and a leftover from a crashed writer is removed before the file is made anew.
std::string config_temp_name(uint32_t controller_id);

// flock on the store's lock file, held until destruction: exclusive for writes, shared
// for reads, so no two processes interleave a write with anything else.
class StoreLock {
public:
    // Exclusive: creates the lock file if needed. Shared: opens it read-only and creates
    // nothing; when it is missing, no lock is held and 0 is answered (no write has taken
    // the lock here, and every write renames a whole file into place, so a reader sees
    // whole files anyway). 0 or an errno value: ELOOP for a link at the lock file's name,
    // EINVAL for anything there that is not a regular file.
    int acquire(int folder_fd, bool exclusive);

private:
    UniqueFd fd_;
};

// 0 when the folder holds a regular file of that name; ENOENT when it holds nothing there;
// ELOOP for a link, EINVAL for anything else; or an errno value.
int regular_file_at(int folder_fd, const std::string &name);
// Reads the whole file. 0, or an errno value: ENOENT (no such file), ELOOP (a link),
// EINVAL (not a regular file), EFBIG (over MAX_STORE_FILE_BYTES, refused unread).
int read_file(int folder_fd, const std::string &name, std::string &out);
// Writes data to a fresh temp_name (a leftover there is removed first, and nothing that
// appears meanwhile is followed or reused), flushes it to disk, renames it over name and
// flushes the folder: a reader sees the old file or the new one, never a part. 0 or an
// errno value (EINVAL: a folder stands at temp_name; EEXIST: something was planted there
// between the removal and the creation).
int write_atomic(int folder_fd, const std::string &name, const std::string &temp_name, const std::string &data);
// Removes the regular file and flushes its folder. 0 or an errno value (ENOENT: no such
// file; ELOOP, EINVAL as regular_file_at).
int remove_file(int folder_fd, const std::string &name);
// Opens the folder that holds path (by its path as given) and names the file in it, for
// writes outside the store. 0 or an errno value (EINVAL: path ends in a slash).
int open_parent(const std::string &path, UniqueFd &folder, std::string &name);

#endif
