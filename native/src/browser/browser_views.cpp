/*
 * Binds a new page view's hooks to the application, makes and places the page and controls views,
 * and carries out loads and actions on the page. `ensure_webviews` passes the result of
 * `page_hooks` to the host when it creates the page, so later navigation, load, download and menu
 * events arrive through those callbacks. Hooks that need an answer return it directly, while load
 * and title changes are posted through the host and handled afterwards. The hooks keep references
 * to the application and the host, so both must outlive the page view and the work posted from it.
 */
#include "browser/browser_views.hpp"

#include "browser/app_links.hpp"
#include "browser/downloads.hpp"
#include "browser/page_commands.hpp"
#include "browser/page_refresh.hpp"
#include "browser/page_windows.hpp"
#include "browser/shared.hpp"
#include "browser/site_commands.hpp"
#include "browser/web_address.hpp"

namespace velmar::browser {

namespace {
// The navigation rule gets its two address tests as functions, so it decides without calling the
// app link or web address code by name.
const PageRuleSeams kSeams{[](std::string_view url) { return is_app_link(url); },
                           [](std::string_view url) { return opens_outside(url); }};
}  // namespace

PageHooks page_hooks(catalogue::CommandContext& app, BrowserHost& host) {
  PageHooks hooks;
  hooks.navigation = [&app](const NavigationRequest& request) {
    // The escape scheme carries nothing: the page's scripts report through
    // their own world.
    const NavigationDecision decision = page_navigation_rule(request, kSeams);
    // Offering the link does not let the navigation through: only `Allow` returns true below, so
    // the page stays where it is.
    if (decision == NavigationDecision::OfferAppLink) offer_app_link(app, request.url);
    return decision == NavigationDecision::Allow;
  };
  hooks.new_window = [&app, &host](const NewWindowRequest& request) {
    switch (new_window_rule(request)) {
      case NewWindowDecision::LoadInPage:
        load_in_page(app, host, request.url);
        return false;
      // The engine makes the window; `window_opened` says what it becomes.
      case NewWindowDecision::Popup:
      case NewWindowDecision::CaptureWindow:
        return true;
      case NewWindowDecision::Refuse:
        return false;
    }
    // Reached only by a value outside the enumerators, which is refused like `Refuse`.
    return false;
  };
  hooks.window_opened = [&app, &host](const NewWindowRequest& request) { return window_opened(app, host, request); };
  hooks.load_changed = [&app, &host](PageLoad load, const std::string& url) {
    // `load` and `url` are copied because the posted work can run after the hook's arguments are
    // gone.
    host.post([&app, &host, load, url] {
      // An address meant for outside can still begin to load here. The load is stopped before the
      // address is handed over, and the early return keeps the strip from being revealed for a
      // page that will not show.
      if (load == PageLoad::Started && opens_outside(url)) {
        (void)run_on_page(host, PageAction::StopLoading);
        open_outside(app, url);
        refresh_state(app, host);
        return;
      }
      if (load == PageLoad::Started) reveal_controls(host);
      // A new document starts with the keymap of the view's making.
      if (load == PageLoad::Finished) push_page_keymap(host);
      refresh_state(app, host);
    });
  };
  hooks.title_changed = [&app, &host] { host.post([&app, &host] { refresh_state(app, host); }); };
  hooks.page_message = [&app](const std::string& message) { on_page_message(app, message); };
  hooks.download_requested = [&app, &host](DownloadRequest request, DownloadDecision decide) {
    request_download(app, host, std::move(request), std::move(decide));
  };
  hooks.download_finished = [&app, &host](bool success, std::optional<std::filesystem::path> final_path) {
    download_finished(app, host, success, final_path);
  };
  // The engine needs the menu as this hook's return value, so it is built on the spot and not
  // posted.
  hooks.context_menu = [&host](const MenuContext& context) { return page_menu_for(host, context); };
  hooks.menu_chosen = [&host](int tag, bool was_on) { choose_page_menu_item(host, tag, was_on); };
  return hooks;
}

Result<Ok, std::string> ensure_webviews(catalogue::CommandContext& app, BrowserHost& host, const Bounds& b,
                                        const std::optional<std::string>& url) {
  if (host.has_page() && host.has_controls()) return Ok{};
  if (!host.has_main_window()) return fail(std::string("The main window is unavailable"));
  // Each view is checked by itself. If the page is made but the controls fail, the page stays, and
  // the next call makes only the controls.
  if (!host.has_page()) {
    const std::string start = url ? *url : std::string(kDefaultHomePage);
    auto made = host.create_page(page_rect(b), start, page_hooks(app, host));
    if (!made) return fail("Could not open the browser: " + made.error());
    on_page_view_made(host);
  }
  if (!host.has_controls()) {
    auto made = host.create_controls(pill_rect(b));
    if (!made) return fail("Could not open the browser controls: " + made.error());
    // A new strip counts as revealed. Were the flag left false, the first `conceal_controls` would
    // take the strip for hidden and return early.
    SHARED().controls_revealed.store(true);
  }
  return Ok{};
}

void place(BrowserHost& host, const Bounds& b) {
  if (SHARED().fullscreen.load()) return;
  if (host.has_page()) host.place_page(page_rect(b));
  if (host.has_controls()) host.place_controls(pill_rect(b));
}

void load_in_page(catalogue::CommandContext& app, BrowserHost& host, const std::string& url) {
  // Unwrapped first, so that the test below judges the address the redirect leads to and not the
  // redirect itself.
  const std::string target = unwrap_google_redirect(url);
  if (opens_outside(target)) {
    open_outside(app, target);
    return;
  }
  // Deferred: the callers run inside a hook of the page view.
  host.post([&host, target] {
    // Checked when the posted work runs, since the page view may have gone in the meantime.
    if (host.has_page()) (void)host.navigate_page(target);
  });
}

Result<Ok, std::string> run_on_page(BrowserHost& host, PageAction action) {
  if (!host.has_page()) return fail(std::string(kBrowserNotOpen));
  host.run_page_action(action);
  return Ok{};
}

}  // namespace velmar::browser
