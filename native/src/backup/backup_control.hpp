#pragma once
// One backup at a time per process: the running backup registers its
// control here, `cancel_backup` asks it to stop, and publication wins or
// loses against cancellation by one compare-and-swap.
#include <atomic>
#include <cstdint>
#include <memory>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::backup {

class BackupControl {
 public:
  enum class State : std::uint8_t { Running, Cancelled, Publishing, Completed };

  bool cancelled() const { return state_.load() == State::Cancelled; }
  // A cancellation check point.
  Result<Ok, NativeError> check() const;
  // Running -> Cancelled; true also when already cancelled.
  bool cancel();
  // Running -> Publishing; after this the backup can no longer be cancelled.
  Result<Ok, NativeError> begin_publication();
  void complete() { state_.store(State::Completed); }

 private:
  std::atomic<State> state_{State::Running};
};

// Held by the running backup from registration to its end, whatever the
// outcome; releasing it empties the registry.
class BackupGuard {
 public:
  explicit BackupGuard(std::shared_ptr<BackupControl> control) : control_(std::move(control)) {}
  BackupGuard(BackupGuard&& other) noexcept : control_(std::move(other.control_)) {}
  BackupGuard(const BackupGuard&) = delete;
  BackupGuard& operator=(const BackupGuard&) = delete;
  BackupGuard& operator=(BackupGuard&&) = delete;
  ~BackupGuard();

  BackupControl& control() const { return *control_; }

 private:
  std::shared_ptr<BackupControl> control_;
};

// busy ("Backup") while another backup runs.
Result<BackupGuard, NativeError> register_backup();

// True when the running backup was asked to stop (now or before); false
// when none runs or it has begun to publish.
bool cancel_backup();

}  // namespace velmar::backup
