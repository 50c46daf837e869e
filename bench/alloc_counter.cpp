// Replacement of the global allocation functions that counts every allocation.
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialized, so allocations made by other files' static initializers are counted too.
std::atomic<std::int64_t> gAllocations{0};
}

namespace qelt::bench {
std::int64_t allocationCount() { return gAllocations.load(std::memory_order_relaxed); }
}  // namespace qelt::bench

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would wrongly throw here, so a zero size asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwarding counts an array allocation once, in the scalar form.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
