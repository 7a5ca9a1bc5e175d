/*
 * Builds a core on a shared store and a manual clock, and keeps a record of its events. The core
 * reads `wall` through a callback, so a test moves that time by changing the field. Events are
 * added under a mutex, and sent() returns a copy that later events do not change.
 */
#pragma once
// A locked-files core over an in-memory keyring, with both of its clocks in
// the test's hands, and the events it sent.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "locked/locked_core.hpp"
#include "locked/memory_secret_store.hpp"

namespace velmar::test {

struct SentEvent {
  std::string name;
  Json payload;
};

class LockedCoreWorld : public ::testing::Test {
 protected:
  std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::uint64_t wall = 1'700'000'000'000;
  // Must stay below the store and the clock: members are initialised in order of declaration, and
  // make_core() uses both.
  std::shared_ptr<locked::LockedFilesCore> core = make_core();

  std::shared_ptr<locked::LockedFilesCore> make_core() {
    auto made = std::make_shared<locked::LockedFilesCore>(
        store, locked::LockedClocks{clock, [this] { return wall; }});
    made->install([this](std::string_view name, const Json& payload) {
      std::lock_guard lock(events_mutex);
      events.push_back({std::string(name), payload});
    });
    return made;
  }

  std::vector<SentEvent> sent() {
    std::lock_guard lock(events_mutex);
    return events;
  }
  void forget_events() {
    std::lock_guard lock(events_mutex);
    events.clear();
  }

  locked::PinRecord pin_record() {
    auto r = locked::read_pin(*store);
    EXPECT_TRUE(r.ok() && r->has_value());
    return r.ok() && r->has_value() ? **r : locked::PinRecord{};
  }

  std::mutex events_mutex;
  std::vector<SentEvent> events;
};

}  // namespace velmar::test
