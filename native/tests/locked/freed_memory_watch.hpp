#pragma once
// Tells whether a text was still readable in memory the program gave back:
// while a watch is armed, every block handed to operator delete is searched
// for it before it is freed. Only this test program replaces the operator.
#include <cstddef>
#include <string_view>

namespace velmar::test {

class FreedMemoryWatch {
 public:
  // `needle` must outlive the watch; one watch at a time.
  explicit FreedMemoryWatch(std::string_view needle);
  ~FreedMemoryWatch();
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

  // Freed blocks that held the needle since the watch was armed.
  std::size_t hits() const;
};

}  // namespace velmar::test
