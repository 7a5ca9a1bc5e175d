#pragma once
// Signed-in leases, credentials and clocks for the company suites: a lease
// bound to one user's session, the stored credential that matches it (or
// another sign-in's), and a pair of clocks moved by hand.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "cloud/auth_lifetime.hpp"
#include "cloud/token_lease.hpp"
#include "cloud_session/session_credential.hpp"
#include "company_directory/directory_clock.hpp"

namespace velmar::company_directory::test {

inline constexpr const char* kCompany = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
inline constexpr const char* kOtherCompany = "9b2c1a0e-3f4d-4e5a-8b6c-7d8e9f0a1b2c";
inline constexpr const char* kUser = "16fd2706-8baf-433b-82eb-8c7fada847da";
inline constexpr const char* kOwner = "3e1f5a7b-9c2d-4e6f-a8b1-c3d5e7f9a2b4";
inline constexpr const char* kPeer = "5a6b7c8d-9e0f-4a1b-9c2d-3e4f5a6b7c8d";
inline constexpr const char* kInvitation = "0f8fad5b-d9cb-469f-a165-70867728950e";

inline const std::string kSignIn = "Velmar could not verify this account. Sign in again.";
inline const std::string kUnavailable = "Account verification is unavailable. Try again later.";

// Wall and monotonic time that move only when told; both start at a fixed
// moment well after the epoch.
class HandClock final : public DirectoryClock {
 public:
  std::chrono::system_clock::time_point wall() const override {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(wall_ms_.load()));
  }
  std::chrono::steady_clock::time_point monotonic() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(steady_ms_.load()));
  }
  std::int64_t now() const { return wall_ms_; }
  // Both clocks move on together.
  void pass(std::int64_t ms) {
    wall_ms_ += ms;
    steady_ms_ += ms;
  }
  // Only the wall clock moves (set back with a negative value).
  void set_wall_by(std::int64_t ms) { wall_ms_ += ms; }

 private:
  std::atomic<std::int64_t> wall_ms_{1'700'000'000'000};
  std::atomic<std::int64_t> steady_ms_{5'000'000};
};

inline std::shared_ptr<const cloud_session::VerifiedBinding> binding_of(const std::string& user,
                                                                        const std::string& secret = "secret-one") {
  auto b = std::make_shared<cloud_session::VerifiedBinding>();
  b->userId = user;
  b->installationId = "installation";
  b->issuer = "https://issuer.example/";
  b->subject = "subject";
  b->bindingSecret = cloud_session::make_secret_text(secret);
  return b;
}

// The stored credential of the session `binding` names.
inline cloud_session::NativeSessionCredential credential_of(const cloud_session::VerifiedBinding& binding) {
  cloud_session::NativeSessionCredential c;
  c.userId = binding.userId;
  c.installationId = binding.installationId;
  c.issuer = binding.issuer;
  c.subject = binding.subject;
  c.refreshToken = cloud_session::make_secret_text("refresh");
  c.bindingSecret = binding.bindingSecret;
  return c;
}

struct LeaseSpec {
  std::chrono::system_clock::time_point expires_at;
  std::shared_ptr<cloud::AuthLifetime> lifetime = std::make_shared<cloud::AuthLifetime>();
  std::shared_ptr<const cloud_session::VerifiedBinding> binding = binding_of(kUser);
  std::string bearer = "bearer-token";
  std::uint64_t serial = 7;
};

inline std::shared_ptr<const cloud::TokenLease> lease_of(LeaseSpec spec) {
  return cloud::TokenLease::issue(
      {cloud::WipedText(spec.bearer), spec.expires_at, spec.lifetime, spec.serial, 1, std::move(spec.binding)});
}

}  // namespace velmar::company_directory::test
