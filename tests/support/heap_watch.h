// Counts the heap allocations of the whole program while a test watches: the global
// allocation functions replaced, with a counter that runs only while watching. The
// replacements are definitions: include this header in exactly one source file of a test
// program. Everything in the program, a library it loads included, is bound to them.
#pragma once

#include <cstdlib>
#include <new>

namespace qelt::testing::heap {

inline bool watching = false;
inline long allocations = 0;

/// The number of allocations made while f runs.
template <class F>
long allocationsDuring(F&& f)
{
    allocations = 0;
    watching = true;
    f();
    watching = false;
    return allocations;
}

}  // namespace qelt::testing::heap

// GCC pairs the replacement operator delete's free() with the replacement operator new
// instead of with its malloc(); the pairing below is the standard one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    if (qelt::testing::heap::watching) ++qelt::testing::heap::allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
// The non-throwing forms too (a temporary buffer of the standard library takes one), so that
// every allocation comes from malloc and every release goes to free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (qelt::testing::heap::watching) ++qelt::testing::heap::allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
