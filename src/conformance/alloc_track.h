// The kit's own accounting of the standard heap: the kit program defines malloc, calloc,
// realloc, free and the aligned forms, forwarding to the C library's, and while recording
// keeps every live block with its size. The libraries under test resolve those names to
// the program's definitions, so what they allocate and release is seen too. It defines
// pthread_create as well, so that the blocks the C library makes for a new thread are not
// counted as the caller's; and operator new, whose blocks it marks.
#ifndef CONFORMANCE_ALLOC_TRACK_H
#define CONFORMANCE_ALLOC_TRACK_H

#include <cstddef>
#include <cstdint>

namespace alloc_track {

// False where the accounting is compiled out (a sanitizer build owns the allocator).
bool available();
// Forgets what was recorded and records from now on, on every thread (with
// this_thread_only, on the calling thread alone, until the next start).
void start(bool this_thread_only = false);
// Stops recording; what was recorded stays readable.
void stop();
// Records on, keeping what was recorded so far.
void resume();
// True when p starts a recorded live block (of 0 bytes, too); its size goes to *size.
bool is_live(const void *p, size_t *size = nullptr);
// From now on, in this process, keeps every live block of the standard heap, whoever made it
// and when, apart from the record.
void know_heap();
// Whether is_heap_block can tell: know_heap() was called and no table overflowed.
bool heap_known();
// True when p starts a live block of the standard heap, recorded or made since know_heap();
// its size goes to *size.
bool is_heap_block(const void *p, size_t *size = nullptr);
// Which allocation made the live block at p (recorded or known since know_heap()), 0 when
// none: the same address given again after a release has another.
uint64_t block_serial(const void *p);
// True when p starts a recorded live block (or one made since know_heap()) that C++
// operator new made.
bool made_by_new(const void *p);
// Copies the addresses of up to max recorded live blocks to out; answers how many. It
// allocates nothing, so it may be called while recording.
size_t live_blocks(const void **out, size_t max);
// Recorded blocks still live, and their bytes.
size_t live_count();
// Blocks made before the record started (known since know_heap()) and released while it
// recorded: what a library replaced of what it held already.
size_t released_before_record();
size_t live_bytes();
// How many threads pthread_create started in this process so far (0 without the accounting).
unsigned threads_started();
// True when more blocks were live at once than the table holds: the record is incomplete.
bool overflowed();

// Records while alive.
struct Recording {
    Recording() { start(); }
    ~Recording() { stop(); }
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;
};

} // namespace alloc_track

#endif
