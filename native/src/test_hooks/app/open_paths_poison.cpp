// Lets tests see how the queue answers once a holder failed inside it.
#include <stdexcept>

#include "app/open_paths.hpp"

namespace velmar::app {

void OpenPathQueue::poison_for_tests() {
  try {
    pending_.with([](std::deque<std::string>&) -> bool { throw std::runtime_error("poisoned for tests"); });
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velmar::app
