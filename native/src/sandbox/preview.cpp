/*
 * Runs a server in a sandbox on a worker thread, while a host relay holds the port and passes
 * traffic through. The worker reports back through output_, outcome_ and ended_; stop() ends and
 * joins it, and the destructor calls stop() too.
 */
#include "sandbox/preview.hpp"

#include <algorithm>
#include <system_error>

namespace velmar::sandbox {

// The worker keeps a reference to `clock`, so the clock must outlive the preview.
Result<std::unique_ptr<Preview>, NativeError> Preview::start(Profile profile, const Program& program,
                                                             std::uint16_t port, const std::filesystem::path& relay,
                                                             WaitClock& clock, const Limits& limits,
                                                             const std::filesystem::path& bwrap) {
  VELMAR_TRY_VOID(available(bwrap));
  if (!relay.is_absolute()) return fail(NativeError::invalid("The preview relay must be an absolute path"));
  auto host = HostRelay::listen(port);
  if (!host) return fail(NativeError::io_errno("Reserve preview port", std::nullopt, host.error()));
  std::unique_ptr<Preview> preview(new Preview(port, std::move(host).value()));

  profile.relay = relay;
  profile.relay_fd = preview->relay_->sandbox_end();
  // Drops any PORT the profile already had, so the server sees one value: for port 5173, just
  // PORT=5173.
  std::erase_if(profile.environment, [](const auto& entry) { return entry.first == "PORT"; });
  profile.environment.emplace_back("PORT", std::to_string(port));
  if (auto started = preview->relay_->start(); !started)
    return fail(NativeError::io_errno("Start preview worker", std::nullopt, started.error()));
  // The preview lives on the heap, so this pointer stays good when the unique_ptr is moved; the
  // destructor joins the worker before the members go.
  Preview* self = preview.get();
  Limits watched = limits;
  watched.on_output = [self, told = limits.on_output](const std::string& output) {
    {
      std::lock_guard held(self->output_lock_);
      self->output_ = output;
    }
    if (told) told(output);
  };
  try {
    // The thread that starts the sandbox outlives it: bubblewrap ends the
    // sandbox when that thread ends.
    preview->runner_ = std::thread([self, profile = std::move(profile), program, &clock, watched, bwrap] {
      // The outcome is stored before ended_ turns true, so ended() does not report an end that has
      // no result yet.
      self->outcome_.emplace(run(profile, program, self->stop_, clock, watched, bwrap));
      self->ended_.store(true);
    });
  } catch (const std::system_error& e) {
    return fail(NativeError::io_errno("Start preview worker", std::nullopt, e.code().value()));
  }
  return preview;
}

std::string Preview::output() const {
  std::lock_guard held(output_lock_);
  return output_;
}

Result<Outcome, NativeError> Preview::stop() {
  stop_.raise();
  // Not joinable when start() failed before making the thread or when stop() already ran. After
  // the join outcome_ can be read without a lock.
  if (runner_.joinable()) runner_.join();
  relay_->stop();
  // Empty only if no worker stored a result.
  if (!outcome_) return fail(NativeError::cancelled());
  return *outcome_;
}

}  // namespace velmar::sandbox
