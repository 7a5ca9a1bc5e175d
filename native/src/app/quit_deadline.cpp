#include "app/quit_deadline.hpp"

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace velmar::app {

void arm_quit_deadline(std::chrono::milliseconds limit, int status) {
  std::thread([limit, status] {
    std::this_thread::sleep_for(limit);
    std::fprintf(stderr, "Velmar: background work was still running %lld ms after quitting; ending without it\n",
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    ::_exit(status);
  }).detach();
}

}  // namespace velmar::app
