/*
 * Runs one cloud request through up to kAttempts tries and returns the raw response or a
 * NativeError. send_with_bearer checks the token against the route and passes a request builder to
 * send_with_requests, which wraps it as a coroutine for send_with_async_requests, where the loop
 * is. Each pass calls the step for a new request, sends it, then returns or waits on the clock and
 * goes round again.
 */
#include "cloud/send_loop.hpp"

#include "support/coroutine_frames.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "support/shared_clients.hpp"

namespace velmar::cloud {
namespace {

namespace asio = boost::asio;

class SystemSendClock final : public SendClock {
 public:
  std::uint64_t jitter_seed() const override {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    // Split into whole seconds and a remainder, then joined in unsigned arithmetic, so a far
    // future date wraps instead of overflowing a signed count. 1.5 s after the epoch gives
    // 1'000'000'000 + 500'000'000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return static_cast<std::uint64_t>(seconds.count()) * 1'000'000'000ull + static_cast<std::uint64_t>(nanos.count());
  }

  asio::awaitable<void> sleep(std::chrono::milliseconds wait) const override {
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    // The timer's error arrives as a value and is discarded, so an aborted timer ends the wait
    // without throwing.
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
};

bool server_error(unsigned status) { return status >= 500 && status <= 599; }

}  // namespace

std::shared_ptr<const SendClock> system_send_clock() {
  static const auto clock = std::make_shared<const SystemSendClock>();
  return clock;
}

CloudClient::CloudClient(const HttpClient* http, std::shared_ptr<const SendClock> clock)
    : http_(http), clock_(std::move(clock)) {}

asio::awaitable<Result<RawResponse, NativeError>> CloudClient::send_with_bearer(
    const PreparedRequest& request, std::optional<std::string_view> bearer) const {
  const bool matches = (request.auth == RouteAuth::None && !bearer) || (request.auth == RouteAuth::Bearer && bearer);
  if (!matches) co_return fail(NativeError::invalid("Cloud request authentication does not match its route."));
  // Holds a view of the caller's token, and the step below reads it and `request` by reference on
  // every attempt, so both must outlive the send.
  const RequestAuth auth = bearer ? RequestAuth::with_bearer(*bearer) : RequestAuth::none();
  co_return co_await send_with_requests(request.single_attempt, [&] { return build_http_request(request, auth); });
}

asio::awaitable<Result<RawResponse, NativeError>> CloudClient::send_with_requests(bool single_attempt,
                                                                                 AttemptStep step) const {
  // The step lives in this frame for the whole loop.
  co_return co_await send_with_async_requests(
      single_attempt, [&step]() -> asio::awaitable<Result<HttpRequest, NativeError>> { co_return step(); });
}

asio::awaitable<Result<RawResponse, NativeError>> CloudClient::send_with_async_requests(bool single_attempt,
                                                                                       AsyncAttemptStep step) const {
  // One seed serves the whole send; only n changes the wait. The first lies between 150 and 225
  // ms, the second between 300 and 450 ms.
  const std::uint64_t seed = clock_->jitter_seed();
  const unsigned attempts = single_attempt ? 1 : kAttempts;
  for (unsigned n = 0; n < attempts; ++n) {
    const bool last = n + 1 == attempts;
    // Tested before the step, so without a client no request is built.
    if (!http_) co_return fail(NativeError::invalid("Could not start the cloud HTTP client"));
    auto request = co_await step();
    if (!request) co_return fail(std::move(request).error());
    auto answer = co_await http_->request(std::move(request).value());
    if (answer) {
      HttpResponse& response = answer.value();
      // The body of a retried 5xx answer is dropped unused.
      if (server_error(response.status) && !last) {
        WipedText dropped(std::move(response.body));
        co_await clock_->sleep(std::chrono::milliseconds(backoff_delay(seed, n)));
        continue;
      }
      // A 5xx answer to the last attempt also leaves here as a response, so the caller still has
      // to judge the status.
      co_return RawResponse{retry_after_of(response.headers), WipedText(std::move(response.body)),
                            static_cast<std::uint16_t>(response.status)};
    }
    const HttpError& failed = answer.error();
    // A failure can come after the status was read. An oversized body under a 503 is retried while
    // attempts remain; under a 200 it ends the send at once.
    const bool retried_status = failed.head && server_error(failed.head->status) && !last;
    if (failed.kind == HttpErrorKind::body_too_large && !retried_status) {
      co_return fail(NativeError::limit_reached("Cloud response is too large to read"));
    }
    if (failed.kind == HttpErrorKind::cancelled || last) {
      co_return fail(cloud_error(NativeError::Code::CloudOffline, describe_transport_error(failed)));
    }
    co_await clock_->sleep(std::chrono::milliseconds(backoff_delay(seed, n)));
  }
  co_return fail(cloud_error(NativeError::Code::CloudOffline, "Velmar could not connect to Velmar Cloud."));
}

const CloudClient& cloud_client() {
  // Never destroyed: tasks on worker threads may still hold it at exit.
  static const CloudClient* const client = new CloudClient(cloud::api_client(), system_send_clock());
  return *client;
}

}  // namespace velmar::cloud
