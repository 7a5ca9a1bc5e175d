#pragma once
// The desktop's applications as the browser asks them about addresses it
// does not show itself. Every call but `ask` blocks and runs off the main
// thread; the platform bounds each with a deadline.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace velmar::browser {

// This application's desktop entry: it is never offered an app link and
// never handed an address that leaves the app.
inline constexpr std::string_view kOwnDesktopId = "com.velmar.app.desktop";

struct DesktopApp {
  std::string id;    // desktop entry id, "name.desktop"
  std::string path;  // the entry's file
  std::string name;  // what the user sees
  bool operator==(const DesktopApp&) const = default;
};

enum class AppLinkAnswer { Open, AlwaysOpen, Cancel };

class OutsideApps {
 public:
  virtual ~OutsideApps() = default;
  // The application the desktop opens this address with; none when none.
  virtual std::optional<DesktopApp> default_for(const std::string& url) = 0;
  // Every application that can open this address, in the desktop's order.
  virtual std::vector<DesktopApp> all_for(const std::string& url) = 0;
  // Hands the address to that application; the error is the user's text.
  virtual Result<Ok, std::string> launch(const DesktopApp& app, const std::string& url) = 0;
  // Asks whether to open the app link; main thread only. `answered` runs
  // once, on the main thread.
  virtual void ask(const DesktopApp& app, std::function<void(AppLinkAnswer)> answered) = 0;
};

}  // namespace velmar::browser
