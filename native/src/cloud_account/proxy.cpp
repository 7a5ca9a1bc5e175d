#include "cloud_account/proxy.hpp"

#include "support/coroutine_frames.hpp"

#include "cloud/auth_provider.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud_account/blocking.hpp"
#include "cloud_account/bound_session.hpp"

namespace velmar::cloud {

namespace {

namespace asio = boost::asio;

// One bound send: every attempt loads and proves the stored credential
// first. Everything it uses is held by value, since an abandoned send may
// run on after its caller has gone.
asio::awaitable<Result<RawResponse, NativeError>> bound_send(CloudState& cloud,
                                                             std::shared_ptr<const PreparedRequest> request,
                                                             token::LeaseHandle lease) {
  AsyncAttemptStep step = [&cloud, request, lease]() -> asio::awaitable<Result<HttpRequest, NativeError>> {
    auto credential = co_await load_bound_session(cloud, lease);
    if (!credential) co_return fail(std::move(credential).error());
    auto built = build_http_request(*request, RequestAuth::bound(lease->bearer_token(), credential->bindingSecret->view()));
    // The credential goes (and is wiped) before anything is sent.
    { auto released = std::move(credential); }
    if (lease->lifetime()->invalidated()) co_return fail(auth_verifier::denied());
    co_return built;
  };
  co_return co_await cloud.client().send_with_async_requests(request->single_attempt, std::move(step));
}

Result<Ok, NativeError> check(const std::optional<AuthPermit>& permit) {
  if (!permit) return Ok{};
  return permit->check();
}

}  // namespace

asio::awaitable<Result<RawResponse, NativeError>> send_with_backoff(CloudState& cloud,
                                                                   std::shared_ptr<const PreparedRequest> request,
                                                                   token::LeaseHandle lease) {
  if (request->auth == RouteAuth::None && !lease) co_return co_await cloud.client().send_with_bearer(*request, std::nullopt);
  if (request->auth != RouteAuth::BoundSession || !lease)
    co_return fail(NativeError::invalid("Cloud request authentication does not match its route."));
  if (lease->lifetime()->invalidated()) co_return fail(auth_verifier::denied());
  auto lifetime = lease->lifetime();
  co_return co_await auth_provider::cancellable<RawResponse>(std::move(lifetime),
                                                             bound_send(cloud, std::move(request), std::move(lease)));
}

asio::awaitable<Result<nlohmann::json, NativeError>> execute_request(CloudState& cloud,
                                                                    std::shared_ptr<const PreparedRequest> request) {
  std::optional<AuthPermit> permit;
  token::LeaseHandle lease;
  switch (request->auth) {
    case RouteAuth::None:
      break;
    case RouteAuth::BoundSession: {
      auto taken = cloud.tokens().permit();
      if (!taken) co_return fail(std::move(taken).error());
      permit = std::move(taken).value();
      auto leased = co_await access_token(std::nullopt, cloud, *permit);
      if (!leased) co_return fail(std::move(leased).error());
      lease = std::move(leased).value();
      break;
    }
    case RouteAuth::Bearer:
      co_return fail(NativeError::invalid("Publication authentication requires its dedicated command."));
  }
  auto response = co_await send_with_backoff(cloud, request, lease);
  if (!response) co_return fail(std::move(response).error());
  if (auto held = check(permit); !held) co_return fail(std::move(held).error());

  if (response->status == 401 && lease) {
    auto refreshed = co_await access_token(lease->serial(), cloud, *permit);
    if (!refreshed) co_return fail(std::move(refreshed).error());
    const token::LeaseHandle second_lease = std::move(refreshed).value();
    { auto released = std::move(response); }  // the first reply's body is wiped
    response = co_await send_with_backoff(cloud, request, second_lease);
    if (!response) co_return fail(std::move(response).error());
    if (response->status == 401) {
      const std::uint64_t epoch = second_lease->epoch();
      auto* store = &cloud.credentials();
      auto blocking = cloud.blocking();
      token::ClearAction clear = [store, blocking, epoch]() -> asio::awaitable<Result<Ok, NativeError>> {
        auto cleared = co_await on_blocking(blocking, [store, epoch] { return store->clear_refresh_token_if_epoch(epoch); });
        if (!cleared) co_return fail(join_error("Conditionally clear cloud credentials", std::move(cleared).error()));
        if (!*cleared) co_return fail(std::move(*cleared).error());
        co_return Ok{};
      };
      auto ended = co_await cloud.tokens().clear_session_if_generation_with(second_lease->serial(), std::move(clear));
      if (!ended) co_return fail(std::move(ended).error());
      co_return fail(response_error(*response));
    }
  }
  if (auto held = check(permit); !held) co_return fail(std::move(held).error());
  // Only a 2xx reply is a success: a redirect (never followed) or any other
  // status below 400 is a failure too.
  co_return response_result(*response);
}

asio::awaitable<Result<nlohmann::json, NativeError>> cloud_request(CloudState& cloud, std::string route,
                                                                  std::string method, RouteParams params,
                                                                  std::optional<nlohmann::json> body) {
  if (route.size() >= 5 && route.starts_with("chat_"))
    co_return fail(NativeError::invalid("Encrypted peer-to-peer chat is not available in this build"));
  auto prepared = prepare_renderer_request(cloud.api_base(), route, method, params, body);
  if (!prepared) co_return fail(std::move(prepared).error());
  auto request = std::make_shared<const PreparedRequest>(std::move(prepared).value());
  co_return co_await execute_request(cloud, std::move(request));
}

}  // namespace velmar::cloud
