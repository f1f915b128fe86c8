// Stand-in of the configuration library: keeps one controller configuration per file in
// the store folder (store_files), in the store's text format (store_format).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "config_tree.h"
#include "store_files.h"
#include "store_format.h"

// Only the library's operations are visible outside it.
#pragma GCC visibility push(default)
#include "trsmconf.h"
#pragma GCC visibility pop

namespace {

// Slots when TRSMCONF_CONTROLLERS is unset or not a number from 0 to MAX_CONTROLLERS.
constexpr int32_t DEFAULT_CONTROLLERS = 16;
constexpr long MAX_CONTROLLERS = 65536;

int32_t slot_count()
{
    const char *text = getenv("TRSMCONF_CONTROLLERS");
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return DEFAULT_CONTROLLERS;
    }
    char *end = nullptr;
    errno = 0;
    long n = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n > MAX_CONTROLLERS) {
        return DEFAULT_CONTROLLERS;
    }
    return static_cast<int32_t>(n);
}

bool valid_id(int64_t id)
{
    return id >= 0 && id < slot_count();
}

// Sets errno and answers result, so every failure path reads as one line.
int32_t fail(int err, int32_t result)
{
    errno = err;
    return result;
}

// Opens the store for a write, creating its folder and lock file, and takes the lock
// exclusive. 0 or an errno value.
int lock_store_to_write(StoreFolder &folder, StoreLock &lock)
{
    if (int err = open_store_to_write(store_dir(), folder)) {
        return err;
    }
    return lock.acquire(folder.fd.get(), true);
}

// Opens the store for a read: creates nothing, so a read needs no write access. 0, ENOENT
// (no store folder, so no configuration), or an errno value.
int lock_store_to_read(StoreFolder &folder, StoreLock &lock)
{
    if (int err = open_store_to_read(store_dir(), folder)) {
        return err;
    }
    return lock.acquire(folder.fd.get(), false);
}

// Parses a stored file. A file refused as malformed is named on standard error in one
// line, with the line and the reason ("trsmconf: PATH:LINE: REASON"), so that it can be
// found and mended: the caller sees only the failure.
int parse_stored(const std::string &path, const std::string &text, int32_t controller_id,
                 controller_config_t **root, TciLists *lists)
{
    ParseRefusal refusal;
    int err = parse_config(text, controller_id, root, lists, &refusal);
    if (err == EINVAL) {
        std::string where = refusal.line > 0 ? ":" + std::to_string(refusal.line) : "";
        std::string message = "trsmconf: " + path + where + ": " + refusal.reason + "\n";
        fwrite(message.data(), 1, message.size(), stderr);
    }
    return err;
}

enum class Existing { MUST_NOT, MUST };

// initial and replace: a fresh file with empty TCI lists, for a new configuration has
// been neither installed nor enabled.
int32_t store_tree(const controller_config_t *root, Existing existing)
{
    if (root == nullptr || check_config_tree(root) != nullptr || !valid_id(root->controller_id)) {
        return fail(EINVAL, -1);
    }
    std::string text;
    format_config(root, TciLists{}, text);
    StoreFolder folder;
    StoreLock lock;
    if (int err = lock_store_to_write(folder, lock)) {
        return fail(err, -1);
    }
    const std::string name = config_name(root->controller_id);
    int found = regular_file_at(folder.fd.get(), name);
    if (found != 0 && found != ENOENT) {
        return fail(found, -1);
    }
    if (existing == Existing::MUST_NOT && found == 0) {
        return fail(EEXIST, -1);
    }
    if (existing == Existing::MUST && found == ENOENT) {
        return fail(ENOENT, -1);
    }
    if (int err = write_atomic(folder.fd.get(), name, config_temp_name(root->controller_id), text)) {
        return fail(err, -1);
    }
    return 0;
}

enum class Which { INSTALLED, ENABLED };

