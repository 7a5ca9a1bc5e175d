/*
 * Replaces the global operator new and delete for the program, so that blocks requested through
 * these forms while a watch is armed raise one shared maximum. Building a watch clears the maximum
 * and arms the recording, destroying it disarms. The state is atomic because allocations come from
 * any thread.
 */
#include "backup/largest_allocation_watch.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace velmar::test {
namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_largest{0};

void note(std::size_t size) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  // A failed exchange loads the current maximum into `seen`, so the loop ends once another thread
  // has stored a size at least as large.
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

void* take(std::size_t size) {
  note(size);
  // malloc(0) may return null, which would look like exhausted memory, so an empty request takes
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

LargestAllocationWatch::LargestAllocationWatch() {
  g_largest = 0;
  g_armed = true;
}

LargestAllocationWatch::~LargestAllocationWatch() { g_armed = false; }

std::size_t LargestAllocationWatch::largest() const { return g_largest.load(); }

}  // namespace velmar::test

// Blocks come from malloc and go back to free, as the default operators do.
void* operator new(std::size_t size) { return velmar::test::take(size); }
void* operator new[](std::size_t size) { return velmar::test::take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return velmar::test::take(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
