#include "browser/browser_views.hpp"

#include "browser/page_commands.hpp"
#include "browser/page_refresh.hpp"
#include "browser/shared.hpp"
#include "browser/site_commands.hpp"
#include "browser/web_address.hpp"

namespace velmar::browser {

namespace {
// Which seams of later rules are filled in this build: none yet, so no
// address is an app link and none opens outside.
const PageRuleSeams kSeams{};
}  // namespace

PageHooks page_hooks(catalogue::CommandContext& app, BrowserHost& host) {
  PageHooks hooks;
  hooks.navigation = [](const NavigationRequest& request) {
    // The escape scheme carries nothing (the page's scripts report through
    // their own world) and app links are refused here like any other
    // address the page may not show; their handlers plug in beside the rule.
    return page_navigation_rule(request, kSeams) == NavigationDecision::Allow;
  };
  hooks.new_window = [&host](const NewWindowRequest& request) {
    switch (new_window_rule(request)) {
      case NewWindowDecision::LoadInPage:
        load_in_page(host, request.url);
        return false;
      // Popup and capture windows are not made by this build: refused.
      case NewWindowDecision::Popup:
      case NewWindowDecision::CaptureWindow:
      case NewWindowDecision::Refuse:
        return false;
    }
    return false;
  };
  hooks.load_changed = [&app, &host](PageLoad load, const std::string&) {
    host.post([&app, &host, load] {
      if (load == PageLoad::Started) reveal_controls(host);
      // A new document starts with the keymap of the view's making.
      if (load == PageLoad::Finished) push_page_keymap(host);
      refresh_state(app, host);
    });
  };
  hooks.title_changed = [&app, &host] { host.post([&app, &host] { refresh_state(app, host); }); };
  hooks.page_message = [&app](const std::string& message) { on_page_message(app, message); };
  return hooks;
}

Result<Ok, std::string> ensure_webviews(catalogue::CommandContext& app, BrowserHost& host, const Bounds& b,
                                        const std::optional<std::string>& url) {
  if (host.has_page() && host.has_controls()) return Ok{};
  if (!host.has_main_window()) return fail(std::string("The main window is unavailable"));
  if (!host.has_page()) {
    const std::string start = url ? *url : std::string(kDefaultHomePage);
    auto made = host.create_page(page_rect(b), start, page_hooks(app, host));
    if (!made) return fail("Could not open the browser: " + made.error());
    on_page_view_made(host);
  }
  if (!host.has_controls()) {
    auto made = host.create_controls(pill_rect(b));
    if (!made) return fail("Could not open the browser controls: " + made.error());
    SHARED().controls_revealed.store(true);
  }
  return Ok{};
}

void place(BrowserHost& host, const Bounds& b) {
  if (SHARED().fullscreen.load()) return;
  if (host.has_page()) host.place_page(page_rect(b));
  if (host.has_controls()) host.place_controls(pill_rect(b));
}

void load_in_page(BrowserHost& host, const std::string& url) {
  const std::string target = unwrap_google_redirect(url);
  // Deferred: the callers run inside a hook of the page view.
  host.post([&host, target] {
    if (host.has_page()) (void)host.navigate_page(target);
  });
}

Result<Ok, std::string> run_on_page(BrowserHost& host, PageAction action) {
  if (!host.has_page()) return fail(std::string(kBrowserNotOpen));
  host.run_page_action(action);
  return Ok{};
}

}  // namespace velmar::browser