// install and enable: rewrite the stored configuration with the list recorded. The
// status answered is the errno value of the failure.
int32_t record_tcis(int32_t controller_id, int32_t ntcis, const int32_t *tci_ids, Which which)
{
    if (!valid_id(controller_id) || ntcis < 0 || (ntcis > 0 && tci_ids == nullptr)) {
        return fail(EINVAL, EINVAL);
    }
    StoreFolder folder;
    StoreLock lock;
    if (int err = lock_store_to_write(folder, lock)) {
        return fail(err, err);
    }
    uint32_t id = static_cast<uint32_t>(controller_id);
    const std::string name = config_name(id);
    std::string text;
    if (int err = read_file(folder.fd.get(), name, text)) {
        return fail(err, err);
    }
    controller_config_t *parsed = nullptr;
    TciLists lists;
    if (int err = parse_stored(folder.path + "/" + name, text, controller_id, &parsed, &lists)) {
        return fail(err, err);
    }
    // Released on every path, a std::bad_alloc of the list or the text included.
    TreeOwner root(parsed);
    std::vector<int32_t> &list = which == Which::INSTALLED ? lists.installed : lists.enabled;
    list.assign(tci_ids, tci_ids + ntcis);
    text.clear();
    format_config(root.get(), lists, text);
    root.reset();
    if (int err = write_atomic(folder.fd.get(), name, config_temp_name(id), text)) {
        return fail(err, err);
    }
    return 0;
}

int32_t get_config(int32_t controller_id, controller_config_t **root)
{
    if (root == nullptr || !valid_id(controller_id)) {
        return fail(EINVAL, -2);
    }
    StoreFolder folder;
    StoreLock lock;
    if (int err = lock_store_to_read(folder, lock)) {
        return fail(err, err == ENOENT ? -1 : -2);
    }
    const std::string name = config_name(static_cast<uint32_t>(controller_id));
    std::string text;
    if (int err = read_file(folder.fd.get(), name, text)) {
        return fail(err, err == ENOENT ? -1 : -2);
    }
    if (int err = parse_stored(folder.path + "/" + name, text, controller_id, root, nullptr)) {
        return fail(err, -2);
    }
    return 0;
}

int32_t remove_config(int32_t controller_id)
{
    if (!valid_id(controller_id)) {
        return fail(EINVAL, -1);
    }
    StoreFolder folder;
    StoreLock lock;
    if (int err = lock_store_to_write(folder, lock)) {
        return fail(err, -1);
    }
    if (int err = remove_file(folder.fd.get(), config_name(static_cast<uint32_t>(controller_id)))) {
        return fail(err, -1);
    }
    return 0;
}

int32_t save_config(const char *file_name, const controller_config_t *root)
{
    if (file_name == nullptr || file_name[0] == '\0' || root == nullptr || check_config_tree(root) != nullptr) {
        return fail(EINVAL, -1);
    }
    std::string text;
    format_config(root, TciLists{}, text);
    UniqueFd folder;
    std::string name;
    if (int err = open_parent(file_name, folder, name)) {
        return fail(err, -1);
    }
    if (int err = write_atomic(folder.get(), name, name + ".tmp." + std::to_string(getpid()), text)) {
        return fail(err, -1);
    }
    return 0;
}

} // namespace

// No C++ exception leaves the library: running out of memory is a failure like any other.

int32_t trsm_get_num_controllers(void)
{
    return slot_count();
}

int32_t trsm_get_config(int32_t controller_id, controller_config_t **root)
{
    try {
        return get_config(controller_id, root);
    } catch (const std::bad_alloc &) {
        return fail(ENOMEM, -2);
    }
}

int32_t trsm_free_config(controller_config_t *root)
{
    if (root == nullptr) {
        return fail(EINVAL, -1);
    }
    free_config_tree(root);
    return 0;
}

int32_t trsm_initial_config(controller_config_t *root)
{
    try {
        return store_tree(root, Existing::MUST_NOT);
    } catch (const std::bad_alloc &) {
        return fail(ENOMEM, -1);
    }
}

int32_t trsm_replace_config(controller_config_t *root)
{
    try {
        return store_tree(root, Existing::MUST);
    } catch (const std::bad_alloc &) {
        return fail(ENOMEM, -1);
    }
}

int32_t trsm_install_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids)
{
    try {
        return record_tcis(controller_id, ntcis, tci_ids, Which::INSTALLED);
    } catch (const std::bad_alloc &) {
        return fail(ENOMEM, ENOMEM);
    }
}

int32_t trsm_enable_config(int32_t controller_id, int32_t ntcis, int32_t *tci_ids)
{
    try {
        return record_tcis(controller_id, ntcis, tci_ids, Which::ENABLED);
    } catch (const std::bad_alloc &) {
        return fail(ENOMEM, ENOMEM);
    }
}

int32_t trsm_remove_config(int32_t controller_id)
{
    try {
        return remove_config(controller_id);
    } catch (const std::bad_alloc &) {
        return fail(ENOMEM, -1);
    }
}

int32_t trsm_save_config(const char *file_name, controller_config_t *root)
{
    try {
        return save_config(file_name, root);
    } catch (const std::bad_alloc &) {
        return fail(ENOMEM, -1);
    }
}
