/*
 * Turns a PreparedRequest and its credentials into an HttpRequest, and a RawResponse into JSON or
 * a NativeError. For a failed response, response_error takes the API's error code out of the body
 * with Walk and looks up status and code together in kErrorTable; what matches no row becomes one
 * general error. The retry helpers are pure functions of their arguments, and nothing here keeps
 * state between calls.
 */
#include "cloud/request_rules.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::cloud {
namespace {

using Code = NativeError::Code;

constexpr std::string_view kUnverified = "Velmar could not verify this cloud session.";
constexpr std::string_view kNotCompleted = "Velmar Cloud could not complete the request.";

// An empty string passes, so the caller tests for that itself. Bytes from 0x80 up fail whether
// char is signed (negative) or not (above 0x7e).
bool visible_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x21 && c <= 0x7e; });
}

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Without the cast, a signed char would make bytes from 0x80 up negative and so count them as
    // controls; here they pass.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

// Header values as received: visible ASCII and tabs only.
bool visible_or_tab(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

}  // namespace

// Folds the received name only, so `name` must be given in lower case: "Retry-After" matches
// "retry-after". The size test comes first because std::equal takes its length from `name` alone.
bool header_named(const HttpHeader& header, std::string_view name) {
  return header.name.size() == name.size() &&
         std::equal(name.begin(), name.end(), header.name.begin(), [](char a, char b) {
           return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
         });
}

namespace {

// A walk over text already known to be one valid JSON value.
struct Walk {
  std::string_view s;
  std::size_t i = 0;

  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // Leaves i on the character it returns; '\0' means the text has ended.
  char peek() {
    space();
    return i < s.size() ? s[i] : '\0';
  }
  // The raw text between the quotes of the string at i.
  std::string_view string_token() {
    // Enters with i on the opening quote and leaves it just past the closing one. A backslash
    // takes the next character with it, so an escaped quote does not end the token. The scan has
    // no bounds test and relies on the text being valid JSON.
    const std::size_t start = ++i;
    while (s[i] != '"') i += s[i] == '\\' ? 2 : 1;
    return s.substr(start, i++ - start);
  }
  void value() {
    const char c = peek();
    if (c == '"') {
      string_token();
    } else if (c == '{' || c == '[') {
      // One depth serves both bracket kinds, which is enough in valid text. Strings are skipped
      // whole so that brackets inside them do not count: in [1,"]"] the depth goes to 1, stays
      // there over the string and reaches 0 at the last character.
      int depth = 0;
      do {
        if (s[i] == '"') {
          string_token();
          continue;
        }
        if (s[i] == '{' || s[i] == '[') ++depth;
        if (s[i] == '}' || s[i] == ']') --depth;
        ++i;
      } while (depth > 0);
    } else {
      while (i < s.size() && std::string_view(",}] \t\n\r").find(s[i]) == std::string_view::npos) ++i;
    }
  }
  // The key of the member at i, decoded, with i past its colon.
  std::string key() {
    peek();
    const std::string_view raw = string_token();
    peek();
    ++i;  // ':'
    if (raw.find('\\') == std::string_view::npos) return std::string(raw);
    return nlohmann::json::parse("\"" + std::string(raw) + "\"").get<std::string>();
  }
  // Calls member(key) for each member of the object at i; member reads the
  // value and answers false to stop.
  template <class F>
  bool members(F&& member) {
    ++i;  // '{'
    if (peek() == '}') {
      ++i;
      return true;
    }
    for (;;) {
      // A stop leaves i inside the object, so the walk must not be resumed after false.
      if (!member(key())) return false;
      if (peek() == ',') {
        ++i;
        continue;
      }
      ++i;  // '}'
      return true;
    }
  }
};

// The API error code of {"error": {"code": "..."}}: each key once, the code
// as written (an escaped code counts as absent), 1 to 64 of [0-9a-z_].
std::optional<std::string> api_error_code(std::string_view body) {
  // Walk needs valid JSON, so accept has to pass before it starts; the depth test runs first so
  // that text nested too deeply never reaches the parser.
  if (json_depth_exceeded_at(body) != kJsonDepthWithin || !nlohmann::json::accept(body)) return std::nullopt;
  Walk w{body};
  if (w.peek() != '{') return std::nullopt;
  bool seen_error = false;
  bool seen_code = false;
  std::optional<std::string_view> code;
  const bool whole = w.members([&](const std::string& key) {
    if (key != "error") {
      w.value();
      return true;
    }
    // A repeated "error", or one that is not an object, ends the walk with false, which discards a
    // code found earlier as well.
    if (seen_error || w.peek() != '{') return false;
    seen_error = true;
    return w.members([&](const std::string& inner) {
      if (inner != "code") {
        w.value();
        return true;
      }
      if (seen_code || w.peek() != '"') return false;
      seen_code = true;
      const std::string_view raw = w.string_token();
      // An escaped code leaves `code` unset but has already marked seen_code, so a second "code"
      // still ends the walk.
      if (raw.find('\\') == std::string_view::npos) code = raw;
      return true;
    });
  });
  if (!whole || !code || code->empty() || code->size() > 64) return std::nullopt;
  const bool allowed = std::all_of(code->begin(), code->end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_';
  });
  // Copied into a string here because the view points into the caller's body.
  return allowed ? std::optional<std::string>(*code) : std::nullopt;
}

