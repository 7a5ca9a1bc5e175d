#pragma once
// This process's own takers of one lock file, served in the order they came.
// flock refuses a second open description even inside one process, and its
// polls let a newcomer take the lock between a waiter's tries again and
// again; queued here first, the process's takers go one after another and
// the flock only ever waits for other processes.
#include <sys/types.h>

#include <memory>

#include "support/wait_clock.hpp"

namespace velmar::trust {

// The file a queue serves: device and inode of the opened lock file, so
// every name of one file shares one queue.
struct LockFileId {
  dev_t device = 0;
  ino_t inode = 0;
};

// Waits on `clock` until this taker is first in line for `file` or
// `deadline` passes (then null). The answer keeps the turn until its last
// share is dropped, on whichever thread, and then the next in line goes.
std::shared_ptr<const void> wait_lock_turn(LockFileId file, WaitClock& clock, WaitClock::time_point deadline);

}  // namespace velmar::trust
