/*
 * Keeps the last good snapshot of the roots and turns each later scan into events by comparing the
 * two. Notices are cleared before the scan and not after it, so a change that arrives during a
 * scan leaves its flag set and leads to another pass. A failed scan leaves the old snapshot in
 * place, so the next good one still reports what changed in between.
 */
#include "watcher/watch_loop.hpp"

#include <chrono>

#include "watcher/change_events.hpp"
#include "watcher/moved_roots.hpp"

namespace velmar::watcher {

namespace {
constexpr auto kIdleWithStream = std::chrono::seconds(30);
constexpr auto kIdlePolling = std::chrono::milliseconds(500);
}  // namespace

void watch_loop(WatchSetup setup) {
  auto& control = *setup.control;
  auto& clock = *setup.clock;
  auto next_pass = clock.now() + kWatchPassGap;
  std::optional<std::string> last_error;
  while (!control.cancelled.load()) {
    // Without a stream (or after it could not start again) the watcher polls.
    const auto idle = setup.source ? std::chrono::duration_cast<WaitClock::duration>(kIdleWithStream)
                                   : std::chrono::duration_cast<WaitClock::duration>(kIdlePolling);
    {
      std::unique_lock guard(control.lock);
      // Example: a pass ends at 0 ms and a notice comes at 100 ms. The loop still pauses until 500
      // ms, and a second notice at 300 ms is cleared with the first, since the scan starts after
      // both.
      clock.wait_until(guard, control.wake, clock.now() + idle,
                       [&] { return control.cancelled.load() || control.change_pending.load(); });
      control.change_pending.store(false);
      // Notices arriving during this pause are covered by the coming pass.
      clock.wait_until(guard, control.wake, next_pass, [&] { return control.cancelled.load(); });
      control.change_pending.store(false);
    }
    if (control.cancelled.load()) break;
    if (control.rearm_pending.exchange(false)) {
      // The old stream stops before the new one starts. If none starts, source stays empty and the
      // next idle wait lasts 500 ms instead of 30 s.
      setup.source.reset();
      if (auto source = NativeChangeSource::start(setup.roots, setup.control)) setup.source.emplace(std::move(*source));
    }
    auto scanned = scan_roots(setup.roots, setup.recursive, control.cancelled);
    if (!scanned) {
      if (scanned.error().cancelled) break;
      // A repeated message is sent once, until a good scan clears last_error.
      if (last_error != scanned.error().message) {
        last_error = scanned.error().message;
        setup.send(error_envelope(setup.watch_id, *last_error));
      }
    } else {
      // Stands before the test of source, so moved roots are followed while polling too.
      if (follow_moved_roots(setup.roots, setup.snapshot, *scanned, setup.recursive, control.cancelled) && setup.source) {
        // The stream watches the roots' folders by name: it starts again for the new names.
        setup.source.reset();
        if (auto source = NativeChangeSource::start(setup.roots, setup.control)) setup.source.emplace(std::move(*source));
      }
      for (auto& envelope : batch_envelopes(setup.watch_id, compare_snapshots(setup.snapshot, *scanned))) {
        if (control.cancelled.load()) return;
        setup.send(std::move(envelope));
      }
      setup.snapshot = std::move(*scanned);
      last_error.reset();
    }
    // Counted from the end of the pass, so a slow scan is still followed by the full gap.
    next_pass = clock.now() + kWatchPassGap;
  }
}

}  // namespace velmar::watcher
