#pragma once
// A small cloud API stand-in on 127.0.0.1 (Beast over asio::ssl on a thread
// of its own). Each connection reads one request, records it, and writes the
// next scripted reply byte for byte, so a reply can lie about its length.
// It resumes TLS sessions and tickets that its TLS context issued.
#include <cstdint>
#include <deque>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/test_pki.hpp"

namespace boost::asio::ssl {
class context;
}

namespace velmar::test {

struct SeenRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  bool resumed = false;  // the connection resumed an earlier TLS session
};

enum class FakeTlsVersion { tls12, tls13 };

// A server context presenting `identity`, speaking at most `highest`. Fakes
// given the same context accept each other's sessions.
std::shared_ptr<boost::asio::ssl::context> fake_cloud_tls(const ServerIdentity& identity,
                                                          FakeTlsVersion highest = FakeTlsVersion::tls13);

// A whole HTTP/1.1 reply with an honest Content-Length (unless `headers`
// brings its own) and Connection: close.
std::string http_reply(unsigned status, const std::vector<std::pair<std::string, std::string>>& headers = {},
                       const std::string& body = "");
// Closes the connection once the request is read, answering nothing.
inline const std::string kDropConnection = "<drop>";
// Reads on without answering until the client gives up.
inline const std::string kNeverAnswer = "<hang>";

class FakeCloud {
 public:
  explicit FakeCloud(const ServerIdentity& identity);
  explicit FakeCloud(std::shared_ptr<boost::asio::ssl::context> tls);
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;
  // The replies of the next connections, in order; past them each gets
  // the responder's reply, or 500 without one.
  void script(std::vector<std::string> replies);
  // Answers every request past the script by what it asks (a service with
  // state of its own); called on the server's thread, one at a time.
  using Responder = std::function<std::string(const SeenRequest&)>;
  void answer_with(Responder responder);
  std::vector<SeenRequest> seen() const;
  // The TLS context of the next connections (a certificate, version or
  // session store of another kind).
  void present(std::shared_ptr<boost::asio::ssl::context> tls);
  // Whether `count` requests in all have been read within `bound`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds bound) const;

 private:
  struct Impl;
  void serve();

  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  mutable std::mutex lock_;
  mutable std::condition_variable seen_changed_;
  std::deque<std::string> replies_;
  Responder responder_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

}  // namespace velmar::test
