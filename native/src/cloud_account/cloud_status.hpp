#pragma once
// cloud_status: whether a usable session credential is stored and may be
// used now, with the account's address, the lease's expiry and where the
// credential was found. Only the credential load touches anything outside
// memory, and it runs on the blocking executor.
#include <boost/asio/awaitable.hpp>

#include "cloud_account/cloud_state.hpp"
#include "support/json.hpp"

namespace velmar::cloud {

// RFC 3339 in UTC with whole seconds and "Z".
std::string rfc3339_utc(WallTime when);

// {"signedIn", "email", "expiresAt", "storage"}, in that order.
boost::asio::awaitable<Result<Json, NativeError>> cloud_status(CloudState& cloud);

}  // namespace velmar::cloud
