#pragma once
// The app as the desktop's web browser and the way out of it: addresses the
// desktop hands over wait for the interface; addresses leaving the app go to
// the chosen outside browser or the desktop's default, and never back here
// when this app is the default.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/outside_apps.hpp"
#include "catalogue/command_context.hpp"
#include "support/json.hpp"
#include "support/platform_words.hpp"
#include "support/result.hpp"

namespace velmar::browser {

inline const std::string kNoOutsideApps = platform_words::kTheDesktopAtStart + "'s applications are unavailable";
inline const std::string kNoOutsideHandler = platform_words::kTheSystemAtStart + " could not open the target";
inline constexpr std::size_t kMaxIncomingUrls = 16;
inline constexpr std::size_t kMaxExternalBrowserIdBytes = 256;

// The installed web browsers: every application that opens https addresses.
std::vector<DesktopApp> web_handlers(OutsideApps& apps);

struct ExternalBrowser {
  std::string id, name;
  bool operator==(const ExternalBrowser&) const = default;
};
// The browsers a user may choose: this app left out, sorted by lower-cased
// name, a repeated id next to itself listed once.
std::vector<ExternalBrowser> external_browsers(const std::vector<DesktopApp>& handlers);
Json external_browsers_json(const std::vector<ExternalBrowser>& browsers);

// The stored choice: empty for an id too long or holding a NUL.
std::string kept_external_browser(std::string_view id);

// Which application gets an address leaving the app: the chosen browser
// while it is installed, else the desktop's default, else (when that is
// this app) the first other application for the address. Blocking.
Result<DesktopApp, std::string> outside_handler(OutsideApps& apps, const std::string& url);
// outside_handler, then the launch. Blocking.
Result<Ok, std::string> open_elsewhere(OutsideApps& apps, const std::string& url);

// Addresses the desktop asks the app to open, in order: web addresses are
// queued for the interface (those of external sites go outside), local
// documents go to another application, the rest is ignored. When something
// was queued `bring_forward` runs and "browser://incoming-url" goes to
// `main`. Main thread.
void receive(catalogue::CommandContext& app, const std::vector<std::string>& urls,
             const std::function<void()>& bring_forward);
// Drains the queue, oldest first.
std::vector<std::string> take_incoming_urls();

}  // namespace velmar::browser
