#include "app/quit_deadline.hpp"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "support/start_thread.hpp"

namespace velmar::app {

void arm_quit_deadline(std::chrono::milliseconds limit, int status) {
  auto armed = start_detached("quit deadline", [limit, status] {
    std::this_thread::sleep_for(limit);
    std::fprintf(stderr, "Velmar: background work was still running %lld ms after quitting; ending without it\n",
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    ::_exit(status);
  });
  // Without the deadline the quit only waits for the work to end.
  if (!armed) std::fprintf(stderr, "Velmar: %s\n", armed.error().text().c_str());
}

}  // namespace velmar::app
