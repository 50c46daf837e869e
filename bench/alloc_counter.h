// Counts the heap allocations of the whole process, so that a benchmark can report how many
// one call makes (the global operator new is replaced in alloc_counter.cpp).
#pragma once

#include <cstdint>

namespace qelt::bench {

/// Number of calls of the global operator new so far.
std::int64_t allocationCount();

}  // namespace qelt::bench
