/*
 * Gets a lease for a permit, then proves that the stored credential is the one the lease was bound
 * to. Both coroutines wait on work done elsewhere, and what may have changed meanwhile is tested
 * again after the wait, before a result is handed out.
 */
#include "cloud_account/bound_session.hpp"

#include "support/coroutine_frames.hpp"

#include "cloud/auth_protocol.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud_account/blocking.hpp"

namespace velmar::cloud {

using cloud_session::NativeSessionCredential;
using cloud_session::StoredRefreshToken;

boost::asio::awaitable<Result<token::LeaseHandle, NativeError>> access_token(
    std::optional<std::uint64_t> rejected_serial, CloudState& cloud, const AuthPermit& permit) {
  // Holds the token manager until the call ends.
  auto tokens = cloud.shared_tokens();
  token::LeaseIssuer* issuer = tokens->issuer();
  if (!issuer) co_return fail(auth_verifier::unavailable());
  auto job = issuer->lease_job(*tokens, rejected_serial);
  if (!job) co_return fail(std::move(job).error());
  job->bound_by(permit.lifetime());
  auto lease = co_await std::move(job.value()).wait();
  if (!lease) co_return fail(std::move(lease).error());
  auto still = permit.check();
  if (!still) co_return fail(std::move(still).error());
  co_return std::move(lease).value();
}

boost::asio::awaitable<Result<NativeSessionCredential, NativeError>> load_bound_session(CloudState& cloud,
                                                                                        token::LeaseHandle lease) {
  if (lease->is_expired()) co_return fail(cloud_session::unauthenticated_credential());
  // The epoch is copied so that the blocking job needs no lease. The job holds the store by
  // reference, so `cloud` has to outlive the wait.
  const std::uint64_t epoch = lease->epoch();
  auto& store = cloud.credentials();
  auto loaded = co_await on_blocking(cloud.blocking(), [&store, epoch] { return store.load_refresh_token_for_epoch(epoch); });
  // Three outcomes are told apart: an exception in the job, whose text is replaced by a fixed
  // message; the store's own error, passed on; and an empty optional, meaning there is no
  // credential to use.
  if (!loaded) {
    NativeError e{NativeError::Code::CloudUnauthenticated};
    e.message = "Velmar could not verify this cloud session.";
    co_return fail(e);
  }
  if (!*loaded) co_return fail(std::move(*loaded).error());
  std::optional<StoredRefreshToken> stored = std::move(**loaded);
  if (!stored) co_return fail(cloud_session::unauthenticated_credential());
  auto credential = NativeSessionCredential::decode(stored->secret->view(), cloud_session::Environment::Production);
  if (!credential) co_return fail(std::move(credential).error());
  auto binding = lease->verified_binding();
  // A load of three seconds can outlast a lease with two left, hence the second expiry test. The
  // binding is tested before it is dereferenced, so the order of the conditions matters.
  if (lease->is_expired() || !binding || !(*binding)->matches(*credential)) co_return fail(auth_verifier::denied());
  co_return std::move(credential).value();
}

}  // namespace velmar::cloud
