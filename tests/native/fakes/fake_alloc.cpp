#include "fakes/fake_alloc.h"

// The allocator this calloc hands on to: the C library's, or AddressSanitizer's, whose
// free must see every block it did not hand out itself.
#if defined(__SANITIZE_ADDRESS__)
extern "C" void *__interceptor_calloc(size_t nmemb, size_t size);
#define next_calloc __interceptor_calloc
#else
extern "C" void *__libc_calloc(size_t nmemb, size_t size);
#define next_calloc __libc_calloc
#endif

namespace {

// Plain, constant-initialised thread-locals: safe to touch from inside the allocator.
struct Fault {
    bool armed;
    bool fired;
    size_t nmemb, size;
    int skip;
};
thread_local Fault fault;

constexpr size_t MAX_RECORDED = 4096;
thread_local bool recording;
thread_local size_t recorded;
thread_local AllocCall calls[MAX_RECORDED];

} // namespace

extern "C" void *calloc(size_t nmemb, size_t size)
{
    if (recording && recorded < MAX_RECORDED) {
        calls[recorded++] = AllocCall{nmemb, size};
    }
    if (fault.armed && size == fault.size && (fault.nmemb == 0 || nmemb == fault.nmemb)) {
        if (fault.skip-- == 0) {
            fault.armed = false;
            fault.fired = true;
            return nullptr;
        }
    }
    return next_calloc(nmemb, size);
}

void fake_alloc_fail(size_t size, int skip, size_t nmemb)
{
    fault = Fault{true, false, nmemb, size, skip};
}

void fake_alloc_disarm()
{
    fault.armed = false;
}

bool fake_alloc_fired()
{
    return fault.fired;
}

void fake_alloc_record(bool on)
{
    if (on) {
        recorded = 0;
    }
    recording = on;
}

size_t fake_alloc_recorded(const AllocCall **out)
{
    *out = calls;
    return recorded;
}
