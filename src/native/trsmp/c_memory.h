// The one owner of C memory in the library: a block from calloc, or an array that a
// platform library hands over to be released with free. CPtr<T> frees what it holds on
// every path; WipedPtr<T> first clears the bytes it allocated, for blocks that hold
// secrets (the shadow entry's texts, the crypt state). Trees handed to trsm_free_config
// are never held here: that function alone releases them.
#ifndef DIVIZIRA_C_MEMORY_H
#define DIVIZIRA_C_MEMORY_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

template <typename T, bool Wipe = false>
class CPtr {
public:
    CPtr() = default;
    // Takes over a block of count elements (count matters only for wiping).
    explicit CPtr(T *p, size_t count = 0) : ptr_(p), count_(p != nullptr ? count : 0) {}
    ~CPtr() { reset(); }
    CPtr(const CPtr &) = delete;
    CPtr &operator=(const CPtr &) = delete;

    // Replaces what is held by a zero-filled block of count elements, calloc(count,
    // sizeof(T)); false, holding nothing, when the allocation is refused.
    bool allocate(size_t count)
    {
        reset();
        ptr_ = static_cast<T *>(std::calloc(count, sizeof(T)));
        count_ = ptr_ != nullptr ? count : 0;
        return ptr_ != nullptr;
    }

    T *get() const { return ptr_; }
    size_t size() const { return count_; }
    T &operator[](size_t i) const { return ptr_[i]; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For a reader that takes the caller's pointer by its address and leaves it unchanged.
    T *const *address() const { return &ptr_; }

    // For a call that stores an array it hands over: what is held is released first.
    // Its length is not known here, so the wiping owner does not take arrays this way.
    T **out()
    {
        static_assert(!Wipe, "a wiped block must be allocated by its owner");
        reset();
        return &ptr_;
    }
    // For a call that may move or replace what is held (realloc) and stores where it is
    // now: what it stores is held from then on. Nothing is released first.
    T **in_out()
    {
        static_assert(!Wipe, "a wiped block must be allocated by its owner");
        return &ptr_;
    }
    T *release()
    {
        count_ = 0;
        return std::exchange(ptr_, nullptr);
    }
    void reset(T *p = nullptr, size_t count = 0)
    {
        if (ptr_ != nullptr) {
            if (Wipe) {
                explicit_bzero(ptr_, count_ * sizeof(T));
            }
            std::free(ptr_);
        }
        ptr_ = p;
        count_ = p != nullptr ? count : 0;
    }

private:
    T *ptr_ = nullptr;
    size_t count_ = 0;
};

template <typename T>
using WipedPtr = CPtr<T, true>;

#endif
