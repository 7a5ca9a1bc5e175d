/*
 * Checks a request, builds the full header list for it and runs the exchange on a strand made for
 * that request. The builder collects settings and checks them once; the client it makes holds them
 * in a const shared block, so simultaneous requests read the same settings without changing them.
 * Bad input is answered as invalid_request before the exchange starts, and a standard exception
 * that escapes the exchange becomes an io error.
 */
#include "support/http_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <optional>

#include "support/header_value.hpp"
#include "support/http_exchange.hpp"
#include "support/tls.hpp"

namespace velmar {
namespace {

namespace asio = boost::asio;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char
           // above 0x7f can be, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// RFC 9110 token: method names and header names.
bool is_token(std::string_view s) {
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

HttpError invalid(std::string message) { return {HttpErrorKind::invalid_request, std::move(message)}; }

// Framing and connection headers are the client's to write.
constexpr std::array<std::string_view, 4> kClientHeaders = {"Host", "Content-Length", "Transfer-Encoding",
                                                            "Connection"};

// Takes the request by value and moves its parts into the result, so nothing is copied from a
// large body. The first failed check ends it.
Result<PreparedRequest, HttpError> prepare(const HttpClientSettings& settings, HttpRequest request) {
  if (!is_token(request.method)) return fail(invalid("the request method is not valid"));
  auto url = parse_https_url(request.url);
  if (!url) return fail(invalid(std::move(url).error()));

  PreparedRequest out;
  out.headers.push_back({"Host", url->host_header});
  for (auto& header : request.headers) {
    if (!is_token(header.name) || !sendable_header_value(header.value)) {
      return fail(invalid("the request header \"" + header.name + "\" is not valid"));
    }
    // The comparison ignores case, so "content-length" is refused too; a second length or host
    // would leave the message ambiguous. User-Agent is reserved only when the client has one of
    // its own, otherwise the caller may send it.
    const bool reserved = std::any_of(kClientHeaders.begin(), kClientHeaders.end(),
                                      [&](std::string_view n) { return iequals(n, header.name); }) ||
                          (!settings.user_agent.empty() && iequals(header.name, "User-Agent"));
    if (reserved) return fail(invalid("the request header \"" + header.name + "\" is set by the client"));
    out.headers.push_back(std::move(header));
  }
  if (!settings.user_agent.empty()) out.headers.push_back({"User-Agent", settings.user_agent});
  if (request.body_source && !request.body.empty()) return fail(invalid("a request has one body"));
  // An empty POST still announces "Content-Length: 0", while a GET without a body sends no length
  // at all. A body source counts as a body even when its length is 0.
  const bool sends_body = !request.body.empty() || request.body_source || request.method == "POST" ||
                          request.method == "PUT" || request.method == "PATCH";
  // The length is promised to the server before the first chunk is read, so a source must know it
  // in advance.
  const std::uint64_t body_length = request.body_source ? request.body_source->length() : request.body.size();
  if (sends_body) out.headers.push_back({"Content-Length", std::to_string(body_length)});
  // Each request has a connection of its own.
  out.headers.push_back({"Connection", "close"});

  out.url = std::move(url).value();
  out.method = std::move(request.method);
  out.body = std::move(request.body);
  out.body_source = std::move(request.body_source);
  out.response_body_limit = request.response_body_limit;
  return out;
}

}  // namespace

struct HttpClient::Shared {
  HttpClientSettings settings;
  // Not owned: the context must outlive the client and its running requests.
  asio::ssl::context* tls;
};

const std::string* HttpResponse::header(std::string_view name) const {
  auto it = std::find_if(headers.begin(), headers.end(), [&](const HttpHeader& h) { return iequals(h.name, name); });
  // The pointer leads into this response and is valid only while the response and its header list
  // stay unchanged.
  return it == headers.end() ? nullptr : &it->value;
}

HttpClient::HttpClient(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}

const HttpClientSettings& HttpClient::settings() const { return shared_->settings; }

asio::awaitable<Result<HttpResponse, HttpError>> HttpClient::request(HttpRequest request) const {
  // Copied before the first suspension: the client may go away meanwhile.
  const std::shared_ptr<const Shared> shared = shared_;
  // Read now because the request is moved away into prepare below.
  const std::optional<Millis> overall = request.overall_timeout;
  if (overall && overall->count() <= 0) co_return fail(invalid("a timeout must be longer than zero"));
  auto prepared = prepare(shared->settings, std::move(request));
  if (!prepared) co_return fail(std::move(prepared).error());
  // The connection's timers and I/O run on a strand of the caller's
  // executor, which may be served by several threads.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // co_spawn needs a default-constructible result, hence the optional.
  using Outcome = std::optional<Result<HttpResponse, HttpError>>;
  // A copy for this exchange alone, so the request's own limit replaces the client's without
  // touching the shared settings.
  HttpClientSettings settings = shared->settings;
  if (overall) settings.overall_timeout = overall;
  // co_spawn keeps this lambda alive while its coroutine runs, and with it the captures that the
  // exchange refers to.
  auto run = [shared, settings, prepared = std::move(prepared).value()]() mutable -> asio::awaitable<Outcome> {
    co_return co_await http_exchange(*shared->tls, settings, std::move(prepared));
  };
  try {
    Outcome outcome = co_await asio::co_spawn(strand, std::move(run), asio::use_awaitable);
    // The optional is filled whenever the coroutine returns normally; a failure by exception goes
    // to the handler below instead.
    co_return std::move(*outcome);
  } catch (const std::exception& e) {
    co_return fail(HttpError{HttpErrorKind::io, std::string("the request failed: ") + e.what()});
  }
}

HttpClientBuilder::HttpClientBuilder(asio::ssl::context& tls) : tls_(&tls) {}

HttpClientBuilder& HttpClientBuilder::user_agent(std::string value) {
  settings_.user_agent = std::move(value);
  return *this;
}

HttpClientBuilder& HttpClientBuilder::connect_timeout(std::optional<Millis> value) {
  settings_.connect_timeout = value;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::overall_timeout(std::optional<Millis> value) {
  settings_.overall_timeout = value;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::stall_timeout(std::optional<Millis> value) {
  settings_.stall_timeout = value;
  return *this;
}

// The settings are copied into the client, so the builder can be changed and used again without
// affecting clients already made.
Result<HttpClient, HttpError> HttpClientBuilder::build() const {
  // Checked once here, since prepare adds the user agent to each request without looking at it
  // again.
  if (!sendable_header_value(settings_.user_agent)) return fail(invalid("the user agent is not a valid header value"));
  // An unset limit passes; a limit of zero or less is refused.
  for (const auto& timeout : {settings_.connect_timeout, settings_.overall_timeout, settings_.stall_timeout}) {
    if (timeout && timeout->count() <= 0) return fail(invalid("a timeout must be longer than zero"));
  }
  return HttpClient(std::make_shared<const HttpClient::Shared>(HttpClient::Shared{settings_, tls_}));
}

namespace tls {
HttpClientBuilder http_client_builder() { return HttpClientBuilder(client_config()); }
}  // namespace tls

}  // namespace velmar
