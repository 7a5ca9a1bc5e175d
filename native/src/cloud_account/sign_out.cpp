#include "cloud_account/sign_out.hpp"

#include "support/coroutine_frames.hpp"

#include <chrono>

#include "cloud_account/blocking.hpp"
#include "cloud_account/session_client.hpp"

namespace velmar::cloud {

namespace asio = boost::asio;

namespace {

// The lease the logout may still use: unexpired and carrying a verified
// binding (its lifetime has ended, which the logout requires).
token::LeaseHandle logout_lease(const token::LeaseHandle& lease) {
  if (!lease || std::chrono::system_clock::now() >= lease->expires_at() || !lease->verified_binding().ok())
    return nullptr;
  return lease;
}

// The server logout through the configured session client; its outcome
// never changes the sign-out's.
class ClientLogout final : public SessionLogout {
 public:
  explicit ClientLogout(std::shared_ptr<const auth_sessions::SessionClient> client) : client_(std::move(client)) {}
  asio::awaitable<void> logout(token::LeaseHandle lease) override { (void)co_await client_->logout(std::move(lease)); }

 private:
  std::shared_ptr<const auth_sessions::SessionClient> client_;
};

// A test's stand-in when it gave one, else the configured session client;
// none while the account protocol is not configured (always, in this build).
std::shared_ptr<SessionLogout> logout_client(const CloudState& cloud) {
  if (cloud.session_client()) return cloud.session_client();
  auto configured = auth_sessions::SessionClient::configured(cloud);
  if (!configured) return nullptr;
  return std::make_shared<ClientLogout>(std::move(configured).value());
}

}  // namespace

Result<auth_jobs::AccountJob<Ok>, NativeError> sign_out_with(CloudState& cloud,
                                                            std::shared_ptr<SessionLogout> client) {
  auto tokens = cloud.shared_tokens();
  auto locked = tokens->lock_auth();
  auto for_logout = logout_lease(locked.previous_lease);
  auto* store = &cloud.credentials();
  auto blocking = cloud.blocking();
  const std::uint64_t generation = locked.generation;
  auth_jobs::CleanupWork work = [tokens, generation, previous = std::move(locked.previous_lease), store, blocking,
                                 client = std::move(client),
                                 for_logout = std::move(for_logout)]() mutable -> asio::awaitable<Result<Ok, NativeError>> {
    token::ClearAction clear = [store, blocking]() -> asio::awaitable<Result<Ok, NativeError>> {
      auto cleared = co_await on_blocking(blocking, [store] { return store->clear_refresh_token(); });
      if (!cleared) co_return fail(join_error("Clear cloud credentials", std::move(cleared).error()));
      co_return std::move(*cleared);
    };
    // Skipped, and counted as done, when another lifetime ended meanwhile.
    auto outcome = co_await tokens->clear_locked_session_with(generation, std::move(clear));
    previous.reset();
    if (client && for_logout) co_await client->logout(std::move(for_logout));
    co_return outcome;
  };
  return tokens->jobs().cleanup(generation, std::move(work));
}

asio::awaitable<Result<Ok, NativeError>> cloud_sign_out(CloudState& cloud) {
  reset_for_sign_out(cloud);
  // Without a configured session client the sign-out is local only.
  auto job = sign_out_with(cloud, logout_client(cloud));
  if (!job) co_return fail(std::move(job).error());
  co_return co_await std::move(job).value().result();
}

}  // namespace velmar::cloud
