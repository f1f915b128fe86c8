// What the kit hands in and must not be touched once its call has returned: blocks on pages
// of their own, sealed (made unreadable) after the call, so that a later read or write of
// them, by a call or a thread of the library (a kept pointer), faults. While a LateTouches
// lives, its SIGSEGV handler records the first such touch, opens the block again (it holds
// the poison the kit wrote) and lets the access go on; the case then FAILs naming it.
#ifndef CONFORMANCE_SEALED_H
#define CONFORMANCE_SEALED_H

#include <cstddef>
#include <string>

namespace sealed {

// A zeroed heap block of whole pages, page-aligned, that free() releases; null when out of
// memory.
void *page_block(size_t size);

// The size page_block gives for size.
size_t pages_for(size_t size);

class LateTouches {
public:
    LateTouches();   // installs the handler
    ~LateTouches();  // opens every block still sealed, and puts SIGSEGV back
    LateTouches(const LateTouches &) = delete;
    LateTouches &operator=(const LateTouches &) = delete;

    // Seals block (from page_block, of size bytes) as what was handed to call: what is
    // "tree" or "id array". Does nothing without a LateTouches.
    static void seal(const void *block, size_t size, const char *call, const char *what);
    // Opens block again; before it is released.
    static void open(const void *block);
    // "" or the fault of the first touch, noticed after step.
    static std::string fault(const std::string &step);
};

} // namespace sealed

#endif
