#pragma once
// What the session and identity clients share: the bound request of one
// account call (bearer token and session binding, both kept out of every
// message) and the bounded read of its JSON reply.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string_view>

#include "cloud/auth_wire.hpp"
#include "cloud/token_lease.hpp"
#include "cloud/wiped_text.hpp"
#include "support/http_client.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud {

// `path` joined to `base` ("unavailable" when it does not join), then the
// headers Accept, Authorization and Velmar-Session-Binding in that order.
// A lease without a binding, or a bearer or binding text holding a control
// byte other than TAB, is "sign in again". The callers check the lease's
// expiry first. The authorization text is wiped here on every path; the
// request holds its own copy for the transport.
Result<HttpRequest, NativeError> bound_account_request(std::string_view base, std::string_view method,
                                                       std::string_view path, const TokenLease& lease);

// Executes once and reads the reply with `read_json` within `limit` (set on
// the request too, so nothing past it is buffered): a 4xx refusal is "sign
// in again", every other failure "unavailable".
boost::asio::awaitable<Result<WipedText, NativeError>> fetch_account_json(auth_wire::NativeHttp http,
                                                                         HttpRequest request, std::uint64_t limit);

}  // namespace velmar::cloud
