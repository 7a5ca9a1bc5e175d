#pragma once
// The two steps every account-bound call takes after its permit: a lease,
// and the stored credential proved to be the one that lease was bound to.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>

#include "cloud/auth_lifetime.hpp"
#include "cloud_account/cloud_state.hpp"
#include "cloud_session/session_credential.hpp"

namespace velmar::cloud {

// The lease for `permit` ("unavailable" while the account protocol is not
// configured, which in this build is always). The wait ends with the
// permit's lifetime; the permit is checked again once the lease is in hand.
boost::asio::awaitable<Result<token::LeaseHandle, NativeError>> access_token(
    std::optional<std::uint64_t> rejected_serial, CloudState& cloud, const AuthPermit& permit);

// The stored credential of the lease's epoch, loaded on a blocking thread
// and matched against the lease's verified binding. Callers bound it with
// `cancellable`.
boost::asio::awaitable<Result<cloud_session::NativeSessionCredential, NativeError>> load_bound_session(
    CloudState& cloud, token::LeaseHandle lease);

}  // namespace velmar::cloud
