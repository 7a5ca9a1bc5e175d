#include "cloud_account/proxy_routes.hpp"

#include <array>
#include <set>

#include "support/uuid_text.hpp"

namespace velmar::cloud {

namespace {

using M = CloudMethod;
using A = RouteAuth;

const std::array<CloudRoute, 5> kInterfaceRoutes = {{
    {"health", {"v1", "health"}, M::GET, A::None, false},
    {"chat_bootstrap", {"v1", "chat", "bootstrap"}, M::GET, A::BoundSession, false},
    {"chat_history", {"v1", "chat", "conversations", "{conversationId}", "history"}, M::POST, A::BoundSession, false},
    {"chat_send", {"v1", "chat", "conversations", "{conversationId}", "messages"}, M::POST, A::BoundSession, true},
    {"chat_direct", {"v1", "chat", "direct"}, M::POST, A::BoundSession, true},
}};

NativeError not_allowed() { return NativeError::invalid("Cloud route is not allowed"); }
NativeError invalid_chat() { return NativeError::invalid("Invalid community chat request"); }

bool free_of_forbidden(std::string_view text) {
  return text.find_first_of(std::string_view("\0%./", 4)) == std::string_view::npos;
}

bool value_of_kind(std::string_view placeholder, std::string_view value) {
  static const std::set<std::string_view> kUuidNames = {"ws", "doc", "share", "attachment", "conversationId"};
  if (kUuidNames.contains(placeholder)) return is_uuid_v4(value);
  if (placeholder == "token") return is_crockford_share_token(value);
  return false;
}

// Code points of valid UTF-8 (the JSON reader only hands over valid text).
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

bool unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool valid_chat_text(std::string_view text) {
  const auto points = code_points(text);
  std::size_t units = 0;
  bool visible = false;
  for (char32_t c : points) {
    units += c >= 0x10000 ? 2 : 1;
    if (!unicode_white_space(c)) visible = true;
  }
  return visible && units <= 4000;
}

bool only_keys(const nlohmann::json& body, std::initializer_list<std::string_view> keys) {
  if (!body.is_object() || body.size() != keys.size()) return false;
  for (auto key : keys)
    if (!body.contains(key)) return false;
  return true;
}

bool uuid_member(const nlohmann::json& body, const char* key) {
  const auto& v = body.at(key);
  return v.is_string() && is_uuid_v4(v.get_ref<const std::string&>());
}

// The checked chat body, or why it is refused.
Result<std::optional<nlohmann::json>, NativeError> chat_body(std::string_view route,
                                                             const std::optional<nlohmann::json>& body) {
  if (route == "chat_bootstrap") {
    if (body) return fail(invalid_chat());
    return std::optional<nlohmann::json>();
  }
  if (!body) return fail(invalid_chat());
  const auto& b = *body;
  if (route == "chat_send") {
    if (!only_keys(b, {"clientId", "text"}) || !uuid_member(b, "clientId") || !b.at("text").is_string() ||
        !valid_chat_text(b.at("text").get_ref<const std::string&>()))
      return fail(invalid_chat());
  } else if (route == "chat_direct") {
    if (!only_keys(b, {"personId"}) || !uuid_member(b, "personId")) return fail(invalid_chat());
  } else if (route == "chat_history") {
    if (!(b.is_object() && b.empty())) {
      if (!only_keys(b, {"before"})) return fail(invalid_chat());
      const auto& before = b.at("before");
      if (!before.is_number_unsigned()) return fail(invalid_chat());
      const auto n = before.get<std::uint64_t>();
      if (n < 1 || n > 9007199254740991ull) return fail(invalid_chat());
    }
  } else {
    return fail(invalid_chat());
  }
  return body;
}

Result<std::optional<WipedText>, NativeError> serialised(const std::optional<nlohmann::json>& body) {
  if (!body) return std::optional<WipedText>();
  std::string text;
  try {
    text = body->dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(NativeError::invalid(std::string("Unserialisable cloud request: ") + e.what()));
  }
  WipedText wiped(std::move(text));
  if (wiped.size() > kMaxRequestBody) return fail(NativeError::limit_reached("Cloud request body is too large"));
  return std::optional<WipedText>(std::move(wiped));
}

Result<CloudMethod, NativeError> parse_method(std::string_view text) {
  if (text.size() > 8) return fail(NativeError::invalid("Unsupported cloud method"));
  std::string upper;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return fail(NativeError::invalid("Unsupported cloud method"));
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  static const std::array<std::pair<std::string_view, CloudMethod>, 5> kMethods = {{
      {"GET", M::GET}, {"POST", M::POST}, {"PUT", M::PUT}, {"PATCH", M::PATCH}, {"DELETE", M::DELETE}}};
  for (const auto& [name, method] : kMethods)
    if (upper == name) return method;
  return fail(NativeError::invalid("Unsupported cloud method: " + upper));
}

}  // namespace

std::span<const CloudRoute> interface_routes() { return kInterfaceRoutes; }

bool is_uuid_v4(std::string_view text) { return is_lower_uuid_v4(text); }

bool is_crockford_share_token(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O' && c != 'U';
    if (!digit && !letter) return false;
  }
  return true;
}

Result<ResolvedRoute, NativeError> resolve_route_from(std::span<const CloudRoute> table, std::string_view base,
                                                      std::string_view name, CloudMethod method,
                                                      const RouteParams& params) {
  if (name.empty() || name.size() > 64 || !free_of_forbidden(name)) return fail(not_allowed());
  const CloudRoute* row = nullptr;
  for (const auto& candidate : table) {
    if (candidate.name == name && candidate.method == method) {
      row = &candidate;
      break;
    }
  }
  if (!row) return fail(not_allowed());
  std::string url(base);
  std::set<std::string_view> used;
  for (std::string_view segment : row->segments) {
    url.push_back('/');
    if (segment.size() >= 2 && segment.front() == '{' && segment.back() == '}') {
      const std::string_view placeholder = segment.substr(1, segment.size() - 2);
      const auto given = params.find(std::string(placeholder));
      if (given == params.end()) return fail(not_allowed());
      const std::string& value = given->second;
      if (value.empty() || value.size() > 128 || !free_of_forbidden(value) || !value_of_kind(placeholder, value))
        return fail(NativeError::invalid("Cloud route parameter " + std::string(placeholder) + " is invalid"));
      url += value;
      used.insert(placeholder);
    } else {
      url += segment;
    }
  }
  if (used.size() != params.size()) return fail(not_allowed());
  for (const auto& [given, value] : params)
    if (!used.contains(given)) return fail(not_allowed());
  return ResolvedRoute{std::move(url), row->single_attempt, row->auth};
}

Result<PreparedRequest, NativeError> prepare_renderer_request(std::string_view base, std::string_view route,
                                                              std::string_view method, const RouteParams& params,
                                                              const std::optional<nlohmann::json>& body) {
  VELMAR_TRY(CloudMethod parsed, parse_method(method));
  VELMAR_TRY(ResolvedRoute resolved, resolve_route_from(interface_routes(), base, route, parsed, params));
  std::optional<nlohmann::json> checked = body;
  if (route.size() > 4 && route.starts_with("chat_")) {
    VELMAR_TRY(auto chat, chat_body(route, body));
    checked = std::move(chat);
  }
  VELMAR_TRY(auto bytes, serialised(checked));
  PreparedRequest out;
  out.url = std::move(resolved.url);
  out.body = std::move(bytes);
  out.single_attempt = resolved.single_attempt;
  out.auth = resolved.auth;
  out.method = parsed;
  return out;
}

}  // namespace velmar::cloud
