// The counting allocator: every operator new, malloc, calloc and realloc of the benchmark
// process adds one to the count and is served by the C library's own allocator underneath.
// The benchmark runs on one thread; the count is atomic all the same, for the library's
// helpers.
#include "counting_allocator.h"

#include <atomic>
#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<std::size_t> allocations{0};

void Count() {
  allocations.fetch_add(1, std::memory_order_relaxed);
}

void* AllocateOrThrow(std::size_t size) {
  Count();
  void* pointer = __libc_malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

namespace kelvoran::bench {

std::size_t AllocationCount() {
  return allocations.load(std::memory_order_relaxed);
}

}  // namespace kelvoran::bench

extern "C" {

void* malloc(std::size_t size) noexcept {
  Count();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  Count();
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept {
  Count();
  return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept {
  __libc_free(pointer);
}

}  // extern "C"

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}

void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return __libc_malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return __libc_malloc(size == 0 ? 1 : size);
}

void operator delete(void* pointer) noexcept {
  __libc_free(pointer);
}

void operator delete[](void* pointer) noexcept {
  __libc_free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept {
  __libc_free(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept {
  __libc_free(pointer);
}
