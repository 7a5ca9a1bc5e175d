#pragma once
// The interface's cloud proxy: a validated request sent with the signed-in
// credentials its route needs, the stored credential proved again before
// every attempt, and a session the service refuses twice ended here.
#include <boost/asio/awaitable.hpp>

#include <memory>

#include "cloud_account/cloud_state.hpp"
#include "cloud_account/proxy_routes.hpp"
#include "support/json.hpp"

namespace velmar::cloud {

// The reply's JSON value (2xx only), or the error its status and code map
// to. A refused session is retried once with a refreshed lease; refused
// again, the signed-in lifetime ends and that epoch's credential is cleared.
boost::asio::awaitable<Result<nlohmann::json, NativeError>> execute_request(CloudState& cloud,
                                                                           std::shared_ptr<const PreparedRequest> request);

// A None route without a lease, or a BoundSession route with one; the bound
// send ends within a few milliseconds of the lease's lifetime ending.
boost::asio::awaitable<Result<RawResponse, NativeError>> send_with_backoff(CloudState& cloud,
                                                                          std::shared_ptr<const PreparedRequest> request,
                                                                          token::LeaseHandle lease);

// cloud_request's body: chat routes refused outright, then validation, then
// the send.
boost::asio::awaitable<Result<nlohmann::json, NativeError>> cloud_request(CloudState& cloud, std::string route,
                                                                         std::string method, RouteParams params,
                                                                         std::optional<nlohmann::json> body);

}  // namespace velmar::cloud
