#pragma once
// A storage stand-in on 127.0.0.1 for streamed uploads: it reads one PUT at
// a time, counting the body's bytes and keeping only its front, can run a step
// of the test's own once a number of bytes has arrived (a cancel, a touch),
// and answers with the status it was given.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cloud/test_pki.hpp"

namespace velmar::test {

// The receive buffer the fake asks the kernel for (which doubles it).
inline constexpr int kReceiveBuffer = 131'072;
// How much of each body the fake keeps to compare.
inline constexpr std::size_t kKeptBody = 65'536;

// What may still arrive after a client stops sending: the largest send
// buffer the kernel gives one side of a TCP connection, the fake's receive
// buffer (doubled by the kernel) and one mebibyte of body in the client.
std::uint64_t in_flight_bound();

struct StoredUpload {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // lower-case names
  std::uint64_t body_bytes = 0;
  std::string body_front;  // the body's first kKeptBody bytes, kept as they came
  bool complete = false;  // the whole declared body arrived
};

class FakeStorage {
 public:
  explicit FakeStorage(const ServerIdentity& identity);
  ~FakeStorage();
  FakeStorage(const FakeStorage&) = delete;
  FakeStorage& operator=(const FakeStorage&) = delete;

  std::uint16_t port() const { return port_; }
  // The next upload runs `step` once `bytes` of its body have arrived.
  void at_bytes(std::uint64_t bytes, std::function<void()> step);
  void answer(unsigned status);
  // The last upload once its connection has ended, or null after `bound`.
  std::optional<StoredUpload> wait_for_upload(std::chrono::milliseconds bound);

 private:
  void serve();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::mutex lock_;
  std::condition_variable ended_;
  std::optional<StoredUpload> last_;
  std::uint64_t step_at_ = 0;
  std::function<void()> step_;
  unsigned status_ = 200;
  std::thread thread_;
};

}  // namespace velmar::test
