// Interposed allocation functions and the table of live blocks (see alloc_track.h). The
// table is static storage: recording allocates nothing itself.
#include "alloc_track.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ALLOC_TRACK_ENABLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOC_TRACK_ENABLED 0
#endif
#endif
#ifndef ALLOC_TRACK_ENABLED
#define ALLOC_TRACK_ENABLED 1
#endif

namespace {

// Open addressing over addresses; a removed slot keeps a tombstone so probes go on past it.
constexpr size_t TABLE_SIZE = size_t{1} << 18;
constexpr uintptr_t EMPTY = 0;
constexpr uintptr_t TOMBSTONE = 1;

struct Slot {
    uintptr_t address;
    size_t size;
    bool from_new;    // C++ operator new, not the C functions
    uint64_t serial;  // which allocation made it: an address may be released and given again
};
uint64_t serials = 0;

// One table of live blocks.
struct Table {
    Slot slots[TABLE_SIZE];
    size_t used_slots = 0;  // live entries and tombstones
    size_t live = 0;
    size_t bytes = 0;
    bool full = false;

    void clear()
    {
        std::memset(slots, 0, sizeof slots);
        used_slots = live = bytes = 0;
        full = false;
    }

    void insert(const void *p, size_t size, bool from_new, uint64_t serial)
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        // An address already there was released unseen (the C library frees some of its own
        // blocks without going through free): it is the new block now.
        if (Slot *s = find(a)) {
            bytes += size - s->size;
            *s = Slot{a, size, from_new, serial};
            return;
        }
        if (used_slots + 1 >= TABLE_SIZE / 2) {
            full = true;
            return;
        }
        for (size_t i = home(a);; i = (i + 1) & (TABLE_SIZE - 1)) {
            if (slots[i].address == EMPTY || slots[i].address == TOMBSTONE) {
                if (slots[i].address == EMPTY) {
                    used_slots++;
                }
                slots[i] = Slot{a, size, from_new, serial};
                live++;
                bytes += size;
                return;
            }
        }
    }

    Slot *find(uintptr_t a)
    {
        for (size_t i = home(a);; i = (i + 1) & (TABLE_SIZE - 1)) {
            if (slots[i].address == EMPTY) {
                return nullptr;
            }
            if (slots[i].address == a) {
                return &slots[i];
            }
        }
    }

    void erase(const void *p)
    {
        if (Slot *s = find(reinterpret_cast<uintptr_t>(p))) {
            live--;
            bytes -= s->size;
            s->address = TOMBSTONE;
            s->size = 0;
            s->from_new = false;
        }
    }

    static size_t home(uintptr_t a)
    {
        return static_cast<size_t>((a >> 4) * 0x9E3779B97F4A7C15ull) & (TABLE_SIZE - 1);
    }
};

// What a record holds (start to stop), and every block of the standard heap made since
// know_heap() in this process, on any thread, whenever: a block a library made before a call
// (a snapshot a thread of its own keeps ready) is a heap block all the same.
Table table;
Table heap;
std::atomic<bool> recording{false};
std::atomic<bool> tracking{false};  // a record was started: its blocks may be freed any time
std::atomic<bool> knowing_heap{false};
// Threads started through pthread_create in this process.
std::atomic<unsigned> threads_made{0};
// Blocks made before the record (known from know_heap()) that were released while recording.
size_t released_before = 0;
std::atomic_flag lock = ATOMIC_FLAG_INIT;

