// Allocation faults for the native tests: the test binaries define calloc themselves and
// pass every call on to the C library's, except the ones a test arms to fail. Only calls
// made on the arming thread count, so the JVM's own threads are never affected.
#ifndef DIVIZIRA_FAKE_ALLOC_H
#define DIVIZIRA_FAKE_ALLOC_H

#include <cstddef>

// The (skip + 1)-th calloc(nmemb, size) on this thread from now on fails (returns null);
// nmemb 0 matches any element count, so an array of size-byte elements of any length.
void fake_alloc_fail(size_t size, int skip = 0, size_t nmemb = 1);
// Forgets an armed fault that has not fired yet.
void fake_alloc_disarm();
// Whether the armed fault has fired.
bool fake_alloc_fired();

// Records the calloc calls of this thread while on (at most 4096 of them).
struct AllocCall {
    size_t nmemb, size;
};
void fake_alloc_record(bool on);
size_t fake_alloc_recorded(const AllocCall **calls);

#endif
