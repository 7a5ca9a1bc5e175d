/*
 * Keeps the current signed-in lifetime and decides when it ends and when the stored credential may
 * be cleared. Ending it invalidates the lifetime, drops the cached lease and e-mail address and
 * moves the generation on, all under the state lock. The clearing follows separately under the
 * asynchronous auth lock and compares generations first, so work queued for an older end does
 * nothing.
 */
#include "cloud_account/token_manager.hpp"

#include "support/coroutine_frames.hpp"

#include "cloud/auth_verifier.hpp"
#include "cloud/watch_channel.hpp"

namespace velmar::cloud::token {

// One holder at a time; waiters wait without blocking a thread.
class TokenManager::AuthMutex {
 public:
  class Held {
   public:
    explicit Held(std::shared_ptr<AuthMutex> owner) : owner_(std::move(owner)) {}
    // Moving empties the source's owner_, so only the final holder unlocks.
    Held(Held&&) noexcept = default;
    Held(const Held&) = delete;
    ~Held() {
      if (owner_) owner_->unlock();
    }

   private:
    std::shared_ptr<AuthMutex> owner_;
  };

  // Takes the shared pointer by value, which keeps the mutex alive while a waiter is suspended.
  // Waking promises nothing: another waiter may have been quicker, so the flag is tested again.
  static boost::asio::awaitable<Held> lock(std::shared_ptr<AuthMutex> self) {
    for (;;) {
      std::uint64_t seen = 0;
      {
        std::lock_guard guard(self->lock_);
        if (!self->held_) {
          self->held_ = true;
          co_return Held(self);
        }
        // Read under the same lock as the flag, so a release that follows publishes a later
        // version and cannot be missed.
        seen = self->released_->read().version;
      }
      co_await self->released_->changed(seen);
    }
  }

 private:
  void unlock() {
    {
      std::lock_guard guard(lock_);
      held_ = false;
    }
    // Published after the flag is down; the other way round, a woken waiter could still find it
    // set and sleep on with no further signal.
    released_->publish(true);
  }

  std::mutex lock_;
  bool held_ = false;
  std::shared_ptr<WatchChannel<bool>> released_ = WatchChannel<bool>::make();
};

TokenManager::TokenManager(boost::asio::any_io_executor executor, std::shared_ptr<LeaseIssuer> issuer)
    : jobs_(std::move(executor)), auth_lock_(std::make_shared<AuthMutex>()), issuer_(std::move(issuer)) {}

Result<AuthPermit, NativeError> TokenManager::permit() {
  std::lock_guard guard(state_lock_);
  if (state_.blocked || state_.lifetime->invalidated()) return fail(auth_verifier::denied());
  return AuthPermit(state_.lifetime);
}

TokenManager::Status TokenManager::status() {
  std::lock_guard guard(state_lock_);
  Status status{state_.email, std::nullopt};
  if (state_.lease && !state_.lease->lifetime()->invalidated()) status.expires_at = state_.lease->expires_at();
  return status;
}

// The ended lifetime object stays in the state, so permit() goes on refusing until a new one
// replaces it, even though blocked is reset here.
void TokenManager::lock_state(TokenState& state) {
  state.lifetime->invalidate();
  // Wraps past the largest value to 1: after the first end it is never 0.
  state.generation = state.generation == UINT64_MAX ? 1 : state.generation + 1;
  state.lease.reset();
  state.email.reset();
  state.blocked = false;
}

void TokenManager::lock_if_lifetime(const AuthPermit& permit) {
  std::lock_guard guard(state_lock_);
  if (state_.lifetime == permit.lifetime() && !state_.lifetime->invalidated()) lock_state(state_);
}

TokenManager::AuthLock TokenManager::lock_auth() {
  std::lock_guard guard(state_lock_);
  // The lease is copied before lock_state drops it. Ending at generation 4 returns 5 with the old
  // lease; a repeated call returns 5 again, because an ended lifetime is not ended twice.
  AuthLock out{0, state_.lease};
  if (!state_.lifetime->invalidated()) lock_state(state_);
  out.generation = state_.generation;
  return out;
}

boost::asio::awaitable<Result<Ok, NativeError>> TokenManager::clear_session_if_generation_with(std::uint64_t serial,
                                                                                               ClearAction clear) {
  std::optional<std::uint64_t> generation;
  {
    std::lock_guard guard(state_lock_);
    if (state_.lease && state_.lease->serial() == serial) {
      lock_state(state_);
      generation = state_.generation;
    }
  }
  // The state lock is released by now, as it must not be held across a suspension. A lease that is
  // no longer the cached one counts as done.
  if (!generation) co_return Ok{};
  co_return co_await clear_locked_session_with(*generation, std::move(clear));
}

boost::asio::awaitable<Result<Ok, NativeError>> TokenManager::clear_locked_session_with(std::uint64_t generation,
                                                                                        ClearAction clear) {
  auto held = co_await AuthMutex::lock(auth_lock_);
  bool current = false;
  {
    std::lock_guard guard(state_lock_);
    // Compared only once the auth lock is held, since the wait may be long: a clear queued for
    // generation 5 that finds 6 returns success without touching the store.
    current = state_.generation == generation;
  }
  if (!current) co_return Ok{};
  co_return co_await clear();
}

}  // namespace velmar::cloud::token
