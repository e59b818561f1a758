/*
 * Routes heap requests through one shared attempt counter, so that a chosen attempt can be made to
 * return null. Alloc, calloc and realloc ask should_fail first; free neither counts nor fails. The
 * counter, the armed number and the fired flag are separate relaxed atomics, which order nothing
 * else between threads.
 */
#include "raster/document/alloc.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<std::uint64_t> g_calls{0};
// The call number (as counted by g_calls) that is to fail; 0 = none.
std::atomic<std::uint64_t> g_fail_at{0};
std::atomic<int> g_fired{0};

// True when this allocation attempt is the armed one.
bool should_fail() {
  const std::uint64_t call = g_calls.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t at = g_fail_at.load(std::memory_order_relaxed);
  if (at != 0 && call == at) {
    g_fail_at.store(0, std::memory_order_relaxed);
    g_fired.store(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

}  // namespace

void* tessel_mem_alloc(std::size_t size) {
  if (should_fail()) return nullptr;
  // Zero bytes become one, so a null result means failure and nothing else.
  return std::malloc(size == 0 ? 1 : size);
}

void* tessel_mem_calloc(std::size_t count, std::size_t size) {
  if (should_fail()) return nullptr;
  if (count == 0 || size == 0) return std::calloc(1, 1);
  return std::calloc(count, size);
}

void* tessel_mem_realloc(void* block, std::size_t size) {
  if (should_fail()) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void tessel_mem_free(void* block) { std::free(block); }

void tessel_alloc_fail_nth(std::uint64_t n) {
  g_fired.store(0, std::memory_order_relaxed);
  // After 10 calls, n = 3 stores 13, so the third call from here matches.
  g_fail_at.store(n == 0 ? 0 : g_calls.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

int tessel_alloc_failure_fired() { return g_fired.load(std::memory_order_relaxed); }

std::uint64_t tessel_alloc_calls() { return g_calls.load(std::memory_order_relaxed); }
