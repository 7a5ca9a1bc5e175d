#pragma once
// Work on a thread of its own that nobody joins. Making a thread can fail
// (the process or the system is out of threads): the caller then answers
// that failure, where a std::system_error thrown inside a main-loop
// callback would unwind through C frames and end the process.
#include <functional>

namespace velmar {

// False when no thread could be made; `work` has then not run.
bool start_detached(std::function<void()> work);

// Tests make the system refuse a thread; null in the product.
struct DetachedThreadTestSeam {
  bool (*refuse)() = nullptr;
};
extern constinit DetachedThreadTestSeam detached_thread_test_seam;

}  // namespace velmar