struct ErrorRow {
  std::uint16_t status;
  std::string_view code;
  Code error;
  std::string_view message;
};

constexpr std::string_view kRejected = "Velmar Cloud rejected the request.";
constexpr std::string_view kExpired = "Your Velmar Cloud session has expired.";
constexpr std::string_view kChanged = "The cloud document changed before this request completed.";
constexpr std::string_view kUnavailableContent = "The requested cloud content is unavailable.";
constexpr std::string_view kTooMany = "Velmar Cloud is receiving too many requests. Try again shortly.";

// A row applies only when status and code both match. response_error consults the table for 400 to
// 429 only, so a row with a status outside that range would have no effect until the range is
// widened.
constexpr std::array<ErrorRow, 15> kErrorTable = {{
    {400, "invalid_request", Code::InvalidArgument, kRejected},
    {400, "invalid_grant", Code::CloudUnauthenticated, kExpired},
    {401, "unauthenticated", Code::CloudUnauthenticated, kExpired},
    {403, "forbidden", Code::IoError, "Velmar Cloud did not allow this action."},
    {404, "not_found", Code::IoError, "The requested cloud item was not found."},
    {409, "already_exists", Code::CloudConflict, kChanged},
    {409, "version_conflict", Code::CloudConflict, kChanged},
    {410, "object_missing", Code::IoError, kUnavailableContent},
    {410, "cursor_expired", Code::IoError, kUnavailableContent},
    {412, "precondition_failed", Code::CloudConflict, kChanged},
    {413, "too_large", Code::LimitReached, "The cloud request exceeded its size limit."},
    {415, "unsupported_media_type", Code::InvalidArgument, kRejected},
    {428, "precondition_required", Code::InvalidArgument, kRejected},
    {429, "slow_down", Code::CloudRateLimited, kTooMany},
    {429, "rate_limited", Code::CloudRateLimited, kTooMany},
}};

}  // namespace

const char* method_name(CloudMethod method) {
  switch (method) {
    case CloudMethod::GET: return "GET";
    case CloudMethod::POST: return "POST";
    case CloudMethod::PUT: return "PUT";
    case CloudMethod::PATCH: return "PATCH";
    case CloudMethod::DELETE: return "DELETE";
  }
  return "GET";
}

NativeError cloud_io_error(std::string message) {
  return NativeError::io_message("Velmar Cloud request", std::nullopt, std::move(message));
}

NativeError cloud_error(Code code, std::string message) {
  NativeError e{code};
  e.message = std::move(message);
  return e;
}

