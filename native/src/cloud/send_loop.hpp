#pragma once
// The one send loop of the cloud API: up to 3 attempts, retrying 5xx answers
// and transport failures after a jittered wait, never anything else (429
// included), and reading the final body within 32 MiB.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "cloud/request_rules.hpp"
#include "support/http_client.hpp"

namespace velmar::cloud {

// Where the loop takes its jitter seed and how it waits between attempts;
// the product reads the wall clock and sleeps on a timer, a test answers
// from its own clock and records the waits.
class SendClock {
 public:
  virtual ~SendClock() = default;
  // Nanoseconds since the Unix epoch, wrapping; 0 before the epoch.
  virtual std::uint64_t jitter_seed() const = 0;
  virtual boost::asio::awaitable<void> sleep(std::chrono::milliseconds wait) const = 0;
};

std::shared_ptr<const SendClock> system_send_clock();

// The request of one attempt, built afresh each time.
using AttemptStep = std::function<Result<HttpRequest, NativeError>()>;
// The same for a step that waits (a bound attempt loads the stored
// credential again first); its failure ends the send unretried.
using AsyncAttemptStep = std::function<boost::asio::awaitable<Result<HttpRequest, NativeError>>()>;

class CloudClient {
 public:
  // `http` null: the shared client could not be built, and every attempt
  // fails with "Could not start the cloud HTTP client".
  CloudClient(const HttpClient* http, std::shared_ptr<const SendClock> clock);

  // For a None route without a token or a Bearer route with one; a
  // BoundSession route never goes this way.
  boost::asio::awaitable<Result<RawResponse, NativeError>> send_with_bearer(
      const PreparedRequest& request, std::optional<std::string_view> bearer) const;

  boost::asio::awaitable<Result<RawResponse, NativeError>> send_with_requests(bool single_attempt,
                                                                              AttemptStep step) const;
  boost::asio::awaitable<Result<RawResponse, NativeError>> send_with_async_requests(bool single_attempt,
                                                                                    AsyncAttemptStep step) const;

 private:
  const HttpClient* http_;
  std::shared_ptr<const SendClock> clock_;
};

// The process's client, over the shared cloud HTTP client.
const CloudClient& cloud_client();

}  // namespace velmar::cloud
