// The paced read-back sink on a clock the test moves: each write ends when
// its samples would have been heard, and a pause never earns a burst.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_hooks/core/paced_sink.hpp"

namespace velmar::test {
namespace {

using test_hooks::PacedSink;
using std::chrono::milliseconds;

struct PacedWrite {
  milliseconds idle;        // how long the writer worked before this write
  std::size_t samples;      // at 16 kHz
  milliseconds returns_at;  // since the first write
};

struct PacedCase {
  const char* name;
  std::vector<PacedWrite> writes;
};

TEST(PacedSink, EachWriteReturnsOnceItsSamplesWouldHaveBeenHeard) {
  const PacedCase cases[] = {
      {"back to back, the writes queue up",
       {{milliseconds(0), 1600, milliseconds(100)}, {milliseconds(0), 800, milliseconds(150)}}},
      {"after a pause playback starts again from then",
       {{milliseconds(0), 1600, milliseconds(100)}, {milliseconds(400), 1600, milliseconds(600)}}},
      {"an empty write waits for nothing new",
       {{milliseconds(0), 1600, milliseconds(100)}, {milliseconds(0), 0, milliseconds(100)}}},
  };
  for (const auto& c : cases) {
    const PacedSink::Clock::time_point start{};
    PacedSink::Clock::time_point now = start;
    PacedSink sink(16000, {[&] { return now; }, [&](PacedSink::Clock::time_point at) { now = std::max(now, at); }});
    const std::vector<std::int16_t> samples(1600);
    for (const auto& w : c.writes) {
      now += w.idle;
      EXPECT_TRUE(sink.write(samples.data(), w.samples)) << c.name;
      EXPECT_EQ(std::chrono::duration_cast<milliseconds>(now - start), w.returns_at) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmar::test
