#include "sealed.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace sealed {

namespace {

// The sealed blocks, looked up by the handler without a lock: a slot is taken by setting
// its block last and given up by clearing it first.
constexpr int MAX_BLOCKS = 256;
struct Slot {
    std::atomic<char *> block{nullptr};
    size_t size = 0;
    const char *call = nullptr;
    const char *what = nullptr;
};
Slot slots[MAX_BLOCKS];
std::atomic<bool> watching{false};
// The first touch: what, then its call (set last: fault() reads it first).
std::atomic<const char *> touched_what{nullptr};
std::atomic<const char *> touched_call{nullptr};
struct sigaction before_watch;

size_t page_bytes()
{
    static const size_t bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

void on_fault(int, siginfo_t *info, void *)
{
    char *addr = static_cast<char *>(info->si_addr);
    for (Slot &s : slots) {
        char *block = s.block.load();
        if (block != nullptr && addr >= block && addr < block + s.size) {
            mprotect(block, s.size, PROT_READ | PROT_WRITE);
            const char *none = nullptr;
            if (touched_what.compare_exchange_strong(none, s.what)) {
                touched_call.store(s.call);
            }
            return;
        }
    }
    // Not a sealed block: the fault takes its course with the disposition before the watch.
    sigaction(SIGSEGV, &before_watch, nullptr);
}

} // namespace

size_t pages_for(size_t size)
{
    size_t page = page_bytes();
    return (size == 0 ? 1 : (size + page - 1) / page) * page;
}

void *page_block(size_t size)
{
    void *block = nullptr;
    if (posix_memalign(&block, page_bytes(), pages_for(size)) != 0) {
        return nullptr;
    }
    std::memset(block, 0, pages_for(size));
    return block;
}

LateTouches::LateTouches()
{
    struct sigaction watch {};
    watch.sa_sigaction = on_fault;
    watch.sa_flags = SA_SIGINFO;
    sigemptyset(&watch.sa_mask);
    sigaction(SIGSEGV, &watch, &before_watch);
    touched_call.store(nullptr);
    touched_what.store(nullptr);
    watching.store(true);
}

LateTouches::~LateTouches()
{
    watching.store(false);
    for (Slot &s : slots) {
        if (char *block = s.block.exchange(nullptr)) {
            mprotect(block, s.size, PROT_READ | PROT_WRITE);
        }
    }
    sigaction(SIGSEGV, &before_watch, nullptr);
}

void LateTouches::seal(const void *block, size_t size, const char *call, const char *what)
{
    if (!watching.load() || block == nullptr) {
        return;
    }
    for (Slot &s : slots) {
        if (s.block.load() == nullptr) {
            s.size = pages_for(size);
            s.call = call;
            s.what = what;
            char *b = static_cast<char *>(const_cast<void *>(block));
            s.block.store(b);
            mprotect(b, s.size, PROT_NONE);
            return;
        }
    }
}

void LateTouches::open(const void *block)
{
    for (Slot &s : slots) {
        char *b = s.block.load();
        if (b != nullptr && b == block) {
            s.block.store(nullptr);
            mprotect(b, s.size, PROT_READ | PROT_WRITE);
        }
    }
}

std::string LateTouches::fault(const std::string &step)
{
    const char *call = touched_call.load();
    if (call == nullptr) {
        return {};
    }
    std::string what = touched_what.load();
    return "the " + what + " handed to " + call + " was read or written after that call had returned (seen after " +
           step + "): a kept pointer into the caller's " + what + " (copy what is kept)";
}

} // namespace sealed
