#include "locked/freed_memory_watch.hpp"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace velmar::test {
namespace {

std::atomic<const char*> g_needle{nullptr};
std::atomic<std::size_t> g_needle_size{0};
std::atomic<std::size_t> g_hits{0};

void inspect(void* block) {
  const char* needle = g_needle.load(std::memory_order_acquire);
  if (!needle || !block) return;
  // The whole usable block: a string's spare capacity counts as much as its text.
  if (::memmem(block, ::malloc_usable_size(block), needle, g_needle_size.load()) != nullptr) ++g_hits;
}

}  // namespace

FreedMemoryWatch::FreedMemoryWatch(std::string_view needle) {
  g_hits = 0;
  g_needle_size = needle.size();
  g_needle.store(needle.data(), std::memory_order_release);
}

FreedMemoryWatch::~FreedMemoryWatch() { g_needle.store(nullptr, std::memory_order_release); }

std::size_t FreedMemoryWatch::hits() const { return g_hits.load(); }

}  // namespace velmar::test

// The default operator new takes its blocks from malloc; these give them back
// the same way, searched first while a watch is armed.
void operator delete(void* p) noexcept {
  velmar::test::inspect(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
