#pragma once
// The one sign-in window of the community site, as the connect flow sees
// it. The desktop side shows the site with nothing of the app's inside it
// (no bridge, no permissions, its own persistent website data) and hands
// every request to the main thread without waiting for it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace velmar::skool {

inline constexpr const char* kLoginWindowLabel = "skool-login";
inline constexpr const char* kLoginWindowTitle = "Connect Skool";
inline constexpr int kLoginWindowWidth = 980;
inline constexpr int kLoginWindowHeight = 820;

struct SiteCookie {
  std::optional<std::string> domain;
  std::string name;
  std::string value;
};

// The cookies in the order the window's website data listed them, or the
// desktop's own text for why they could not be listed.
using CookieListing = Result<std::vector<SiteCookie>, std::string>;

class LoginWindow {
 public:
  virtual ~LoginWindow() = default;
  // Whether the window is open (asked for and not yet gone); any thread.
  virtual bool exists() const = 0;
  // Asks for the window on `url` (an https address already checked); the
  // error is the desktop's text when it refuses. Any thread.
  virtual Result<Ok, std::string> open(const std::string& url) = 0;
  // Brings the open window to the front; any thread, does not wait.
  virtual void focus() = 0;
  // Asks the window to close; any thread, does not wait.
  virtual void close() = 0;
  // Lists the cookies of the window's website data; `done` is called once,
  // on the main thread. Any thread.
  virtual void list_cookies(std::function<void(CookieListing)> done) = 0;
};

}  // namespace velmar::skool
