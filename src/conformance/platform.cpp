#include "platform.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>

namespace {

bool open_library(Library &lib, const std::string &file, std::string &error)
{
    lib.asked = file;
    // Immediate binding, as libdivizira is linked: a reference the library cannot resolve
    // fails here rather than at its first call.
    lib.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) {
        const char *why = dlerror();
        error = why != nullptr ? why : "dlopen failed";
        return false;
    }
    link_map *map = nullptr;
    if (dlinfo(lib.handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        // Without the "bin/../lib" of a run path relative to the program.
        char real[PATH_MAX];
        lib.path = realpath(map->l_name, real) != nullptr ? real : map->l_name;
    }
    return true;
}

template <typename Fn>
void look_up(Library &lib, const char *name, Fn &fn)
{
    dlerror();
    void *sym = dlsym(lib.handle, name);
    if (sym == nullptr) {
        lib.missing.push_back(name);
        return;
    }
    fn = reinterpret_cast<Fn>(sym);
}

} // namespace

bool open_trsmconf(Platform &p, const std::string &file, std::string &error)
{
    if (!open_library(p.trsmconf, file, error)) {
        return false;
    }
#define CONFORMANCE_LOOK_UP(name) look_up(p.trsmconf, #name, p.name);
    DIVIZIRA_TRSMCONF_SYMBOLS(CONFORMANCE_LOOK_UP)
#undef CONFORMANCE_LOOK_UP
    return true;
}

bool open_zezoded(Platform &p, const std::string &file, std::string &error)
{
    if (!open_library(p.zezoded, file, error)) {
        return false;
    }
#define CONFORMANCE_LOOK_UP(name) look_up(p.zezoded, #name, p.name);
    DIVIZIRA_ZEZODED_SYMBOLS(CONFORMANCE_LOOK_UP)
#undef CONFORMANCE_LOOK_UP
    return true;
}
