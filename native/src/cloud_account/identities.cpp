#include "cloud_account/identities.hpp"

#include "support/coroutine_frames.hpp"

#include <set>

#include "cloud/auth_protocol.hpp"
#include "cloud/auth_provider.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud_account/account_request.hpp"
#include "cloud_account/cloud_state.hpp"
#include "cloud_account/strict_reply.hpp"
#include "support/strict_json.hpp"
#include "support/uuid_text.hpp"

namespace velmar::cloud::auth_identity {

namespace {

namespace asio = boost::asio;
using auth_verifier::denied;
using auth_verifier::unavailable;

// The stored session still belongs to the lease; any failure of the load
// is "sign in again" too.
asio::awaitable<Result<Ok, NativeError>> confirm(const TokenLease& lease, const LoadSession& load) {
  if (lease.is_expired()) co_return fail(denied());
  auto credential = co_await auth_provider::cancellable<cloud_session::NativeSessionCredential>(lease.lifetime(), load());
  if (!credential || lease.is_expired()) co_return fail(denied());
  auto binding = lease.verified_binding();
  if (!binding || !(*binding)->matches(*credential)) co_return fail(denied());
  co_return Ok{};
}

}  // namespace

Result<IdentityList, NativeError> IdentityList::parse(std::string_view body, std::string_view expected_user_id) {
  if (body.empty() || body.size() > kListLimit) return fail(denied());
  auto parsed = parse_strict_json(body);
  if (!parsed) return fail(denied());
  const Json& root = *parsed;
  if (!has_exactly(root, {"userId", "identities"}) || !root["userId"].is_string() || !root["identities"].is_array())
    return fail(denied());
  IdentityList list;
  list.userId = root["userId"].get<std::string>();
  if (list.userId != expected_user_id || !is_lower_uuid_v4(list.userId)) return fail(denied());
  const Json& rows = root["identities"];
  if (rows.empty() || rows.size() > kMaxIdentities) return fail(denied());
  std::set<std::string> ids;
  std::size_t current = 0;
  for (const Json& row : rows) {
    if (!has_exactly(row, {"id", "current"}) || !row["id"].is_string() || !row["current"].is_boolean())
      return fail(denied());
    IdentityRow out{row["id"].get<std::string>(), row["current"].get<bool>()};
    if (!is_lower_uuid_v4(out.id) || !ids.insert(out.id).second) return fail(denied());
    if (out.current) ++current;
    list.identities.push_back(std::move(out));
  }
  if (current != 1) return fail(denied());
  return list;
}

Json IdentityList::reply() const {
  Json rows = Json::array();
  for (const IdentityRow& row : identities) {
    Json out = Json::object();
    out["id"] = row.id;
    out["current"] = row.current;
    rows.push_back(std::move(out));
  }
  Json out = Json::object();
  out["operation"] = "list";
  out["identities"] = std::move(rows);
  return out;
}

Result<IdentityClient, NativeError> IdentityClient::configured(const CloudState& cloud) {
  const auto& protocol = cloud.account_protocol();
  if (!protocol) {
    auto ready = ensure_auth_protocol_ready();
    return fail(ready ? unavailable() : std::move(ready).error());
  }
  return IdentityClient(protocol->api_base, auth_wire::NativeHttp(protocol->http));
}

Result<HttpRequest, NativeError> IdentityClient::request(std::string_view route, std::string_view method,
                                                         const TokenLease& lease) const {
  if (lease.lifetime()->invalidated() || lease.is_expired()) return fail(denied());
  auto built = bound_account_request(base_, method, route, lease);
  if (!built) return built;
  if (method != "GET") {
    built->headers.push_back({"Content-Type", "application/json"});
    built->body = "null";
  }
  return built;
}

asio::awaitable<Result<IdentityList, NativeError>> IdentityClient::list(std::shared_ptr<const TokenLease> lease,
                                                                       LoadSession load) const {
  if (lease->lifetime()->invalidated()) co_return fail(denied());
  if (auto confirmed = co_await confirm(*lease, load); !confirmed) co_return fail(std::move(confirmed).error());
  auto request = this->request("v1/auth/identities", "GET", *lease);
  if (!request) co_return fail(std::move(request).error());
  auto body = co_await auth_provider::cancellable<WipedText>(
      lease->lifetime(), fetch_account_json(http_, std::move(request).value(), kListLimit));
  if (!body) co_return fail(std::move(body).error());
  auto binding = lease->verified_binding();
  if (!binding) co_return fail(denied());
  auto list = IdentityList::parse(body->view(), (*binding)->userId);
  if (!list) co_return fail(std::move(list).error());
  list->lifetime = lease->lifetime();
  if (auto confirmed = co_await confirm(*lease, load); !confirmed) co_return fail(std::move(confirmed).error());
  co_return std::move(list).value();
}

}  // namespace velmar::cloud::auth_identity

namespace velmar::cloud::auth_identity_ui {

namespace {

const char* phase_name(IdentitySnapshot::Phase phase) {
  using P = IdentitySnapshot::Phase;
  switch (phase) {
    case P::Idle: return "idle";
    case P::Working: return "working";
    case P::Linked: return "linked";
    case P::Unlinked: return "unlinked";
    case P::Uncertain: return "uncertain";
    case P::Cancelled: return "cancelled";
    case P::Expired: return "expired";
    case P::Failed: return "failed";
  }
  return "failed";
}

const char* stage_name(IdentityStage stage) {
  static constexpr const char* kNames[] = {"preparing", "authorizing", "waiting_for_browser", "verifying", "completing"};
  return kNames[static_cast<std::uint8_t>(stage) % 5];
}

const char* purpose_name(IdentityPurpose purpose) { return purpose == IdentityPurpose::Link ? "link" : "unlink"; }

}  // namespace

Json IdentitySnapshot::to_json() const {
  Json out = Json::object();
  out["phase"] = phase_name(phase);
  switch (phase) {
    case Phase::Working:
      out["attemptId"] = attempt_id;
      out["purpose"] = purpose_name(purpose);
      out["stage"] = stage_name(stage);
      break;
    case Phase::Linked:
    case Phase::Unlinked:
    case Phase::Uncertain:
      out["purpose"] = purpose_name(purpose);
      out["signInRequired"] = sign_in_required;
      break;
    default:
      break;
  }
  return out;
}

Json IdentitySnapshot::reply() const {
  Json out = Json::object();
  out["operation"] = "action";
  out["action"] = to_json();
  return out;
}

}  // namespace velmar::cloud::auth_identity_ui
