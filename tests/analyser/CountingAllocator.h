#pragma once
// Global operator new and delete, and malloc, calloc and realloc (through
// glibc's own entry points), replaced by ones that count the allocations of
// the whole process (every thread) while counting is on, so a test or
// benchmark can show that a steady state allocates nothing. Qt's strings
// and lists allocate with malloc, hence both. Defines the replacements:
// include it in exactly one source file of a program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace counting_allocator {
// AddressSanitizer owns malloc, so under it only operator new is counted.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool CountsMalloc = false;
#else
inline constexpr bool CountsMalloc = true;
#endif
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

inline void Count()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

inline void* Allocate(std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        if (!CountsMalloc)
            Count();
        p = std::malloc(size); // counted there otherwise
    } else {
        Count();
        p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace counting_allocator

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept
{
    counting_allocator::Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    counting_allocator::Count();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept
{
    counting_allocator::Count();
    return __libc_realloc(p, size);
}
void free(void* p) noexcept
{
    __libc_free(p);
}
}
#endif

// Allocations made since the last reset while counting was on.
class AllocationCounter final {
public:
    AllocationCounter() { counting_allocator::allocations = 0; }
    ~AllocationCounter() { Pause(); }
    void Resume() { counting_allocator::counting = true; }
    void Pause() { counting_allocator::counting = false; }
    long Count() const { return counting_allocator::allocations.load(); }
};

void* operator new(std::size_t size)
{
    return counting_allocator::Allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size)
{
    return counting_allocator::Allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return counting_allocator::Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return counting_allocator::Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return counting_allocator::Allocate(size, alignof(std::max_align_t));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return counting_allocator::Allocate(size, alignof(std::max_align_t));
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
