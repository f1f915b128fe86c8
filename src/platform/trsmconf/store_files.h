// Where the store lives and how its files are read and written: the folder, the file
// names, the inter-process lock and the atomic replacement of a file.
#ifndef TRSMCONF_STORE_FILES_H
#define TRSMCONF_STORE_FILES_H

#include <cstdint>
#include <string>

// Folder used when TRSMCONF_DIR is unset or empty.
constexpr const char *DEFAULT_STORE_DIR = "/var/lib/trsmconf";
// Test hook, built only into the tests' variant of the library (TRSMCONF_FAULT_HOOK):
// when TRSMCONF_FAULT holds this value, a write ends the process with FAULT_EXIT_STATUS
// after the temporary file is complete and before the rename.
constexpr const char *FAULT_BEFORE_RENAME = "before-rename";
constexpr int FAULT_EXIT_STATUS = 86;

// The store folder: $TRSMCONF_DIR, else DEFAULT_STORE_DIR.
std::string store_dir();
// Creates the folder and its missing parents (for writes). 0 or an errno value.
int ensure_dir(const std::string &dir);
// Checks, creating nothing, that the folder is there (for reads). 0; ENOENT when it or
// one of its parents does not exist, also when a parent is not a folder (nothing can be
// stored there); ENOTDIR when the path names something else; or an errno value.
int existing_dir(const std::string &dir);
// "<dir>/controller-<id>.conf": the one file of a controller's configuration.
std::string config_path(const std::string &dir, uint32_t controller_id);
// The temporary file a store write fills before renaming it over config_path. Its name
// never matches a configuration file; writes are serialised, so one name per controller
// suffices and a leftover from a crashed writer is simply overwritten.
std::string config_temp_path(const std::string &dir, uint32_t controller_id);

// flock on the store's lock file, held until destruction: exclusive for writes, shared
// for reads, so no two processes interleave a write with anything else.
class StoreLock {
public:
    StoreLock() = default;
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    // Exclusive: creates the lock file if needed. Shared: opens it read-only and creates
    // nothing; when it is missing, no lock is held and 0 is answered (no write has taken
    // the lock here, and every write renames a whole file into place, so a reader sees
    // whole files anyway). 0 or an errno value.
    int acquire(const std::string &dir, bool exclusive);

private:
    int fd_ = -1;
};

// Reads the whole file. 0, or an errno value (ENOENT: no such file).
int read_file(const std::string &path, std::string &out);
// Writes data to temp_path, flushes it to disk, renames it over path and flushes the
// folder: a reader sees the old file or the new one, never a part. 0 or an errno value.
int write_atomic(const std::string &path, const std::string &temp_path, const std::string &data);
// Removes the file and flushes its folder. 0 or an errno value (ENOENT: no such file).
int remove_file(const std::string &path);

#endif
