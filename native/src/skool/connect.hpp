#pragma once
// Connecting a community: the site's sign-in page in a window of its own,
// watched until the site's session cookie appears; the session is then
// checked with the account it belongs to, stored and cached. One attempt
// counts at a time: opening a newer window or switching posting off raises
// the generation, and a watcher whose generation is no longer current
// stores nothing, closes nothing and tells nobody.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalogue/command_context.hpp"
#include "skool/connect_clock.hpp"
#include "skool/login_window.hpp"
#include "skool/session.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::skool {

inline constexpr std::chrono::milliseconds kConnectPoll{750};
inline constexpr std::chrono::seconds kConnectWait{600};
inline constexpr int kCookieFailuresTolerated = 7;
inline constexpr const char* kConnectedEvent = "skool-connected";
inline constexpr const char* kConnectFailedEvent = "skool-connect-failed";
inline constexpr const char* kConnectCancelledEvent = "skool-connect-cancelled";

// The process's connect attempts: the generation, the lock every effect of
// an attempt is taken under, the one login window and the watcher's clock.
class ConnectState {
 public:
  ConnectState(std::shared_ptr<LoginWindow> window, std::string login_url,
               std::shared_ptr<ConnectClock> clock = steady_connect_clock())
      : window_(std::move(window)), login_url_(std::move(login_url)), clock_(std::move(clock)) {}

  LoginWindow& window() const { return *window_; }
  const std::string& login_url() const { return login_url_; }
  ConnectClock& clock() const { return *clock_; }

  std::mutex& lock() { return lock_; }
  // Read without the lock for a watcher's quick check.
  std::uint64_t generation() const { return generation_.load(); }
  // Only under lock(); the new value.
  std::uint64_t raise_generation() { return ++generation_; }

  // Runs `action` under the lock only while `generation` is current;
  // whether it ran.
  bool with_current_connect_generation(std::uint64_t generation, const std::function<void()>& action);

 private:
  std::shared_ptr<LoginWindow> window_;
  std::string login_url_;
  std::shared_ptr<ConnectClock> clock_;
  std::mutex lock_;
  std::atomic<std::uint64_t> generation_{0};
};

// What one look at the cookies found.
struct NothingYet {};
using Captured = std::variant<NothingYet, SkoolSession, std::string>;

// The site's cookies as a session (account fields empty), nothing yet
// while the session cookie is missing or empty, or why they could not be read.
Captured capture_session(const CookieListing& listing);

// The display name of the account reply: first and last name, trimmed.
std::string display_name(const Json& reply);

// Opens the window (or brings it to the front) and starts its watcher.
boost::asio::awaitable<Result<Json, NativeError>> skool_connect_begin(catalogue::CommandContext& ctx);

}  // namespace velmar::skool
