#include "support/large_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace velmar {

namespace {
constexpr std::uintptr_t kHugePage = 2u << 20;
}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
  if (size < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  // Only a hint: where it is refused the buffer is simply slower to fill.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void reserve_large(std::string& s, std::size_t size) {
  if (s.capacity() >= size) return;
  s.reserve(size);
  advise_huge_pages(s.data(), size);
}

void resize_large(std::string& s, std::size_t size) {
  reserve_large(s, size);
  s.resize(size);
}

}  // namespace velmar
