/*
 * Runs an HTTPS server on one thread that takes connections one after another, reads a request
 * from each and answers from the script, else from the responder, else with a plain 500. Tests
 * change the script, responder and TLS context from their own thread, so lock_ guards these and
 * the request log. Socket calls are synchronous and the io_context is never run. The port is
 * listening before the thread starts, and the destructor wakes the thread out of accept before
 * joining it.
 */
#include "cloud/fake_cloud.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cctype>

namespace velmar::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// acceptor is built from io, so io must stay declared first. stopping is atomic because serve
// reads it without taking lock_.
struct FakeCloud::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::atomic<bool> stopping{false};
};

std::string http_reply(unsigned status, const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::string& body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
  bool has_length = false;
  for (const auto& [name, value] : headers) {
    out += name + ": " + value + "\r\n";
    // The names are matched by exact spelling, so callers that bring their own length write them
    // like this. Otherwise a 10-byte body gets Content-Length: 10 and an empty one gets 0.
    has_length = has_length || name == "Content-Length" || name == "Transfer-Encoding";
  }
  if (!has_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n" + body;
  return out;
}

std::shared_ptr<asio::ssl::context> fake_cloud_tls(const ServerIdentity& identity, FakeTlsVersion highest) {
  auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  tls->use_certificate_chain_file(identity.cert.string());
  tls->use_private_key_file(identity.key.string(), asio::ssl::context::pem);
  SSL_CTX_set_max_proto_version(tls->native_handle(),
                                highest == FakeTlsVersion::tls12 ? TLS1_2_VERSION : TLS1_3_VERSION);
  return tls;
}

FakeCloud::FakeCloud(const ServerIdentity& identity) : FakeCloud(fake_cloud_tls(identity)) {}

FakeCloud::FakeCloud(std::shared_ptr<asio::ssl::context> tls) : impl_(std::make_unique<Impl>()), tls_(std::move(tls)) {
  // Port 0 lets the system pick a free port, which can be read back once bind has run.
  const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(local.protocol());
  impl_->acceptor.bind(local);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  // Started last, since serve uses the acceptor and tls_ straight away.
  thread_ = std::thread([this] { serve(); });
}

FakeCloud::~FakeCloud() {
  // Set before the wake-up connection, so serve sees it when accept returns and does not begin a
  // handshake with a client that never speaks.
  impl_->stopping = true;
  boost::system::error_code ec;
  tcp::socket wake(impl_->io);
  wake.connect(impl_->acceptor.local_endpoint(), ec);
  // Must finish before the members that serve uses are destroyed.
  thread_.join();
}

std::string FakeCloud::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeCloud::script(std::vector<std::string> replies) {
  std::lock_guard guard(lock_);
  replies_.assign(replies.begin(), replies.end());
}

void FakeCloud::answer_with(Responder responder) {
  std::lock_guard guard(lock_);
  responder_ = std::move(responder);
}

bool FakeCloud::wait_for_requests(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock guard(lock_);
  // seen_ is never cleared, so count includes the requests of earlier tests on this server.
  return seen_changed_.wait_for(guard, bound, [&] { return seen_.size() >= count; });
}

std::vector<SeenRequest> FakeCloud::seen() const {
  std::lock_guard guard(lock_);
  return seen_;
}

void FakeCloud::present(std::shared_ptr<asio::ssl::context> tls) {
  std::lock_guard guard(lock_);
  tls_ = std::move(tls);
}

void FakeCloud::serve() {
  while (!impl_->stopping) {
    boost::system::error_code ec;
    tcp::socket socket = impl_->acceptor.accept(ec);
    if (ec || impl_->stopping) continue;
    // Every blocking call on the connection ends within this bound.
    timeval bound{10, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    std::shared_ptr<asio::ssl::context> tls;
    {
      std::lock_guard guard(lock_);
      // The copy keeps this connection's context alive if present swaps tls_ meanwhile.
      tls = tls_;
    }
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    // A connection that fails here or while its request is read leaves no record and uses up no
    // scripted reply.
    if (stream.handshake(asio::ssl::stream_base::server, ec); ec) continue;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(stream, buffer, request, ec);
    if (ec) continue;
    SeenRequest seen{std::string(request.method_string()), std::string(request.target()), {}, request.body(),
                     SSL_session_reused(stream.native_handle()) == 1};
    for (const auto& field : request) {
      std::string name(field.name_string());
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      seen.headers[name] = std::string(field.value());
    }
    std::string reply = http_reply(500);
    {
      // The responder runs with lock_ held, and std::mutex is not recursive, so it must not call
      // script, seen or the other locking methods.
      std::lock_guard guard(lock_);
      if (!replies_.empty()) {
        reply = std::move(replies_.front());
        replies_.pop_front();
      } else if (responder_) {
        reply = responder_(seen);
      }
      // Recorded before the reply is written, so a client that has its answer finds its request in
      // seen().
      seen_.push_back(std::move(seen));
    }
    seen_changed_.notify_all();
    if (reply == kNeverAnswer) {
      char sink[256];
      while (!ec) stream.read_some(asio::buffer(sink), ec);
    } else if (reply != kDropConnection) {
      asio::write(stream, asio::buffer(reply), ec);
      SSL_shutdown(stream.native_handle());  // close_notify, without waiting for the client's
    }
    stream.lowest_layer().close(ec);
  }
}

}  // namespace velmar::test
