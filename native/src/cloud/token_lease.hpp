#pragma once
// A token lease: the bearer token of one signed-in lifetime with its expiry,
// the epoch of the stored credential it came from, and the session binding
// verified when it was issued. Immutable and shared; the token is wiped when
// the last reference goes. Checks read the lifetime's flag and the wall
// clock, never a lock.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "cloud/auth_lifetime.hpp"
#include "cloud/wiped_text.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud {

// The session binding verified where the lease is issued; the session
// credential's code defines it and compares it with a stored credential.
struct VerifiedBinding;

using WallTime = std::chrono::system_clock::time_point;

class TokenLease {
 public:
  struct Fields {
    WipedText bearer_token;
    WallTime expires_at;
    std::shared_ptr<AuthLifetime> lifetime;
    // Distinct for every lease of one token manager; passed back when the
    // server refused a request sent with this lease.
    std::uint64_t serial = 0;
    // Epoch of the stored session credential the lease was derived from.
    std::uint64_t epoch = 0;
    std::shared_ptr<const VerifiedBinding> binding;
  };

  static std::shared_ptr<const TokenLease> issue(Fields fields);

  TokenLease(const TokenLease&) = delete;
  TokenLease& operator=(const TokenLease&) = delete;

  std::string_view bearer_token() const { return fields_.bearer_token.view(); }
  WallTime expires_at() const { return fields_.expires_at; }
  const std::shared_ptr<AuthLifetime>& lifetime() const { return fields_.lifetime; }
  std::uint64_t serial() const { return fields_.serial; }
  std::uint64_t epoch() const { return fields_.epoch; }

  // At or past the expiry, or the lifetime ended.
  bool is_expired() const { return is_expired_at(std::chrono::system_clock::now()); }
  bool is_expired_at(WallTime now) const;
  // Time left until the expiry (zero at the very instant); the shared
  // account-verification error once past it or once the lifetime ended.
  Result<std::chrono::nanoseconds, NativeError> remaining_lifetime() const {
    return remaining_lifetime_at(std::chrono::system_clock::now());
  }
  Result<std::chrono::nanoseconds, NativeError> remaining_lifetime_at(WallTime now) const;
  // The binding, or the shared account-verification error when there is none.
  Result<std::shared_ptr<const VerifiedBinding>, NativeError> verified_binding() const;

 private:
  explicit TokenLease(Fields fields);

  Fields fields_;
};

}  // namespace velmar::cloud
