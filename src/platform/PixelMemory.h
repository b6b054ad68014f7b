// Where the memory of large pictures comes from. A backend may install a source of memory that
// its display server reads and writes in place (shared memory), so that a whole-screen picture
// is filled and shown without a copy on the way. Small buffers always use the heap.
#pragma once

#include <cstddef>
#include <new>

namespace plat {

class PixelMemory {
public:
    // Buffers of at least this many bytes are asked of the installed source.
    static constexpr std::size_t kLargeBytes = std::size_t{1} << 20;

    virtual ~PixelMemory() = default;
    virtual void* Allocate(std::size_t bytes) = 0;  // nullptr: the heap is used instead
    virtual bool Release(void* p) = 0;              // false: p is not this source's

    // The installed source, or nullptr. A source once installed stays for the whole process,
    // so memory it gave out can always go back to it.
    static PixelMemory*& Installed() {
        static PixelMemory* source = nullptr;
        return source;
    }
};

// The allocator of PixelBuffer's pixels. A value-less resize leaves the pixels unset, for a
// buffer that is overwritten at once; every other way of making pixels sets them.
template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (PixelMemory* source = PixelMemory::Installed(); source && bytes >= PixelMemory::kLargeBytes)
            if (void* p = source->Allocate(bytes)) return static_cast<T*>(p);
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) {
        if (PixelMemory* source = PixelMemory::Installed();
            source && n * sizeof(T) >= PixelMemory::kLargeBytes && source->Release(p))
            return;
        ::operator delete(p);
    }
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const {
        return true;
    }
};

}  // namespace plat
