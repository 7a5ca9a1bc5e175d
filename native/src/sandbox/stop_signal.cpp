#include "sandbox/stop_signal.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

namespace velmar::sandbox {

StopSignal::StopSignal(Flag flag) : raised_(std::move(flag)), event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopSignal::raise() {
  raised_->store(true);
  if (event_) {
    const eventfd_t one = 1;
    // A full counter is already readable: the failure changes nothing.
    [[maybe_unused]] const auto written = ::write(event_.get(), &one, sizeof one);
  }
}

}  // namespace velmar::sandbox
