#pragma once
// The one way to the community service's API: a resolved route, the saved
// session as the `cookie` header, the call's own time limit and bounded
// bodies both ways. Any HTTP status is an answer here; what a rejection
// means is each caller's to say, with the texts below.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "skool/routes.hpp"
#include "skool/session.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::skool {

inline constexpr std::size_t kMaxRequestBody = 1'048'576;
inline constexpr std::uint64_t kMaxResponseBody = 8'388'608;

inline constexpr std::string_view kConnectFirst =
    "Connect a Skool community first (Velmar ▸ Connect Skool community…).";

struct SkoolResponse {
  unsigned status = 0;
  Json body;  // the reply's JSON, or its text as a JSON string

  // {status, body}
  Json to_json() const;
};

struct SkoolApi {
  std::string base_url;  // "https://" + the API host, no path
  // The process's client, built on the first call that reaches it; null
  // when it could not be built.
  std::function<const HttpClient*()> client;
};

// The message shown for a transport failure.
std::string describe_http_error(const HttpError& error);

// The message for a reply the service turned down for a reason the user
// can act on, or none. Phrases in the reply come before the status.
std::optional<std::string> describe_skool_rejection(unsigned status, const Json& reply);

// A number's decimal text, or a string of 1 to 64 ASCII letters, digits,
// "-" or "_" as it is; nothing for anything else.
std::optional<std::string> value_as_id(const Json& value);

// Sends `url` (from resolve_route for `route` and `method`) with the session.
boost::asio::awaitable<Result<SkoolResponse, NativeError>> api_call_with_session(
    const SkoolApi& api, HttpMethod method, std::string url, std::optional<nlohmann::json> body,
    SkoolSession session, std::string route);

}  // namespace velmar::skool
