// free and realloc of an executable linked with -Wl,--wrap=free -Wl,--wrap=realloc: the
// fake of the statistics library sees its own arrays released or grown; every other
// pointer goes to the heap unchanged. Pulled into a test executable only by that linking.
#include <cstddef>

#include "fakes/fake_zezoded.h"

extern "C" {

void __real_free(void *p);
void *__real_realloc(void *p, size_t bytes);

void __wrap_free(void *p)
{
    if (p != nullptr && fake_stats_free(p)) {
        return;
    }
    __real_free(p);
}

void *__wrap_realloc(void *p, size_t bytes)
{
    void *result = nullptr;
    if (p != nullptr && fake_stats_realloc(p, bytes, &result)) {
        return result;
    }
    return __real_realloc(p, bytes);
}

}
