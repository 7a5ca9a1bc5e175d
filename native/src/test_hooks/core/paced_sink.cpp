#include "test_hooks/core/paced_sink.hpp"

#include <algorithm>

namespace velmar::test_hooks {

PacedSink::PacedSink(int rate) : PacedSink(rate, Timer{}) {}

PacedSink::PacedSink(int rate, Timer timer) : rate_(rate), timer_(std::move(timer)) {}

bool PacedSink::write(const std::int16_t*, std::size_t count) {
  // After a pause the buffer has run dry: these samples start playing now,
  // not where the last ones ended, so slow synthesis never earns a burst.
  heard_until_ = std::max(heard_until_, timer_.now()) +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(count) / rate_));
  timer_.sleep_until(heard_until_);
  return true;
}

}  // namespace velmar::test_hooks
