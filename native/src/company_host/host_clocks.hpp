#pragma once
// The clocks of the company host and its keys: readings of the wall and
// monotonic clocks (the directory's own), and the clock timed waits run on.
// The two monotonic sides are one clock, so a deadline read from one is
// waited for on the other.
#include <memory>

#include "company_directory/directory_clock.hpp"
#include "support/wait_clock.hpp"

namespace velmar::company_host {

struct HostClocks {
  std::shared_ptr<const company_directory::DirectoryClock> readings;
  std::shared_ptr<WaitClock> waits;
};

// The system's clocks.
HostClocks system_host_clocks();

}  // namespace velmar::company_host
