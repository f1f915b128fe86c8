// A correct configuration library that is a thin wrapper: on its first call it loads the
// real one (the stand-in, STANDIN_TRSMCONF) with dlopen and forwards every call to it, as
// a site's library that wraps its vendor's may. What dlopen allocates then lives on.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>

#include "platform_symbols.h"
#include "trsmconf.h"

#define API extern "C" __attribute__((visibility("default")))

namespace {

#define WRAPPER_FN(name) decltype(&::name) real_##name = nullptr;
DIVIZIRA_TRSMCONF_SYMBOLS(WRAPPER_FN)
#undef WRAPPER_FN

pthread_once_t loaded = PTHREAD_ONCE_INIT;

void load()
{
    void *h = dlopen(STANDIN_TRSMCONF, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        abort();
    }
#define WRAPPER_FN(name) real_##name = reinterpret_cast<decltype(&::name)>(dlsym(h, #name));
    DIVIZIRA_TRSMCONF_SYMBOLS(WRAPPER_FN)
#undef WRAPPER_FN
}

template <typename Fn>
Fn real(Fn *fn)
{
    pthread_once(&loaded, load);
    return *fn;
}

} // namespace

API int32_t trsm_get_num_controllers(void)
{
    return real(&real_trsm_get_num_controllers)();
}

API int32_t trsm_get_config(int32_t id, controller_config_t **root)
{
    return real(&real_trsm_get_config)(id, root);
}

API int32_t trsm_free_config(controller_config_t *root)
{
    return real(&real_trsm_free_config)(root);
}

API int32_t trsm_initial_config(controller_config_t *root)
{
    return real(&real_trsm_initial_config)(root);
}

API int32_t trsm_replace_config(controller_config_t *root)
{
    return real(&real_trsm_replace_config)(root);
}

API int32_t trsm_install_config(int32_t id, int32_t ntcis, int32_t *tci_ids)
{
    return real(&real_trsm_install_config)(id, ntcis, tci_ids);
}

API int32_t trsm_enable_config(int32_t id, int32_t ntcis, int32_t *tci_ids)
{
    return real(&real_trsm_enable_config)(id, ntcis, tci_ids);
}

API int32_t trsm_remove_config(int32_t id)
{
    return real(&real_trsm_remove_config)(id);
}

API int32_t trsm_save_config(const char *file_name, controller_config_t *root)
{
    return real(&real_trsm_save_config)(file_name, root);
}
