#pragma once
// The token manager: the process's one current signed-in lifetime and what
// hangs on it (the cached lease, the account's e-mail address, the auth
// generation), the account jobs and the re-authentication coordinator.
// Ending the lifetime fails every permit and lease issued under it at once.
//
// Lock order: the auth lock (asynchronous) before the state lock, the state
// lock before a lifetime's target lock. Nothing waits, reads or writes
// under the state lock.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cloud/auth_jobs.hpp"
#include "cloud/auth_lifetime.hpp"
#include "cloud/auth_reauthentication.hpp"
#include "cloud/token_lease.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud::token {

using LeaseHandle = std::shared_ptr<const TokenLease>;

struct TokenState {
  std::optional<std::string> email;
  std::shared_ptr<AuthLifetime> lifetime = std::make_shared<AuthLifetime>();
  LeaseHandle lease;
  std::uint64_t generation = 0;
  // While set no permit is issued; cleared whenever the lifetime ends.
  bool blocked = false;
};

class TokenManager;

// What obtaining a session provides: the account job whose result is the
// lease (a fresh one when `rejected_serial` names a lease the server
// refused). This build has none, so no lease is ever issued; only a test
// passes one in.
class LeaseIssuer {
 public:
  virtual ~LeaseIssuer() = default;
  virtual Result<auth_jobs::AccountJob<LeaseHandle>, NativeError> lease_job(
      TokenManager& tokens, std::optional<std::uint64_t> rejected_serial) = 0;
};

// Blocking work that clears a stored credential (run on a blocking thread).
using ClearAction = std::function<boost::asio::awaitable<Result<Ok, NativeError>>()>;

class TokenManager {
 public:
  explicit TokenManager(boost::asio::any_io_executor executor, std::shared_ptr<LeaseIssuer> issuer = nullptr);
  TokenManager(const TokenManager&) = delete;
  TokenManager& operator=(const TokenManager&) = delete;

  Result<AuthPermit, NativeError> permit();

  struct Status {
    std::optional<std::string> email;
    std::optional<WallTime> expires_at;
  };
  // The e-mail address and the cached lease's expiry while its lifetime is
  // valid. Does not read the clock.
  Status status();

  // Runs fn(TokenState&) under the state lock.
  template <class Fn>
  auto state(Fn&& fn) {
    std::lock_guard guard(state_lock_);
    return fn(state_);
  }

  // Ends the lifetime; the caller holds the state lock.
  static void lock_state(TokenState& state);
  // Ends the lifetime only while it is the very one `permit` was issued under.
  void lock_if_lifetime(const AuthPermit& permit);

  struct AuthLock {
    std::uint64_t generation = 0;
    LeaseHandle previous_lease;
  };
  // Ends a still valid lifetime; the generation after it and the lease
  // cached before it.
  AuthLock lock_auth();

  // After a lease was refused twice: ends the lifetime only while that lease
  // is the cached one, then clears under the auth lock unless a newer
  // sign-in came in between.
  boost::asio::awaitable<Result<Ok, NativeError>> clear_session_if_generation_with(std::uint64_t serial,
                                                                                  ClearAction clear);
  boost::asio::awaitable<Result<Ok, NativeError>> clear_locked_session_with(std::uint64_t generation,
                                                                           ClearAction clear);

  auth_jobs::AccountJobs& jobs() { return jobs_; }
  auth_reauthentication::ReauthenticationCoordinator& reauthentication() { return reauthentication_; }
  LeaseIssuer* issuer() const { return issuer_.get(); }

 private:
  class AuthMutex;

  auth_jobs::AccountJobs jobs_;
  auth_reauthentication::ReauthenticationCoordinator reauthentication_;
  std::mutex state_lock_;
  TokenState state_;
  std::shared_ptr<AuthMutex> auth_lock_;
  std::shared_ptr<LeaseIssuer> issuer_;
};

}  // namespace velmar::cloud::token
