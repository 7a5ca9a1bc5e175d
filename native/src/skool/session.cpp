#include "skool/session.hpp"

#include <algorithm>
#include <span>

#include "support/header_value.hpp"
#include "support/platform_words.hpp"
#include "support/strict_json.hpp"

namespace velmar::skool {
namespace {

using secret_items::SecretItemFault;

const std::string kOpenItem = "Open Skool " + platform_words::kKeyring + " entry";

// A cookie name the header can carry: visible ASCII, none of the bytes
// that end a pair or a name.
bool cookie_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && c != ';' && c != '=' && c != ',';
  });
}

std::optional<std::string> text_member(const Json& object, const char* key, bool required) {
  const auto it = object.find(key);
  if (it == object.end()) return required ? std::nullopt : std::optional<std::string>("");
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

NativeError item_failure(const SecretItemFault& fault, const char* operation) {
  return NativeError::io_message(fault.kind == SecretItemFault::Kind::Unreachable ? kOpenItem : operation,
                                 std::nullopt, fault.message);
}

}  // namespace

std::string SkoolSession::cookie_header() const {
  std::string out = "auth_token=" + auth_token + "; client_id=" + client_id;
  for (const auto& [name, value] : extra)
    if (cookie_name(name) && sendable_header_value(value)) out += "; " + name + "=" + value;
  return out;
}

std::string session_text(const SkoolSession& session) {
  Json extra = Json::array();
  for (const auto& [name, value] : session.extra) extra.push_back(Json::array({name, value}));
  Json out = Json::object();
  out["auth_token"] = session.auth_token;
  out["client_id"] = session.client_id;
  out["user_id"] = session.user_id;
  out["user_name"] = session.user_name;
  out["extra"] = std::move(extra);
  return out.dump();
}

std::optional<SkoolSession> session_from_text(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& object = *parsed;
  SkoolSession session;
  auto token = text_member(object, "auth_token", true);
  auto client = text_member(object, "client_id", true);
  auto user_id = text_member(object, "user_id", false);
  auto user_name = text_member(object, "user_name", false);
  if (!token || !client || !user_id || !user_name) return std::nullopt;
  session.auth_token = std::move(*token);
  session.client_id = std::move(*client);
  session.user_id = std::move(*user_id);
  session.user_name = std::move(*user_name);
  if (const auto extra = object.find("extra"); extra != object.end()) {
    if (!extra->is_array()) return std::nullopt;
    for (const auto& pair : *extra) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
      session.extra.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  return session;
}

Json session_status(const std::optional<SkoolSession>& session) {
  Json out = Json::object();
  out["present"] = session.has_value();
  out["userName"] = session ? session->user_name : std::string();
  return out;
}

std::optional<SkoolSession> SessionStore::load_session_from_storage() {
  auto found = items_->find(kSessionAccount);
  if (!found || !*found) return std::nullopt;
  const auto& bytes = **found;
  auto session = session_from_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!session || session->auth_token.empty()) return std::nullopt;
  return session;
}

std::optional<SkoolSession> SessionStore::load_session() {
  std::lock_guard held(lock_);
  if (state_ == Cached::not_loaded) {
    auto read = load_session_from_storage();
    state_ = read ? Cached::present : Cached::absent;
    if (read) session_ = std::move(*read);
  }
  if (state_ == Cached::absent) return std::nullopt;
  return session_;
}

void SessionStore::cache_session(std::optional<SkoolSession> session) {
  std::lock_guard held(lock_);
  state_ = session ? Cached::present : Cached::absent;
  session_ = session ? std::move(*session) : SkoolSession{};
}

Result<Ok, NativeError> SessionStore::store_session(const SkoolSession& session) {
  std::string text;
  try {
    text = session_text(session);
  } catch (const nlohmann::json::exception& e) {
    return fail(NativeError::invalid(std::string("Unserialisable Skool session: ") + e.what()));
  }
  const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  auto stored = items_->store(kSessionAccount, kSessionLabel, data, nullptr);
  if (!stored) return fail(item_failure(stored.error(), "Store Skool session"));
  return Ok{};
}

Result<Ok, NativeError> SessionStore::clear_session() {
  auto removed = items_->remove(kSessionAccount, nullptr);
  if (!removed) return fail(item_failure(removed.error(), "Clear Skool session"));
  cache_session(std::nullopt);
  return Ok{};
}

}  // namespace velmar::skool
