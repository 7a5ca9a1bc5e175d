/*
 * Sends one request, turns the answer into a WireResponse, and lets read_json judge it by status,
 * content type, declared length, read failure and actual size, in that order. An exchange that got
 * as far as a response head counts as a response even when its body failed. resolve_route stands
 * apart and only builds address text.
 */
#include "cloud/auth_wire.hpp"

#include "support/coroutine_frames.hpp"

#include <algorithm>
#include <charconv>

#include "cloud/auth_verifier.hpp"
#include "cloud/request_rules.hpp"

namespace velmar::cloud::auth_wire {
namespace {

namespace asio = boost::asio;

const std::string* first_header(const HttpHeaders& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (header_named(header, name)) return &header.value;
  }
  return nullptr;
}

// The first content-type header decides. "Application/JSON; charset=utf-8" passes: it is cut at
// the semicolon, trimmed and compared with upper case folded.
bool json_content_type(const HttpHeaders& headers) {
  const std::string* value = first_header(headers, "content-type");
  if (!value) return false;
  if (!std::all_of(value->begin(), value->end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); })) {
    return false;
  }
  std::string_view type = std::string_view(*value).substr(0, value->find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  constexpr std::string_view kJson = "application/json";
  return type.size() == kJson.size() && std::equal(type.begin(), type.end(), kJson.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

std::optional<std::uint64_t> declared_length(const HttpHeaders& headers) {
  const std::string* value = first_header(headers, "content-length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
  // "12abc" stops short of the end and a number past 64 bits sets ec. Both count as undeclared,
  // which leaves the verdict to the check on the body's real size.
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

}  // namespace

asio::awaitable<Result<WireResponse, TransportFailure>> NativeHttp::try_execute(HttpRequest request) const {
  if (!http_) co_return fail(TransportFailure{});
  auto answer = co_await http_->request(std::move(request));
  if (answer) {
    HttpResponse& response = answer.value();
    co_return WireResponse{response.status, std::move(response.headers), WipedText(std::move(response.body)),
                           std::nullopt};
  }
  HttpError& failed = answer.error();
  // With a head the status is known, so the failure kind travels in the response beside an empty
  // body.
  if (!failed.head) co_return fail(TransportFailure{});
  co_return WireResponse{failed.head->status, std::move(failed.head->headers), WipedText(), failed.kind};
}

asio::awaitable<Result<WireResponse, NativeError>> NativeHttp::execute(HttpRequest request) const {
  auto answer = co_await try_execute(std::move(request));
  if (!answer) {
    co_return fail(auth_verifier::unavailable());
  }
  co_return std::move(answer).value();
}

std::optional<std::string> resolve_route(std::string_view base, std::string_view route) {
  constexpr std::string_view scheme = "https://";
  // The length test must come first: std::equal reads eight characters of base with no bound of
  // its own.
  if (base.size() <= scheme.size() || !std::equal(scheme.begin(), scheme.end(), base.begin(), [](char s, char b) {
        return s == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
      })) return std::nullopt;
  // The base's own query and fragment never reach a resolved path.
  base = base.substr(0, std::min(base.find_first_of("?#"), base.size()));
  const std::size_t path = base.find('/', scheme.size());
  if (path == scheme.size()) return std::nullopt;  // no authority
  // Without a path the last slash is the scheme's own, so this case must return before the rfind
  // below. With a path of "/v1/token", the route "keys" gives "/v1/keys".
  if (path == std::string_view::npos) return std::string(base) + "/" + std::string(route);
  return std::string(base.substr(0, base.rfind('/') + 1)) + std::string(route);
}

Result<WipedText, ReadFailure> read_json(WireResponse response, std::uint64_t limit) {
  WireResponse held = std::move(response);
  if (held.status >= 400 && held.status <= 499) return fail(ReadFailure::ClientError);
  if (held.status != 200) return fail(ReadFailure::Refused);
  if (!json_content_type(held.headers)) return fail(ReadFailure::Refused);
  const auto declared = declared_length(held.headers);
  if (declared && *declared > limit) return fail(ReadFailure::Refused);
  // Looked at only after the status, so a 404 whose body broke off is still ClientError and not
  // Transport.
  if (held.body_failure) {
    return fail(*held.body_failure == HttpErrorKind::body_too_large ? ReadFailure::Refused : ReadFailure::Transport);
  }
  if (held.body.size() > limit || held.body.empty()) return fail(ReadFailure::Refused);
  return std::move(held.body);
}

}  // namespace velmar::cloud::auth_wire
