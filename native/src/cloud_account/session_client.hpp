#pragma once
// The session client of the account protocol: the bound request of one
// session call, the account's session list with its strict reply check, and
// the server logout, bounded by two seconds. It holds no state between
// calls; a list is read fresh every time.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/auth_wire.hpp"
#include "cloud_account/cloud_state.hpp"
#include "support/json.hpp"

namespace velmar::cloud::auth_sessions {

inline constexpr std::uint64_t kListLimit = 6144;
inline constexpr std::size_t kMaxSessions = 10;
inline constexpr std::chrono::seconds kLogoutDeadline{2};

struct SessionRow {
  std::string id;
  bool revoked = false;
  bool current = false;
};

struct SessionList {
  std::string userId;
  std::vector<SessionRow> sessions;
};

// The rows as the page gets them: {"id", "revoked", "current"} each, in the
// service's order; the user id is not passed on.
Json sessions_json(const SessionList& list);

class SessionClient {
 public:
  SessionClient(std::string base, auth_wire::NativeHttp http) : base_(std::move(base)), http_(http) {}

  // The client of the configured account protocol; "unavailable" while
  // there is none, which in this build is always.
  static Result<std::shared_ptr<const SessionClient>, NativeError> configured(const CloudState& cloud);

  // A bodiless request: the lease unexpired and bound, then the headers.
  Result<HttpRequest, NativeError> request(std::string_view method, std::string_view path,
                                           const TokenLease& lease) const;

  // The account's sessions under `lease`: the stored credential proved
  // before sending, the exchange abandoned as soon as the lifetime ends, the
  // reply checked strictly and dropped if the lifetime ended meanwhile.
  boost::asio::awaitable<Result<SessionList, NativeError>> list(CloudState& cloud, token::LeaseHandle lease) const;

  // Every refusal is the same "sign in again"; none says which rule failed.
  static Result<SessionList, NativeError> accept_list(std::string_view body, const TokenLease& lease);

  // The server logout of a lifetime that has already ended: 204 with an
  // empty body within two seconds, else "unavailable"; nothing is sent for
  // a lifetime still running.
  boost::asio::awaitable<Result<Ok, NativeError>> logout(token::LeaseHandle lease) const;

 private:
  std::string base_;
  auth_wire::NativeHttp http_;
};

}  // namespace velmar::cloud::auth_sessions
