// The platform libraries under test, opened with dlopen and immediate binding, and their
// functions looked up by the names of platform_symbols.h.
#ifndef CONFORMANCE_PLATFORM_H
#define CONFORMANCE_PLATFORM_H

#include <string>
#include <vector>

#include "platform_symbols.h"
#include "trsmconf.h"
#include "zezoded.h"

// One opened library: the handle, the file the dynamic linker took, the names it lacks.
struct Library {
    std::string asked;    // as given (a path, or the bare name for the linker's search)
    std::string path;     // the file the linker loaded, once open
    void *handle = nullptr;
    std::vector<std::string> missing;
};

// A pointer type per function, taken from the declarations of the interface headers.
#define CONFORMANCE_FN(name) using name##_fn = decltype(&::name);
DIVIZIRA_TRSMCONF_SYMBOLS(CONFORMANCE_FN)
DIVIZIRA_ZEZODED_SYMBOLS(CONFORMANCE_FN)
#undef CONFORMANCE_FN

struct Platform {
    Library trsmconf;
    Library zezoded;
#define CONFORMANCE_FN(name) name##_fn name = nullptr;
    DIVIZIRA_TRSMCONF_SYMBOLS(CONFORMANCE_FN)
    DIVIZIRA_ZEZODED_SYMBOLS(CONFORMANCE_FN)
#undef CONFORMANCE_FN
};

// A C++ exception that left a platform function, as the guarded wrapper passes it on: the
// case is a FAIL naming the function, not a failure of the kit's own check.
struct LibraryThrew {
    const char *function;
    std::string what;  // the exception's what(), or "" for one that is no std::exception
};

// Opens the configuration (or statistics) library into p and looks up its functions.
// False, with the linker's message in error, when it cannot be opened at all.
bool open_trsmconf(Platform &p, const std::string &file, std::string &error);
bool open_zezoded(Platform &p, const std::string &file, std::string &error);

#endif
