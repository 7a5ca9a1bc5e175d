#pragma once
// Shared pieces of the update tests: real minisign signatures made by the
// minisign program, a loopback HTTPS feed server, hostile and honest
// archives, and a command context with a real task runtime.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <filesystem>
#include <future>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/update/update_state.hpp"
#include "catalogue/command_context.hpp"
#include "support/child_server.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test {

// Runs a program (no shell) and answers its exit status, or -1.
int run_program(const std::vector<std::string>& argv);

std::string read_all(const std::filesystem::path& path);
void write_all(const std::filesystem::path& path, std::string_view bytes);
std::string base64(std::string_view bytes);

// A minisign key pair made by the minisign program.
class Signer {
 public:
  Signer();
  // Base64 of the .pub file, as the compiled settings hold it.
  std::string pubkey_b64() const;
  // The signature file of `bytes` with the given trusted comment.
  std::string sign(std::string_view bytes, const std::string& trusted_comment, bool legacy = false) const;
  std::string sign_b64(std::string_view bytes, const std::string& trusted_comment, bool legacy = false) const {
    return base64(sign(bytes, trusted_comment, legacy));
  }

 private:
  TempDir dir_;
};

// The HTTPS server of feed_server.py, trusted as a test anchor; one for the
// whole test program.
class FeedServer {
 public:
  static FeedServer& instance();
  // A fresh folder served under https://127.0.0.1:PORT/<name>/.
  std::filesystem::path folder(const std::string& name) const;
  std::string url(const std::string& path) const;
  // Paths requested so far that begin with `prefix`.
  std::vector<std::string> requests(const std::string& prefix) const;

 private:
  FeedServer();
  TempDir out_;
  TempDir root_;
  ChildServer server_;
  std::uint16_t port_ = 0;
};

// A gzip tar made by make_archive.py from KIND:NAME[:VALUE] entries.
std::string make_archive(const std::vector<std::string>& entries);

// A command context on a real runtime that records emitted events.
class RecordingContext : public catalogue::CommandContext {
 public:
  RecordingContext() : runtime_(2, 2) {}
  ~RecordingContext() override { runtime_.shutdown(); }
  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return runtime_; }
  void emit(std::string_view event, Json payload, catalogue::EventTarget) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload));
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Starts an awaitable on the task runtime (the optional only makes the
  // result default-constructible for co_spawn).
  template <class T>
  std::future<std::optional<T>> start(boost::asio::awaitable<T> task) {
    auto holder = [t = std::make_shared<boost::asio::awaitable<T>>(std::move(task))]()
        -> boost::asio::awaitable<std::optional<T>> { co_return co_await std::move(*t); };
    return boost::asio::co_spawn(runtime_.tasks(), holder, boost::asio::use_future);
  }
  // Runs it and waits for its result.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return std::move(*start(std::move(task)).get());
  }

 private:
  StateRegistry states_;
  Runtime runtime_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Plugin settings pointing the updater at `endpoint` with `pubkey`.
Json updater_settings(const std::string& endpoint, const std::string& pubkey);

}  // namespace velmar::test
