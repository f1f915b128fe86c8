/*
 * Gives each store test its own temporary folder, named to the store through TRSMCONF_DIR, and
 * clears the other two variables so that settings from outside or from an earlier test don't leak
 * in. The helpers work on raw bytes and sorted names, so tests can compare files and folders
 * exactly. Teardown deletes the folder and unsets all three variables.
 */
#include "store_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <unistd.h>

namespace {

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    // A nonzero result ends the nftw walk early.
    return remove(path);
}

} // namespace

void StoreTest::SetUp()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/trsmconf-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name.data();
    setenv("TRSMCONF_DIR", dir.c_str(), 1);
    unsetenv("TRSMCONF_CONTROLLERS");
    unsetenv("TRSMCONF_FAULT");
}

void StoreTest::TearDown()
{
    if (!dir.empty()) {
        // FTW_DEPTH visits contents before their folder, since remove takes only empty folders;
        // FTW_PHYS keeps the walk from following symbolic links.
        nftw(dir.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
    }
    unsetenv("TRSMCONF_DIR");
    unsetenv("TRSMCONF_CONTROLLERS");
    unsetenv("TRSMCONF_FAULT");
}

std::string StoreTest::conf_path(int id) const
{
    return dir + "/controller-" + std::to_string(id) + ".conf";
}

// A file that can't be opened reads as empty text.
std::string StoreTest::read(const std::string &path) const
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void StoreTest::write(const std::string &path, const std::string &text) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> StoreTest::listing() const
{
    return listing_of(dir);
}

std::vector<std::string> StoreTest::listing_of(const std::string &folder) const
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        closedir(d);
    }
    // readdir promises no order, so sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}
