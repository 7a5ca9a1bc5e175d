/*
 * Builds the request of an account call from a lease and reads the reply within a byte limit.
 * `bound_account_request` sends nothing and fails before a request exists if the route or either
 * credential cannot be used; `fetch_account_json` takes a finished request by value and executes
 * it.
 */
#include "cloud_account/account_request.hpp"

#include "support/header_value.hpp"

#include "support/coroutine_frames.hpp"

#include "cloud/auth_verifier.hpp"
#include "cloud_session/session_credential.hpp"

namespace velmar::cloud {

Result<HttpRequest, NativeError> bound_account_request(std::string_view base, std::string_view method,
                                                       std::string_view path, const TokenLease& lease) {
  std::string text;
  // 7 is the length of "Bearer ", so a 40-byte token reserves 47. With the room set aside first,
  // the appends do not reallocate and leave a piece of the token behind in freed memory.
  text.reserve(7 + lease.bearer_token().size());
  text.append("Bearer ").append(lease.bearer_token());
  const WipedText authorization(std::move(text));
  auto url = auth_wire::resolve_route(base, path);
  if (!url) return fail(auth_verifier::unavailable());
  auto binding = lease.verified_binding();
  if (!binding || !(*binding)->bindingSecret) return fail(auth_verifier::denied());
  const std::string_view secret_text = (*binding)->bindingSecret->view();
  if (!sendable_header_value(authorization.view()) || !sendable_header_value(secret_text))
    return fail(auth_verifier::denied());
  HttpRequest out;
  out.method = std::string(method);
  out.url = std::move(*url);
  out.headers = {{"Accept", "application/json"},
                 {"Authorization", authorization.plain_copy()},
                 {"Velmar-Session-Binding", std::string(secret_text)}};
  return out;
}

boost::asio::awaitable<Result<WipedText, NativeError>> fetch_account_json(auth_wire::NativeHttp http,
                                                                         HttpRequest request, std::uint64_t limit) {
  request.response_body_limit = limit;
  auto answer = co_await http.execute(std::move(request));
  // An execution error goes back as it came; the sorting below applies only to a reply that
  // arrived.
  if (!answer) co_return fail(std::move(answer).error());
  auto body = auth_wire::read_json(std::move(answer).value(), limit);
  if (!body) {
    co_return fail(body.error() == auth_wire::ReadFailure::ClientError ? auth_verifier::denied()
                                                                       : auth_verifier::unavailable());
  }
  co_return std::move(body).value();
}

}  // namespace velmar::cloud
