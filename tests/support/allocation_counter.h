#pragma once
// Counts heap allocations made through operator new while counting is on. It replaces the
// global allocator, so a program includes it in exactly one file, and only a program of its own.
#include <cstdlib>
#include <new>

namespace allocation_counter {
inline bool counting = false;
inline long allocations = 0;
}  // namespace allocation_counter

// The replaced new and delete pair malloc with free; the compiler cannot see that they are
// replaced together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (allocation_counter::counting) ++allocation_counter::allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// Every other form too: a sanitizer's runtime supplies its own for each form left out, and memory
// from its new would then reach this delete (std::stable_sort's buffer comes from the nothrow
// form), or an array would go uncounted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (allocation_counter::counting) ++allocation_counter::allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
