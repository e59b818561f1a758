#pragma once
// The one allocation path of the raster engine. Every block the engine makes
// (records, planes, work rows, copies) comes from here, so that tests can make
// exactly the n-th allocation fail and check that nothing leaks and nothing
// changes. Blocks are released with tessel_mem_free (plain free underneath),
// so a caller may free what the engine hands out with tessel_free_bytes.
#include <cstddef>
#include <cstdint>

// malloc / calloc / realloc / free behind the failure hook. A failing
// tessel_mem_realloc leaves the old block as it was.
void* tessel_mem_alloc(std::size_t size);
void* tessel_mem_calloc(std::size_t count, std::size_t size);
void* tessel_mem_realloc(void* block, std::size_t size);
void tessel_mem_free(void* block);

// Zero-filled record of type T (engine records are trivially copyable).
template <class T>
T* tessel_mem_new_zeroed() {
  return static_cast<T*>(tessel_mem_calloc(1, sizeof(T)));
}

// Test instrumentation. tessel_alloc_fail_nth(n) arms a single failure: the
// n-th allocation from now (1-based) returns null, every other succeeds;
// n = 0 disarms. tessel_alloc_failure_fired() answers 1 once the armed failure
// has happened. tessel_alloc_calls() counts every allocation attempt since the
// program started (tests take differences).
void tessel_alloc_fail_nth(std::uint64_t n);
int tessel_alloc_failure_fired();
std::uint64_t tessel_alloc_calls();
