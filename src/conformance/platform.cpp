#include "platform.h"

#include <dlfcn.h>
#include <link.h>

#include <cxxabi.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include "hygiene.h"

namespace {

// The functions as the libraries export them; the Platform's pointers are the guarded
// wrappers below, so that every call of every case is checked at this one place.
#define CONFORMANCE_FN(name) name##_fn raw_##name = nullptr; constexpr char name_of_##name[] = #name;
DIVIZIRA_TRSMCONF_SYMBOLS(CONFORMANCE_FN)
DIVIZIRA_ZEZODED_SYMBOLS(CONFORMANCE_FN)
#undef CONFORMANCE_FN

template <typename Fn>
struct Guarded;
template <typename R, typename... A>
struct Guarded<R (*)(A...)> {
    template <R (**raw)(A...), const char *name>
    static R call(A... args)
    {
        hygiene::CallGuard guard(name);
        try {
            return (*raw)(args...);
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (const std::exception &e) {
            throw LibraryThrew{name, e.what()};
        } catch (...) {
            throw LibraryThrew{name, ""};
        }
    }
};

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
bool look_up(Library &lib, const char *name, Fn &fn)
{
    dlerror();
    void *sym = dlsym(lib.handle, name);
    if (sym == nullptr) {
        lib.missing.push_back(name);
        return false;
    }
    fn = reinterpret_cast<Fn>(sym);
    return true;
}

} // namespace

bool open_trsmconf(Platform &p, const std::string &file, std::string &error)
{
    if (!open_library(p.trsmconf, file, error)) {
        return false;
    }
#define CONFORMANCE_LOOK_UP(name)                                                                     \
    if (look_up(p.trsmconf, #name, raw_##name)) {                                                     \
        p.name = &Guarded<name##_fn>::call<&raw_##name, name_of_##name>;                              \
    }
    DIVIZIRA_TRSMCONF_SYMBOLS(CONFORMANCE_LOOK_UP)
#undef CONFORMANCE_LOOK_UP
    return true;
}

bool open_zezoded(Platform &p, const std::string &file, std::string &error)
{
    if (!open_library(p.zezoded, file, error)) {
        return false;
    }
#define CONFORMANCE_LOOK_UP(name)                                                                     \
    if (look_up(p.zezoded, #name, raw_##name)) {                                                      \
        p.name = &Guarded<name##_fn>::call<&raw_##name, name_of_##name>;                              \
    }
    DIVIZIRA_ZEZODED_SYMBOLS(CONFORMANCE_LOOK_UP)
#undef CONFORMANCE_LOOK_UP
    return true;
}
