#pragma once
// What a sign-in would leave behind, installed in one step for tests: a
// valid credential record in the keyring, a session state at an epoch, and
// a lifetime with its e-mail address and first lease in the token manager.
// It is also the lease issuer: a refused lease is answered with a fresh one
// of a new serial, as a refresh would. The product has no such issuer.
#include <atomic>
#include <filesystem>
#include <mutex>

#include "cloud_account/token_manager.hpp"
#include "cloud_session/credential_record.hpp"
#include "cloud_session/credentials.hpp"
#include "cloud_session/memory_secrets.hpp"
#include "cloud_session/session_credential.hpp"
#include "support/file_bytes.hpp"
#include "support/json.hpp"

namespace velmar::test {

using cloud_session::test::credential_record;
using cloud_session::test::kBindingSecret;

class SessionInstaller final : public cloud::token::LeaseIssuer {
 public:
  SessionInstaller(std::filesystem::path config, cloud_session::test::MemorySecrets& secrets)
      : config_(std::move(config)), secrets_(secrets) {}

  // Stores the record and the state at `epoch`, then installs a lifetime
  // and its first lease, valid for `valid_for`.
  void install(cloud::token::TokenManager& tokens, std::uint64_t epoch,
               std::chrono::seconds valid_for = std::chrono::hours(1)) {
    secrets_.items[std::string(cloud_session::kCredentialAccount)] = credential_record().dump();
    std::filesystem::create_directories(config_);
    cloud_session::SessionState state;
    state.production.epoch = epoch;
    write_file(config_ / "cloud-session-state.json", cloud_session::encode_session_state(state));
    epoch_ = epoch;
    expires_at_ = std::chrono::system_clock::time_point(
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch() + valid_for));
    tokens.state([&](cloud::token::TokenState& s) {
      s.lifetime = std::make_shared<cloud::AuthLifetime>();
      s.email = "ada@example.com";
      s.lease = issue_locked(s.lifetime);
      return true;
    });
  }

  Result<cloud::auth_jobs::AccountJob<cloud::token::LeaseHandle>, NativeError> lease_job(
      cloud::token::TokenManager& tokens, std::optional<std::uint64_t> rejected) override {
    cloud::auth_jobs::Completion<cloud::token::LeaseHandle> completion;
    auto lease = tokens.state([&](cloud::token::TokenState& s) -> cloud::token::LeaseHandle {
      if (rejected && s.lease && s.lease->serial() == *rejected) s.lease = issue_locked(s.lifetime);
      return s.lease;
    });
    auto handle = tokens.jobs().waiter(completion.channel());
    if (lease) {
      completion.finish(lease);
    } else {
      completion.finish(fail(cloud::auth_jobs::Failure::Denied));
    }
    return handle;
  }

  // The bearer tokens issued from now on are this text and the serial.
  std::string bearer_prefix = "bearer-";

  std::uint64_t leases_issued() const { return serial_.load(); }

 private:
  cloud::token::LeaseHandle issue_locked(const std::shared_ptr<cloud::AuthLifetime>& lifetime) {
    const auto serial = serial_.fetch_add(1) + 1;
    const Json record = credential_record();
    auto binding = std::make_shared<cloud::VerifiedBinding>();
    binding->userId = record["userId"];
    binding->installationId = record["installationId"];
    binding->issuer = record["issuer"];
    binding->subject = record["subject"];
    binding->bindingSecret = cloud_session::make_secret_text(kBindingSecret);
    cloud::TokenLease::Fields fields;
    fields.bearer_token = cloud::WipedText(bearer_prefix + std::to_string(serial));
    fields.expires_at = expires_at_;
    fields.lifetime = lifetime;
    fields.serial = serial;
    fields.epoch = epoch_;
    fields.binding = std::move(binding);
    return cloud::TokenLease::issue(std::move(fields));
  }

  std::filesystem::path config_;
  cloud_session::test::MemorySecrets& secrets_;
  std::atomic<std::uint64_t> serial_{0};
  std::uint64_t epoch_ = 0;
  cloud::WallTime expires_at_{};
};

}  // namespace velmar::test
