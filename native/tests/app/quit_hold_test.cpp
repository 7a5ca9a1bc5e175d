/*
 * Checks when repeated activations of quit count as a deliberate hold, by feeding timelines to
 * decide, which keeps its state in the optional Hold passed to it.
 */
#include "app/quit_hold.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmar::app::quit_hold {
namespace {

using std::chrono::milliseconds;

struct Activation {
  long long at_ms;
  bool keyboard;
  bool quits;
};

struct Timeline {
  const char* name;
  std::vector<Activation> activations;
};

constexpr bool kKey = true, kPointer = false;

TEST(QuitHold, TimelinesOfActivations) {
  // Keys quit once 900 ms have passed since the hold began, with no gap above 700 ms. After a 701
  // ms gap the hold restarts at 701, so 1601 quits. In the last timeline the start stays at 1000
  // when the clock drops to 400; 1600 is then 600 ms in, and 1900 reaches 900.
  const Timeline timelines[] = {
      {"single tap", {{0, kKey, false}}},
      {"held with key repeats", {{0, kKey, false}, {300, kKey, false}, {600, kKey, false}, {899, kKey, false}, {900, kKey, true}}},
      {"taps 400 ms apart", {{0, kKey, false}, {400, kKey, false}, {800, kKey, false}, {1200, kKey, true}}},
      {"gaps of exactly 700 ms still hold", {{0, kKey, false}, {700, kKey, false}, {1400, kKey, true}}},
      {"a 701 ms gap starts a new hold", {{0, kKey, false}, {701, kKey, false}, {1400, kKey, false}, {1601, kKey, true}}},
      {"pointer quits at once", {{0, kPointer, true}}},
      {"pointer neither starts nor breaks a hold", {{0, kKey, false}, {500, kPointer, true}, {600, kKey, false}, {900, kKey, true}}},
      // The page sees a key before the menu: presses a busy page held up
      // arrive together, and a burst is no hold.
      {"presses let through together after a stall", {{0, kKey, false}, {1500, kKey, false}, {1501, kKey, false}, {1502, kKey, false}}},
      {"a clock step back saturates at zero", {{1000, kKey, false}, {400, kKey, false}, {1000, kKey, false}, {1600, kKey, false}, {1900, kKey, true}}},
  };
  for (const auto& t : timelines) {
    // Fresh for each timeline but kept across its activations, since decide measures against the
    // earlier presses.
    std::optional<Hold> press;
    for (const auto& a : t.activations)
      EXPECT_EQ(decide(press, milliseconds(a.at_ms), a.keyboard), a.quits) << t.name << " at " << a.at_ms << " ms";
  }
}

}  // namespace
}  // namespace velmar::app::quit_hold
