#pragma once
// The re-authentication coordinator, inside the token manager: it only
// points at the current attempt and never keeps one alive. Releasing an
// attempt settles it as failed once the change it protects may already
// have reached the service, and as installed otherwise.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "cloud/try_semaphore.hpp"

namespace velmar::cloud::auth_reauthentication {

// 0 to 4 while running, 5 to 9 once settled.
inline constexpr std::uint8_t kFirstSettledPhase = 5;
inline constexpr std::uint8_t kReleasedPhase = 6;
inline constexpr std::uint8_t kFailedPhase = 9;

class Control {
 public:
  explicit Control(std::uint8_t phase = 0) : phase_(phase) {}

  std::uint8_t phase() const;
  void set_phase(std::uint8_t phase);
  bool released() const { return released_.load(std::memory_order_acquire); }
  bool applied() const { return applied_.load(std::memory_order_acquire); }
  // Set by the attempt's work once its change may have reached the service.
  void mark_applied() { applied_.store(true, std::memory_order_release); }

  // `released` first, with no lock; then a running phase is settled.
  void release();

 private:
  std::atomic<bool> released_{false};
  std::atomic<bool> applied_{false};
  mutable std::mutex phase_lock_;
  std::uint8_t phase_;
};

class WorkGuard {
 public:
  explicit WorkGuard(std::shared_ptr<Control> control) : control_(std::move(control)) {}
  WorkGuard(WorkGuard&&) noexcept = default;
  WorkGuard& operator=(WorkGuard&&) = delete;
  WorkGuard(const WorkGuard&) = delete;
  ~WorkGuard() {
    if (control_) control_->release();
  }

 private:
  std::shared_ptr<Control> control_;
};

// A session action's hold on the attempt it waits for.
class ReauthenticationObserver {
 public:
  explicit ReauthenticationObserver(std::shared_ptr<Control> control) : control_(std::move(control)) {}
  std::uint8_t phase() const { return control_->phase(); }
  // The same as the release of the attempt's guard.
  void cancel() const { control_->release(); }

 private:
  std::shared_ptr<Control> control_;
};

class ReauthenticationCoordinator {
 public:
  static constexpr std::size_t kPermits = 2;

  std::shared_ptr<Control> current() const;
  void set_current(const std::shared_ptr<Control>& control);
  TrySemaphore& permits() { return permits_; }

 private:
  TrySemaphore permits_{kPermits};
  mutable std::mutex lock_;
  std::weak_ptr<Control> current_;
};

}  // namespace velmar::cloud::auth_reauthentication