Result<HttpRequest, NativeError> build_http_request(const PreparedRequest& request, const RequestAuth& auth) {
  // Refuses a credential on a route that takes none as well as a missing or different kind, before
  // any of it is copied into a header.
  const bool matches = (request.auth == RouteAuth::None && auth.kind == RequestAuth::Kind::None) ||
                       (request.auth == RouteAuth::BoundSession && auth.kind == RequestAuth::Kind::Bound) ||
                       (request.auth == RouteAuth::Bearer && auth.kind == RequestAuth::Kind::Bearer);
  if (!matches) return fail(NativeError::invalid("Cloud request authentication does not match its route."));

  HttpRequest out;
  out.method = method_name(request.method);
  out.url = request.url;
  out.response_body_limit = kResponseLimit;
  out.headers.push_back({"accept", "application/json"});
  if (auth.kind != RequestAuth::Kind::None) {
    // The visible ASCII rule also keeps out spaces and line breaks, which could otherwise end the
    // header early.
    if (auth.bearer.empty() || auth.bearer.size() > kMaxBearerBytes || !visible_ascii(auth.bearer)) {
      return fail(cloud_error(Code::CloudUnauthenticated, std::string(kUnverified)));
    }
    std::string value = "Bearer ";
    value += auth.bearer;
    out.headers.push_back({"authorization", std::move(value)});
  }
  if (auth.kind == RequestAuth::Kind::Bound) {
    if (has_control(auth.binding_secret)) {
      // back() is the authorization header, as it was pushed last; its copy of the bearer is wiped
      // before `out` is dropped. A header pushed between the two would make this wipe the wrong
      // value.
      OPENSSL_cleanse(out.headers.back().value.data(), out.headers.back().value.size());
      return fail(cloud_error(Code::CloudUnauthenticated, std::string(kUnverified)));
    }
    out.headers.push_back({"velmar-session-binding", std::string(auth.binding_secret)});
  }
  if (request.body) {
    out.headers.push_back({"content-type", "application/json; charset=utf-8"});
    out.body = request.body->plain_copy();
  }
  return out;
}

std::uint64_t backoff_delay(std::uint64_t seed, unsigned n) {
  // Doubles with n up to a cap: 0 gives 150, 1 gives 300, 3 gives 1200, and 8 or more gives 38400.
  // The cap also keeps the shift in range.
  const std::uint64_t base = 150ull << std::min(n, 8u);
  // Adds between 0 and half the base, the same for the same seed and n; the unsigned product may
  // wrap, which is well defined. Seed 0 with n 1 gives 1 % 151 = 1, so 301 in all.
  const std::uint64_t jitter = (seed * 6364136223846793005ull + n) % (base / 2 + 1);
  return base + jitter;
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  if (!visible_or_tab(value)) return std::nullopt;
  // One leading plus is allowed: "+30" gives 30, while "+", "-5", "1.5" and a date give nothing.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t seconds = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Digits alone can still overflow: 18446744073709551616 is one past the largest value and gives
  // nothing.
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return seconds;
}

std::optional<std::uint64_t> retry_after_of(const HttpHeaders& headers) {
  for (const HttpHeader& header : headers) {
    // The first header of this name decides, even when its value cannot be read; later ones are
    // not tried.
    if (header_named(header, "retry-after")) return parse_retry_after(header.value);
  }
  return std::nullopt;
}

std::string describe_transport_error(const HttpError& error) {
  switch (error.kind) {
    case HttpErrorKind::connect_timeout:
    case HttpErrorKind::timeout:
    case HttpErrorKind::stalled: return "Velmar Cloud did not respond before the request timed out.";
    case HttpErrorKind::resolve:
    case HttpErrorKind::connect:
    case HttpErrorKind::tls: return "Velmar could not connect to Velmar Cloud.";
    default: return "Velmar could not send the cloud request.";
  }
}

nlohmann::json response_body(std::string_view body) {
  if (body.empty()) return nullptr;
  nlohmann::json parsed = parse_bounded(body);
  // Text that does not parse comes back as a JSON string, so response_result does not fail a 2xx
  // answer for its body.
  if (!parsed.is_discarded()) return parsed;
  return lossy_utf8(body);
}

NativeError response_error(const RawResponse& response) {
  if (response.status >= 400 && response.status <= 429) {
    if (const auto code = api_error_code(response.body.view())) {
      for (const ErrorRow& row : kErrorTable) {
        if (row.status != response.status || row.code != *code) continue;
        switch (row.error) {
          case Code::IoError: return cloud_io_error(std::string(row.message));
          case Code::LimitReached: return NativeError::limit_reached(std::string(row.message));
          case Code::CloudRateLimited: {
            NativeError e = cloud_error(row.error, std::string(row.message));
            // The one branch that hands the server's wait on to the caller; other errors leave it
            // out.
            e.retry_after = response.retry_after;
            return e;
          }
          default: return cloud_error(row.error, std::string(row.message));
        }
      }
    }
  }
  // Reached for a status outside the range, a body without a usable code, or a pair with no row,
  // such as 404 with "forbidden".
  return cloud_io_error(std::string(kNotCompleted));
}

Result<nlohmann::json, NativeError> response_result(const RawResponse& response) {
  // Redirects count as failures too: a 304 goes to response_error and ends in the general error.
  if (response.status >= 200 && response.status <= 299) return response_body(response.body.view());
  return fail(response_error(response));
}

}  // namespace velmar::cloud
