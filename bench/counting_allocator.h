// A count of the heap allocations the benchmark process makes. The benchmark binary replaces
// operator new and malloc with versions that count and then use the C library's allocator, so
// that a figure can show how many allocations one lookup or one line costs.
#pragma once

#include <cstddef>

namespace kelvoran::bench {

/// Allocations (operator new, malloc, calloc, realloc) made since the process started.
std::size_t AllocationCount();

}  // namespace kelvoran::bench
