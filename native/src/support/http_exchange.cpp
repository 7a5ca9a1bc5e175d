/*
 * Carries one HTTPS request from name lookup to parsed response inside a single coroutine,
 * reporting failed steps as HttpError values. The order is fixed: resolve the host, connect, set
 * the expected peer name, handshake, check the peer, send, then read until a final answer is
 * complete. One Deadlines object spans these steps, first as a fixed end for connecting and then
 * re-armed for each transfer step. After a timeout it is asked which limit has passed, and that
 * decides the kind of error.
 */
#include "support/http_exchange.hpp"

#include "support/coroutine_frames.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/tls_sessions.hpp"

namespace velmar {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Stream = beast::ssl_stream<beast::tcp_stream>;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::uint32_t kResponseHeaderLimit = 64 * 1024;

HttpError error(HttpErrorKind kind, std::string message) { return {kind, std::move(message)}; }

// Deadlines of one exchange. The overall limit runs from the start, so the
// connection phase ends at the earlier of its own limit and that one; the
// transfer re-arms before every read and write, so a stall limit measures
// silence rather than total time.
class Deadlines {
 public:
  explicit Deadlines(const HttpClientSettings& settings) : settings_(settings) {
    const auto now = Clock::now();
    if (settings.connect_timeout) connect_end_ = now + *settings.connect_timeout;
    if (settings.overall_timeout) overall_end_ = now + *settings.overall_timeout;
  }

  // An unset limit is time_point::max(), so the minimum needs no special case.
  Clock::time_point connect_end() const { return std::min(connect_end_, overall_end_); }

  // The kind of a deadline passing before the connection was ready.
  HttpErrorKind connect_expired() const {
    // Asks the clock instead of remembering which limit was smaller. With 10 s to connect and 4 s
    // overall, the overall end has passed by then and the answer is timeout; with the figures
    // swapped it is connect_timeout.
    return overall_passed() ? HttpErrorKind::timeout : HttpErrorKind::connect_timeout;
  }

  void arm_transfer(beast::tcp_stream& stream) const {
    Clock::time_point end = overall_end_;
    // With a 30 s stall limit and 60 s overall, a step armed at 10 s ends at 40 s, and one armed
    // at 45 s ends at 60 s.
    if (settings_.stall_timeout) end = std::min(end, Clock::now() + *settings_.stall_timeout);
    // Switching the timer off matters even with no transfer limits, since the stream would
    // otherwise keep the deadline set for connecting.
    if (end == Clock::time_point::max()) {
      stream.expires_never();
    } else {
      stream.expires_at(end);
    }
  }

  bool overall_passed() const { return overall_end_ != Clock::time_point::max() && Clock::now() >= overall_end_; }

