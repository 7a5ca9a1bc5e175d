/*
 * Starts a thread that nobody joins and turns a refused start into false, whether the test hook or
 * the system refused it.
 */
#include "support/detached_thread.hpp"

#include <system_error>
#include <thread>

namespace velmar {

constinit DetachedThreadTestSeam detached_thread_test_seam{};

bool start_detached(std::function<void()> work) {
  if (detached_thread_test_seam.refuse && detached_thread_test_seam.refuse()) return false;
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace velmar
