// The functions a platform library must export, per library, written once: the
// conformance kit looks each one up, the build checks that the stand-ins export exactly
// these, and a test checks that docs/platform.md describes every one. libdivizira is
// linked with immediate binding, so a library lacking one of them fails to load.
//
// Usage: define X(name) and expand the list, for example
//   #define NAME_OF(name) #name,
//   const char *names[] = {DIVIZIRA_TRSMCONF_SYMBOLS(NAME_OF)};
// Keep one X(...) a line: CMake reads the names from this file (cmake/PlatformSymbols.cmake).
#ifndef DIVIZIRA_PLATFORM_SYMBOLS_H
#define DIVIZIRA_PLATFORM_SYMBOLS_H

// The version of the platform interface these lists and the headers describe.
#define DIVIZIRA_PLATFORM_INTERFACE_VERSION 1

// libtrsmconf.so, the configuration library (trsmconf.h).
#define DIVIZIRA_TRSMCONF_SYMBOLS(X) \
    X(trsm_get_num_controllers)      \
    X(trsm_get_config)               \
    X(trsm_free_config)              \
    X(trsm_initial_config)           \
    X(trsm_replace_config)           \
    X(trsm_install_config)           \
    X(trsm_enable_config)            \
    X(trsm_remove_config)            \
    X(trsm_save_config)

// libzezoded.so, the statistics library (zezoded.h).
#define DIVIZIRA_ZEZODED_SYMBOLS(X) \
    X(fetch_rsm_tci_portids)        \
    X(get_tci_links)                \
    X(get_all_route_links)          \
    X(get_route)                    \
    X(get_route_links)

#endif
