/*
 * Accepts TLS connections on a loopback port, one at a time on a thread of its own, and records
 * the single upload each one carries. The test thread sets a step and a status beforehand. The
 * server thread copies both under the lock after reading a request's head, counts the body outside
 * the lock, replies if the body was whole, then publishes the record and wakes the waiter. Both
 * settings must therefore be in place before the client sends its request. Destruction wakes the
 * blocked accept and joins the thread.
 */
#include "socials/fake_storage.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <istream>
#include <vector>

#include "cloud/fake_cloud.hpp"

namespace velmar::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The third number in tcp_wmem is the largest send buffer. With 4,194,304 there, the bound is
// 4,194,304 + 262,144 + 1,048,576 = 5,505,024. If the file cannot be opened the three numbers stay
// 0 and the bound is 1,310,720.
std::uint64_t in_flight_bound() {
  std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
  std::uint64_t least = 0, usual = 0, most = 0;
  in >> least >> usual >> most;
  return most + 2 * static_cast<std::uint64_t>(kReceiveBuffer) + 1'048'576;
}

// The context is declared before the acceptor built on it, so it is also destroyed after it. The
// flag is atomic because the destructor sets it while the server thread reads it.
struct FakeStorage::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::shared_ptr<asio::ssl::context> tls;
  std::atomic<bool> stopping{false};
};

FakeStorage::FakeStorage(const ServerIdentity& identity) : impl_(std::make_unique<Impl>()) {
  impl_->tls = fake_cloud_tls(identity);
  const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(local.protocol());
  // A fixed, small receive buffer (inherited by every accepted socket): what
  // can still be in flight when the client stops is then the client's send
  // buffer and this, not whatever the kernel would have grown it to.
  impl_->acceptor.set_option(asio::socket_base::receive_buffer_size(kReceiveBuffer));
  impl_->acceptor.bind(local);
  impl_->acceptor.listen();
  // Binding to port 0 let the kernel choose a free port, so the real number has to be read back
  // here. The thread starts last because it uses the acceptor and the TLS context at once.
  port_ = impl_->acceptor.local_endpoint().port();
  thread_ = std::thread([this] { serve(); });
}

FakeStorage::~FakeStorage() {
  // The flag must be set before the connection is made: the accept that this connection wakes then
  // sees it and returns. In the other order the thread could go back to waiting and the join would
  // hang.
  impl_->stopping = true;
  boost::system::error_code ec;
  tcp::socket wake(impl_->io);
  wake.connect(impl_->acceptor.local_endpoint(), ec);
  thread_.join();
}

void FakeStorage::at_bytes(std::uint64_t bytes, std::function<void()> step) {
  std::lock_guard hold(lock_);
  step_at_ = bytes;
  step_ = std::move(step);
}

void FakeStorage::answer(unsigned status) {
  std::lock_guard hold(lock_);
  status_ = status;
}

std::optional<StoredUpload> FakeStorage::wait_for_upload(std::chrono::milliseconds bound) {
  std::unique_lock hold(lock_);
  if (!ended_.wait_for(hold, bound, [&] { return last_.has_value(); })) return std::nullopt;
  // Moving from an optional leaves it holding a value, so without the reset the next wait would
  // return at once with an emptied record. An upload that ends before the previous one is
  // collected replaces it.
  auto out = std::move(last_);
  last_.reset();
  return out;
}

void FakeStorage::serve() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket(impl_->io);
    impl_->acceptor.accept(socket, ec);
    if (impl_->stopping) return;
    if (ec) continue;
    // Every read is bounded, so a client that stops can never hang the fake.
    timeval limit{30, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *impl_->tls);
    stream.handshake(asio::ssl::stream_base::server, ec);
    if (ec) continue;

    StoredUpload seen;
    asio::streambuf head;
    // This may read past the blank line, so the start of the body can already be in the buffer.
    // Once the header loop has consumed the head, what remains there is body and is counted first.
    asio::read_until(stream, head, "\r\n\r\n", ec);
    if (ec) continue;
    std::istream lines(&head);
    std::string line;
    std::getline(lines, line);
    if (const auto sp = line.find(' '); sp != std::string::npos) {
      seen.method = line.substr(0, sp);
      // For "PUT /a HTTP/1.1" the spaces are at 3 and 6, so two characters are taken from 4: "/a".
      seen.target = line.substr(sp + 1, line.rfind(' ') - sp - 1);
    }
    while (std::getline(lines, line) && line != "\r") {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      seen.headers[name] = value;
    }
    const std::uint64_t declared = seen.headers.contains("content-length") ? std::stoull(seen.headers["content-length"]) : 0;
    seen.body_bytes = head.size();  // body bytes read along with the head
    const auto keep = [&seen](const char* data, std::size_t size) {
      // The inner minimum keeps the subtraction from wrapping below zero. With 65,000 bytes kept
      // and 1,000 arriving, 536 are appended and later ones are only counted.
      seen.body_front.append(data, std::min(size, kKeptBody - std::min(kKeptBody, seen.body_front.size())));
    };
    {
      const std::string along(asio::buffers_begin(head.data()), asio::buffers_end(head.data()));
      keep(along.data(), along.size());
    }
    std::function<void()> step;
    std::uint64_t step_at = 0;
    unsigned status = 200;
    {
      std::lock_guard hold(lock_);
      // Taking the step out makes it serve one upload, while the status stays for later ones.
      // Working on copies lets the step run without the lock, so it may itself call at_bytes or
      // answer.
      step = std::exchange(step_, nullptr);
      step_at = step_at_;
      status = status_;
    }
    std::vector<char> chunk(65'536);
    while (seen.body_bytes < declared) {
      // The step is cleared before it is called, so it runs once, on this thread, and no body is
      // read until it returns. A threshold of 0 runs it before the first read here.
      if (step && seen.body_bytes >= step_at) std::exchange(step, nullptr)();
      const std::size_t got = stream.read_some(asio::buffer(chunk), ec);
      if (ec) break;
      keep(chunk.data(), got);
      seen.body_bytes += got;
    }
    seen.complete = seen.body_bytes >= declared && !ec;
    if (seen.complete) {
      const std::string reply = "HTTP/1.1 " + std::to_string(status) + " Stored\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      asio::write(stream, asio::buffer(reply), ec);
      stream.shutdown(ec);
    }
    {
      std::lock_guard hold(lock_);
      // A body cut short is published too, with complete left false. A connection that failed in
      // the handshake or the head never gets this far.
      last_ = std::move(seen);
    }
    ended_.notify_all();
  }
}

}  // namespace velmar::test