struct Guard {
    Guard()
    {
        while (lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Guard() { lock.clear(std::memory_order_release); }
};

// With recorder_only, a record keeps what the thread that started it allocates, not what
// the library's own threads allocate meanwhile.
std::atomic<bool> recorder_only{false};
thread_local char thread_marker;  // its address tells the threads apart
std::atomic<const char *> recorder{nullptr};

// In pthread_create, on this thread: what the C library allocates for a new thread (its
// TLS vector) is the thread's, kept with its cached stack after it ends, not the caller's.
thread_local bool making_thread = false;

void on_alloc(const void *p, size_t size, bool from_new = false)
{
    if (p == nullptr) {
        return;
    }
    bool record = !making_thread && recording.load(std::memory_order_relaxed) &&
                  (!recorder_only.load(std::memory_order_relaxed) ||
                   recorder.load(std::memory_order_relaxed) == &thread_marker);
    bool know = knowing_heap.load(std::memory_order_relaxed);
    if (record || know) {
        Guard g;
        uint64_t serial = ++serials;
        if (record) {
            table.insert(p, size, from_new, serial);
        }
        if (know) {
            heap.insert(p, size, from_new, serial);
        }
    }
}

void on_free(const void *p)
{
    // Also between recordings: a thread of the library may free a recorded block then, and
    // its address may come back for a block recorded later.
    bool tracked = tracking.load(std::memory_order_relaxed), know = knowing_heap.load(std::memory_order_relaxed);
    if (p != nullptr && (tracked || know)) {
        Guard g;
        if (tracked) {
            uintptr_t a = reinterpret_cast<uintptr_t>(p);
            if (recording.load(std::memory_order_relaxed) && table.find(a) == nullptr && know &&
                heap.find(a) != nullptr) {
                released_before++;
            }
            table.erase(p);
        }
        if (know) {
            heap.erase(p);
        }
    }
}

} // namespace

namespace alloc_track {

bool available()
{
    return ALLOC_TRACK_ENABLED;
}

void start(bool this_thread_only)
{
    Guard g;
    recorder_only.store(this_thread_only);
    recorder.store(&thread_marker);
    table.clear();
    released_before = 0;
    tracking.store(true);
    recording.store(true);
}

void stop()
{
    recording.store(false);
}

void resume()
{
    recording.store(true);
}

bool is_live(const void *p, size_t *size)
{
    Guard g;
    const Slot *s = table.find(reinterpret_cast<uintptr_t>(p));
    if (s != nullptr && size != nullptr) {
        *size = s->size;
    }
    return s != nullptr;
}

void know_heap()
{
    Guard g;
    if (heap.used_slots != 0) {  // a process that never knew it has it empty (6 MB to clear)
        heap.clear();
    }
    knowing_heap.store(true);
}

bool heap_known()
{
    Guard g;
    return ALLOC_TRACK_ENABLED && knowing_heap.load() && !heap.full && !table.full;
}

// The block at p in the record, else among those known since know_heap(); under the lock.
static const Slot *find_known(const void *p)
{
    const Slot *s = table.find(reinterpret_cast<uintptr_t>(p));
    return s == nullptr && knowing_heap.load() ? heap.find(reinterpret_cast<uintptr_t>(p)) : s;
}

bool is_heap_block(const void *p, size_t *size)
{
    Guard g;
    const Slot *s = find_known(p);
    if (s != nullptr && size != nullptr) {
        *size = s->size;
    }
    return s != nullptr;
}

uint64_t block_serial(const void *p)
{
    Guard g;
    const Slot *s = find_known(p);
    return s != nullptr ? s->serial : 0;
}

bool made_by_new(const void *p)
{
    Guard g;
    const Slot *s = find_known(p);
    return s != nullptr && s->from_new;
}

size_t live_blocks(const void **out, size_t max)
{
    Guard g;
    size_t n = 0;
    for (size_t i = 0; i < TABLE_SIZE && n < max; i++) {
        if (table.slots[i].address != EMPTY && table.slots[i].address != TOMBSTONE) {
            out[n++] = reinterpret_cast<const void *>(table.slots[i].address);
        }
    }
    return n;
}

size_t live_count()
{
    Guard g;
    return table.live;
}

unsigned threads_started()
{
    return threads_made.load();
}

size_t released_before_record()
{
    Guard g;
    return released_before;
}

size_t live_bytes()
{
    Guard g;
    return table.bytes;
}

bool overflowed()
{
    Guard g;
    return table.full;
}

} // namespace alloc_track

#if ALLOC_TRACK_ENABLED
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *__libc_memalign(size_t, size_t);
void *__libc_valloc(size_t);
void *__libc_pvalloc(size_t);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    on_alloc(p, size);
    return p;
}

void *calloc(size_t n, size_t size)
{
    void *p = __libc_calloc(n, size);
    on_alloc(p, n * size);
    return p;
}

void *realloc(void *old, size_t size)
{
    void *p = __libc_realloc(old, size);
    // A failed realloc leaves the old block as it was; realloc(p, 0) released it.
    if (p != nullptr || size == 0) {
        on_free(old);
    }
    on_alloc(p, size);
    return p;
}

void free(void *p)
{
    on_free(p);
    __libc_free(p);
}

void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    on_alloc(p, size);
    return p;
}

// Page-aligned blocks of the same heap, which free releases as any other.
void *valloc(size_t size)
{
    void *p = __libc_valloc(size);
    on_alloc(p, size);
    return p;
}

void *pvalloc(size_t size)
{
    void *p = __libc_pvalloc(size);
    on_alloc(p, size);
    return p;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

using pthread_create_fn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
// Found before main, so that no lookup allocates while a case records.
const pthread_create_fn real_pthread_create =
    reinterpret_cast<pthread_create_fn>(dlsym(RTLD_NEXT, "pthread_create"));

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    if (real_pthread_create == nullptr) {
        return EAGAIN;
    }
    bool was = making_thread;
    making_thread = true;
    threads_made.fetch_add(1, std::memory_order_relaxed);
    int rc = real_pthread_create(thread, attr, start, arg);
    making_thread = was;
    return rc;
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void *p = memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
}

// C++ operator new is recorded too, and marked: records and arrays handed over come from the
// C functions, since the caller releases them with free. An alignment of 0: malloc's own.
void *new_block(size_t size, size_t alignment)
{
    size_t bytes = size != 0 ? size : 1;
    void *p = alignment != 0 ? __libc_memalign(alignment, bytes) : __libc_malloc(bytes);
    on_alloc(p, size, true);
    return p;
}

void *new_or_throw(size_t size, size_t alignment)
{
    void *p = new_block(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void *operator new(size_t size)
{
    return new_or_throw(size, 0);
}

void *operator new[](size_t size)
{
    return new_or_throw(size, 0);
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return new_block(size, 0);
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return new_block(size, 0);
}

void *operator new(size_t size, std::align_val_t alignment)
{
    return new_or_throw(size, static_cast<size_t>(alignment));
}

void *operator new[](size_t size, std::align_val_t alignment)
{
    return new_or_throw(size, static_cast<size_t>(alignment));
}

void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return new_block(size, static_cast<size_t>(alignment));
}

void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return new_block(size, static_cast<size_t>(alignment));
}
#endif
