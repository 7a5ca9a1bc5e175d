#pragma once
// The largest block asked of operator new while a watch is armed, on any
// thread: a bound on what a reader holds at once shows in its largest
// buffer. Only this test program replaces the operator.
#include <cstddef>

namespace velmar::test {

class LargestAllocationWatch {
 public:
  // One watch at a time.
  LargestAllocationWatch();
  ~LargestAllocationWatch();
  LargestAllocationWatch(const LargestAllocationWatch&) = delete;
  LargestAllocationWatch& operator=(const LargestAllocationWatch&) = delete;

  std::size_t largest() const;
};

}  // namespace velmar::test
