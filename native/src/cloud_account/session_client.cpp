/*
 * Talks to the account service about sessions on behalf of one token lease. Listing needs a
 * running lifetime: it matches the stored credential with the lease's binding, sends the request,
 * checks the reply strictly and looks at the lifetime again before handing the rows over. Logging
 * out needs the opposite, a lifetime already ended, and races its exchange against a deadline.
 * Both build their request through the same method, which tests expiry and binding but leaves the
 * lifetime to its callers. Failures come back as error results, mostly the shared denied and
 * unavailable ones.
 */
#include "cloud_account/session_client.hpp"

#include "support/coroutine_frames.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <charconv>
#include <set>

#include "cloud/auth_protocol.hpp"
#include "cloud/auth_provider.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud_account/account_request.hpp"
#include "cloud_account/bound_session.hpp"
#include "cloud_account/strict_reply.hpp"
#include "support/strict_json.hpp"
#include "support/uuid_text.hpp"

namespace velmar::cloud::auth_sessions {

namespace {

namespace asio = boost::asio;
using auth_verifier::denied;
using auth_verifier::unavailable;

// Steps 2 to 5 of the logout, all inside its deadline.
asio::awaitable<Result<Ok, NativeError>> logout_exchange(SessionClient client, auth_wire::NativeHttp http,
                                                         token::LeaseHandle lease) {
  const std::shared_ptr<AuthLifetime> lifetime = lease->lifetime();
  // The sign-out has to end the lifetime first; a lease that is still in use gets a denial here
  // and nothing is sent.
  if (!lifetime->invalidated()) co_return fail(denied());
  auto request = client.request("POST", "v1/auth/logout", *lease);
  if (!request) co_return fail(std::move(request).error());
  // Any data at all is a failure, so none is buffered.
  request->response_body_limit = 0;
  auto answer = co_await http.execute(std::move(request).value());
  if (!answer) co_return fail(std::move(answer).error());
  const auth_wire::WireResponse& response = *answer;
  // A 200 with an empty body fails as much as a 204 with data: the status, the absence of a body
  // error and the emptiness must all hold.
  if (response.status != 204 || response.body_failure || !response.body.empty()) co_return fail(unavailable());
  for (const HttpHeader& header : response.headers) {
    if (!header_named(header, "content-length")) continue;
    // The whole value must parse as zero: "0" passes, while "12", "0 " and an empty value fail.
    // With several such headers each one is checked, and having none is accepted.
    std::uint64_t length = 1;
    const auto [end, ec] = std::from_chars(header.value.data(), header.value.data() + header.value.size(), length);
    if (ec != std::errc() || end != header.value.data() + header.value.size() || length != 0)
      co_return fail(unavailable());
  }
  co_return Ok{};
}

// Waits until a fixed point in time. The tuple form hands a cancelled wait back as a value instead
// of throwing, so the timer ends quietly when the exchange wins the race.
asio::awaitable<void> deadline_of(std::chrono::steady_clock::time_point at) {
  asio::steady_timer timer(co_await asio::this_coro::executor, at);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

Json sessions_json(const SessionList& list) {
  Json rows = Json::array();
  for (const SessionRow& row : list.sessions) {
    Json out = Json::object();
    out["id"] = row.id;
    out["revoked"] = row.revoked;
    out["current"] = row.current;
    rows.push_back(std::move(out));
  }
  return rows;
}

Result<std::shared_ptr<const SessionClient>, NativeError> SessionClient::configured(const CloudState& cloud) {
  const auto& protocol = cloud.account_protocol();
  if (!protocol) {
    // With no protocol in the state, the readiness check supplies the specific reason; if it
    // reports ready all the same, the general "unavailable" is returned.
    auto ready = ensure_auth_protocol_ready();
    return fail(ready ? unavailable() : std::move(ready).error());
  }
  return std::make_shared<const SessionClient>(protocol->api_base, auth_wire::NativeHttp(protocol->http));
}

// The lease's lifetime is deliberately not tested here, since list() calls this on a running one
// and logout() on an ended one. Expiry is exclusive: a lease is refused from the very instant of
// expires_at.
Result<HttpRequest, NativeError> SessionClient::request(std::string_view method, std::string_view path,
                                                        const TokenLease& lease) const {
  if (!(std::chrono::system_clock::now() < lease.expires_at())) return fail(denied());
  if (!lease.verified_binding()) return fail(denied());
  return bound_account_request(base_, method, path, lease);
}

asio::awaitable<Result<SessionList, NativeError>> SessionClient::list(CloudState& cloud,
                                                                     token::LeaseHandle lease) const {
  const AuthPermit permit(lease->lifetime());
  if (!permit.check()) co_return fail(denied());
  if (!(std::chrono::system_clock::now() < lease->expires_at())) co_return fail(denied());
  {
    // Loading may suspend, so it is tied to the lifetime and given up when that ends. The checks
    // made before it are stale afterwards, hence the second look at permit and expiry below.
    auto credential = co_await auth_provider::cancellable<cloud_session::NativeSessionCredential>(
        lease->lifetime(), load_bound_session(cloud, lease));
    if (!credential) co_return fail(std::move(credential).error());
    if (!permit.check() || lease->is_expired()) co_return fail(denied());
    auto binding = lease->verified_binding();
    // The credential in the store may belong to another session than the lease by now; without
    // this match the list would be asked for under a mixed identity.
    if (!binding || !(*binding)->matches(*credential)) co_return fail(denied());
  }  // the credential is wiped here, before anything is sent
  auto request = this->request("GET", "v1/auth/sessions", *lease);
  if (!request) co_return fail(std::move(request).error());
  auto body = co_await auth_provider::cancellable<WipedText>(
      lease->lifetime(), fetch_account_json(http_, std::move(request).value(), kListLimit));
  if (!body) co_return fail(std::move(body).error());
  auto accepted = accept_list(body->view(), *lease);
  if (!accepted) co_return fail(std::move(accepted).error());
  // The lifetime may have ended between the reply's arrival and the end of its check; rows of a
  // signed-out account must not reach the page.
  if (!permit.check()) co_return fail(denied());
  co_return std::move(accepted).value();
}

// Checks run from cheap to detailed, and a single bad row refuses the whole list, so a caller
// never sees part of one. A body of exactly 6144 bytes is still read, one of 6145 is not.
Result<SessionList, NativeError> SessionClient::accept_list(std::string_view body, const TokenLease& lease) {
  if (lease.is_expired()) return fail(denied());
  auto binding = lease.verified_binding();
  if (!binding) return fail(denied());
  if (body.empty() || body.size() > kListLimit) return fail(denied());
  auto parsed = parse_strict_json(body);
  if (!parsed) return fail(denied());
  const Json& root = *parsed;
  // The exact-keys test goes first: it is false for a non-object and guarantees that the lookups
  // after it find their key.
  if (!has_exactly(root, {"userId", "sessions"}) || !root["userId"].is_string() || !root["sessions"].is_array())
    return fail(denied());
  SessionList list;
  list.userId = root["userId"].get<std::string>();
  // The reply must name the account the lease is bound to, otherwise another user's sessions could
  // be shown.
  if (list.userId != (*binding)->userId) return fail(denied());
  const Json& rows = root["sessions"];
  if (rows.empty() || rows.size() > kMaxSessions) return fail(denied());
  std::set<std::string> ids;
  std::size_t current = 0;
  for (const Json& row : rows) {
    if (!has_exactly(row, {"id", "revoked", "current"}) || !row["id"].is_string() || !row["revoked"].is_boolean() ||
        !row["current"].is_boolean())
      return fail(denied());
    SessionRow out{row["id"].get<std::string>(), row["revoked"].get<bool>(), row["current"].get<bool>()};
    // insert reports false for an id already in the set, so a repeated session refuses the list.
    if (!is_lower_uuid_v4(out.id) || !ids.insert(out.id).second) return fail(denied());
    if (out.current) {
      if (out.revoked) return fail(denied());
      ++current;
    }
    list.sessions.push_back(std::move(out));
  }
  // Exactly one row is the session in use, and it cannot be a revoked one. Ten rows with none
  // marked current, or with two, are refused.
  if (current != 1) return fail(denied());
  return list;
}

asio::awaitable<Result<Ok, NativeError>> SessionClient::logout(token::LeaseHandle lease) const {
  using namespace asio::experimental::awaitable_operators;
  // Fixed before the exchange starts, so building the request counts towards the two seconds as
  // well.
  const auto deadline = std::chrono::steady_clock::now() + kLogoutDeadline;
  // Whichever side finishes first cancels the other: index 0 holds the exchange's own result,
  // index 1 means the time ran out. The exchange works on copies of the client and the HTTP handle
  // kept in its own frame.
  auto raced = co_await (logout_exchange(*this, http_, std::move(lease)) || deadline_of(deadline));
  if (raced.index() == 1) co_return fail(unavailable());
  co_return std::move(std::get<0>(raced));
}

}  // namespace velmar::cloud::auth_sessions