 private:
  // A reference, so the settings must outlive this object; http_exchange holds them as a parameter
  // in its coroutine frame.
  const HttpClientSettings& settings_;
  Clock::time_point connect_end_ = Clock::time_point::max();
  Clock::time_point overall_end_ = Clock::time_point::max();
};

// A resolver left to finish on its own when the deadline passes: a blocked
// getaddrinfo cannot be interrupted, and the request must not wait for it.
struct PendingResolve {
  explicit PendingResolve(const asio::any_io_executor& ex) : resolver(ex), wake(ex) {}
  tcp::resolver resolver;
  asio::steady_timer wake;
  bool done = false;
  error_code ec;
  tcp::resolver::results_type results;
};

asio::awaitable<Result<tcp::resolver::results_type, HttpError>> resolve(const HttpsUrl& url,
                                                                        const Deadlines& deadlines) {
  // Shared with the completion handler, so the resolver, timer and result fields outlive this
  // coroutine if it gives up first.
  auto pending = std::make_shared<PendingResolve>(co_await asio::this_coro::executor);
  pending->wake.expires_at(deadlines.connect_end());
  const auto flags = url.host_is_ip ? tcp::resolver::numeric_host : tcp::resolver::flags();
  // The handler must not run before the wait below has begun, because cancel() wakes only a wait
  // already pending. The strand ensures this: the handler cannot start until the coroutine
  // suspends.
  pending->resolver.async_resolve(url.host, std::to_string(url.port), flags,
                                  [pending](error_code ec, tcp::resolver::results_type results) {
                                    pending->done = true;
                                    pending->ec = ec;
                                    pending->results = std::move(results);
                                    pending->wake.cancel();
                                  });
  auto [wait_ec] = co_await pending->wake.async_wait(kTuple);
  // `done` decides, not the wait's error, because the handler's cancel() also ends the wait with
  // operation_aborted. With `done` unset, that error means the request itself was cancelled, and
  // no error means the deadline passed.
  if (!pending->done) {
    pending->resolver.cancel();
    if (wait_ec == asio::error::operation_aborted) co_return fail(error(HttpErrorKind::cancelled, "the request was cancelled"));
    co_return fail(error(deadlines.connect_expired(), "connecting to " + url.host_header + " timed out"));
  }
  if (pending->ec) {
    co_return fail(error(HttpErrorKind::resolve, "could not resolve " + url.host + ": " + pending->ec.message()));
  }
  co_return std::move(pending->results);
}

// SNI for names (never for address literals) and the certificate's name or
// address checked against what the caller asked for.
Result<Ok, HttpError> bind_host(Stream& stream, const HttpsUrl& url) {
  SSL* ssl = stream.native_handle();
  bool ok;
  if (url.host_is_ip) {
    ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url.host.c_str()) == 1;
  } else {
    ok = SSL_set_tlsext_host_name(ssl, url.host.c_str()) == 1 && SSL_set1_host(ssl, url.host.c_str()) == 1;
    // Refuses wildcards that cover part of a label, such as w*.example.com; *.example.com can
    // still match.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  }
  if (!ok) return fail(error(HttpErrorKind::tls, "cannot check the certificate of " + url.host));
  return Ok{};
}

// A resumed session skips the certificate checks of the handshake; the
// certificate kept with it must still name the host asked for, and must
// have passed verification when the session was made.
Result<Ok, HttpError> check_peer(Stream& stream, const HttpsUrl& url) {
  SSL* ssl = stream.native_handle();
  X509* cert = SSL_get0_peer_certificate(ssl);
  const bool named =
      cert && (url.host_is_ip ? X509_check_ip_asc(cert, url.host.c_str(), 0) == 1
                              : X509_check_host(cert, url.host.data(), url.host.size(),
                                                X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1);
  if (!named) return fail(error(HttpErrorKind::tls, "the certificate of " + url.host_header + " does not name it"));
  // OpenSSL reports X509_V_OK also when the peer gave no certificate, so this result means
  // something only after the null test in `named`.
  if (SSL_get_verify_result(ssl) != X509_V_OK) {
    return fail(error(HttpErrorKind::tls, "the certificate of " + url.host_header + " was not verified"));
  }
  return Ok{};
}

HttpError handshake_error(const error_code& ec, Stream& stream, const HttpsUrl& url, const Deadlines& deadlines) {
  if (ec == beast::error::timeout) {
    return error(deadlines.connect_expired(), "connecting to " + url.host_header + " timed out");
  }
  if (ec == asio::error::operation_aborted) return error(HttpErrorKind::cancelled, "the request was cancelled");
  std::string reason = ec.message();
  // A rejected certificate leaves its cause here, which says more than the error code's text; when
  // the value is X509_V_OK, that text is kept.
  const long verify = SSL_get_verify_result(stream.native_handle());
  if (verify != X509_V_OK) reason = X509_verify_cert_error_string(verify);
  return error(HttpErrorKind::tls, "TLS handshake with " + url.host_header + " failed: " + reason);
}

HttpError transfer_error(const error_code& ec, const Deadlines& deadlines, std::uint64_t body_limit) {
  if (ec == beast::error::timeout) {
    return deadlines.overall_passed() ? error(HttpErrorKind::timeout, "the request timed out")
                                      : error(HttpErrorKind::stalled, "the transfer stalled");
  }
  if (ec == http::error::body_limit) {
    return error(HttpErrorKind::body_too_large,
                 "the response body is larger than " + std::to_string(body_limit) + " bytes");
  }
  if (ec == asio::error::operation_aborted) return error(HttpErrorKind::cancelled, "the request was cancelled");
  // A close before the answer is complete; without close_notify a TLS peer's
  // end cannot be told from a cut connection, so that counts too.
  if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
      ec == asio::ssl::error::stream_truncated) {
    return error(HttpErrorKind::io, "the connection closed before the response ended");
  }
  // Catches the remaining HTTP parser errors by category. It has to follow the tests above,
  // because body_limit, end_of_stream and partial_message belong to the same category and need
  // their own kinds.
  if (ec.category() == http::make_error_code(http::error::bad_version).category()) {
    return error(HttpErrorKind::protocol, "the server's answer is not valid HTTP: " + ec.message());
  }
  return error(HttpErrorKind::io, "the connection failed: " + ec.message());
}

HttpResponse head_of(const http::response<http::string_body>& answer) {
  HttpResponse head;
  head.status = answer.result_int();
  for (const auto& field : answer) {
    head.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  return head;
}

// Exactly the source's length, chunk by chunk; the source is never asked
// for more than is still owed.
asio::awaitable<Result<Ok, HttpError>> write_body(Stream& stream, HttpBodySource& source, const Deadlines& deadlines,
                                                    std::uint64_t body_limit) {
  constexpr std::size_t kChunk = 256 * 1024;
  std::vector<char> chunk(kChunk);
  std::uint64_t owed = source.length();
  auto& socket = beast::get_lowest_layer(stream);
  while (owed > 0) {
    // A 600 KiB body goes out as 256, 256 and 88 KiB when the source fills each request; shorter
    // reads just take more rounds.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(owed, kChunk));
    auto got = source.read(std::span<char>(chunk.data(), want));
    if (!got) co_return fail(error(HttpErrorKind::io, "reading the request body failed: " + got.error()));
    // Zero would loop forever with bytes still owed, and a count above `want` would send bytes
    // beyond those asked for.
    if (*got == 0 || *got > want) co_return fail(error(HttpErrorKind::io, "the request body ended early"));
    // Armed after the source has been read, so the source's own time does not count towards the
    // stall limit.
    deadlines.arm_transfer(socket);
    auto [ec, written] = co_await asio::async_write(stream, asio::buffer(chunk.data(), *got), kTuple);
    if (ec) co_return fail(transfer_error(ec, deadlines, body_limit));
    owed -= *got;
  }
  co_return Ok{};
}

}  // namespace

asio::awaitable<Result<HttpResponse, HttpError>> http_exchange(asio::ssl::context& tls, HttpClientSettings settings,
                                                              PreparedRequest request) {
  Deadlines deadlines(settings);
  const HttpsUrl& url = request.url;

  auto endpoints = co_await resolve(url, deadlines);
  if (!endpoints) co_return fail(std::move(endpoints).error());

  Stream stream(co_await asio::this_coro::executor, tls);
  auto& socket = beast::get_lowest_layer(stream);
  // One fixed end covers the attempts on all resolved addresses and the handshake; it is not
  // renewed between them.
  if (deadlines.connect_end() == Clock::time_point::max()) {
    socket.expires_never();
  } else {
    socket.expires_at(deadlines.connect_end());
  }
  if (auto [ec, endpoint] = co_await socket.async_connect(endpoints.value(), kTuple); ec) {
    if (ec == beast::error::timeout) {
      co_return fail(error(deadlines.connect_expired(), "connecting to " + url.host_header + " timed out"));
    }
    co_return fail(error(HttpErrorKind::connect, "could not connect to " + url.host_header + ": " + ec.message()));
  }
  if (auto bound = bind_host(stream, url); !bound) co_return fail(std::move(bound).error());
  // Created before the handshake, since TLS offers a session for resumption in the client's first
  // message.
  tls::SessionResumption resumption(stream.native_handle(), url.host, url.port);
  if (auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::client, kTuple); ec) {
    co_return fail(handshake_error(ec, stream, url, deadlines));
  }
  // Comes before the first request byte, so headers and body do not reach a peer that fails the
  // check.
  if (auto checked = check_peer(stream, url); !checked) co_return fail(std::move(checked).error());

