#include "skool/api.hpp"

#include "socials/api_call.hpp"
#include "support/coroutine_frames.hpp"

namespace velmar::skool {
namespace {

constexpr const char* kOperation = "Skool request";

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

Json SkoolResponse::to_json() const {
  Json out = Json::object();
  out["status"] = status;
  out["body"] = body;
  return out;
}

std::string describe_http_error(const HttpError& error) { return socials::describe_service_http_error(error, "Skool"); }

std::optional<std::string> describe_skool_rejection(unsigned status, const Json& reply) {
  const std::string text = ascii_lower(reply.dump(-1, ' ', false, Json::error_handler_t::replace));
  if (text.find("must be admin or level") != std::string::npos)
    return "You do not have permission to post in that community.";
  if (text.find("cannot post to this label") != std::string::npos)
    return "That category does not accept posts. Pick another.";
  if (status == 401 || status == 403) return "Skool rejected the saved session. Reconnect your Skool community.";
  return std::nullopt;
}

std::optional<std::string> value_as_id(const Json& value) {
  if (value.is_number()) return value.dump();
  if (value.is_string() && is_id_text(value.get_ref<const std::string&>())) return value.get<std::string>();
  return std::nullopt;
}

boost::asio::awaitable<Result<SkoolResponse, NativeError>> api_call_with_session(
    const SkoolApi& api, HttpMethod method, std::string url, std::optional<nlohmann::json> body,
    SkoolSession session, std::string route) {
  const auto timeout = request_timeout(method, route);
  const HttpClient* http = api.client ? api.client() : nullptr;
  if (!http) co_return fail(NativeError::invalid("Could not start the Skool HTTP client"));

  HttpRequest request;
  request.method = method_name(method);
  request.url = std::move(url);
  request.overall_timeout = std::chrono::duration_cast<Millis>(timeout);
  request.response_body_limit = kMaxResponseBody;
  // A cookie text that could start a header line of its own is refused by
  // the client's one header check before anything is sent.
  request.headers.push_back({"cookie", session.cookie_header()});
  request.headers.push_back({"accept", "application/json"});
  if (body) {
    auto attached = socials::attach_json_body(request, *body, kMaxRequestBody, "Skool request body is too large");
    if (!attached) co_return fail(std::move(attached).error());
  }

  auto sent = co_await http->request(std::move(request));
  if (!sent) {
    if (sent.error().kind == HttpErrorKind::body_too_large)
      co_return fail(NativeError::limit_reached("Skool response is too large to read"));
    co_return fail(NativeError::io_message(kOperation, std::nullopt, describe_http_error(sent.error())));
  }
  co_return SkoolResponse{sent->status, socials::reply_body(sent->body)};
}

}  // namespace velmar::skool