  http::request<http::string_body> message;
  message.method_string(request.method);
  message.target(url.target);
  message.version(11);
  for (const auto& header : request.headers) message.insert(header.name, header.value);
  message.body() = std::move(request.body);
  http::request_serializer<http::string_body> serializer(message);
  // With a body source the serializer stops after the header; write_body then sends the bytes, and
  // the message's own string body is not written.
  if (request.body_source) serializer.split(true);
  // Written piece by piece so that progress renews the stall limit; one async_write would put the
  // whole message under a single deadline.
  while (request.body_source ? !serializer.is_header_done() : !serializer.is_done()) {
    deadlines.arm_transfer(socket);
    auto [ec, written] = co_await http::async_write_some(stream, serializer, kTuple);
    if (ec) co_return fail(transfer_error(ec, deadlines, request.response_body_limit));
  }
  if (request.body_source) {
    auto sent = co_await write_body(stream, *request.body_source, deadlines, request.response_body_limit);
    if (!sent) co_return fail(std::move(sent).error());
  }

  // Outlives each parser: one read can bring a 103 together with the start of the 200 that
  // follows, and the next parser begins with those leftover bytes.
  beast::flat_buffer buffer;
  std::optional<http::response_parser<http::string_body>> parser;
  // A 103 followed by a 200 takes two rounds, while 101 ends the loop and is returned as the
  // answer.
  do {
    // Interim 1xx answers (such as 103 Early Hints) precede the real one.
    parser.emplace();
    parser->header_limit(kResponseHeaderLimit);
    parser->body_limit(request.response_body_limit);
    // A HEAD answer may declare a Content-Length but carries no body; without skip the parser
    // would wait for one.
    parser->skip(request.method == "HEAD");
    while (!parser->is_done()) {
      deadlines.arm_transfer(socket);
      auto [ec, read] = co_await http::async_read_some(stream, buffer, *parser, kTuple);
      if (ec) {
        HttpError failed = transfer_error(ec, deadlines, request.response_body_limit);
        // A declared length past the limit is refused once every field is
        // in, just before the header counts as done.
        if (parser->is_header_done() || ec == http::error::body_limit) failed.head = head_of(parser->get());
        co_return fail(std::move(failed));
      }
    }
  } while (parser->get().result_int() >= 100 && parser->get().result_int() < 200 &&
           parser->get().result_int() != 101);

  // Reached only after a final answer has been read to its end; earlier exits leave it uncalled.
  resumption.completed();
  auto& answer = parser->get();
  HttpResponse response = head_of(answer);
  response.body = std::move(answer.body());
  co_return response;
}

}  // namespace velmar
