/*
 * Routes addresses and documents that reach the app from outside, and finds another application
 * for what it does not show itself. Incoming web addresses are either opened outside or queued in
 * the shared record until the interface takes them; file addresses go to another application. The
 * app's own desktop id is left out of both the browser list and the hand-over, so that nothing
 * comes straight back.
 */
#include "browser/url_opening.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "browser/app_links.hpp"
#include "browser/page_rules.hpp"
#include "browser/shared.hpp"
#include "browser/web_address.hpp"

namespace velmar::browser {

namespace {

// Any https address serves: only its scheme picks the applications.
constexpr const char* kSampleWebAddress = "https://example.com/";

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::vector<DesktopApp> web_handlers(OutsideApps& apps) {
  std::vector<DesktopApp> found;
  for (auto& app : apps.all_for(kSampleWebAddress))
    if (!app.id.empty() && !app.path.empty()) found.push_back(std::move(app));
  return found;
}

std::vector<ExternalBrowser> external_browsers(const std::vector<DesktopApp>& handlers) {
  std::vector<ExternalBrowser> listed;
  for (const auto& h : handlers)
    if (h.id != kOwnDesktopId) listed.push_back({h.id, h.name.empty() ? h.id : h.name});
  // A stable sort keeps the given order for names that differ only in ASCII letter case.
  std::ranges::stable_sort(listed, [](const ExternalBrowser& a, const ExternalBrowser& b) {
    return lower_ascii(a.name) < lower_ascii(b.name);
  });
  std::vector<ExternalBrowser> kept;
  for (auto& b : listed)
    if (kept.empty() || kept.back().id != b.id) kept.push_back(std::move(b));
  return kept;
}

Json external_browsers_json(const std::vector<ExternalBrowser>& browsers) {
  Json out = Json::array();
  for (const auto& b : browsers) out.push_back(Json{{"id", b.id}, {"name", b.name}});
  return out;
}

// A refused id becomes empty, which is how the record says that no browser is chosen.
std::string kept_external_browser(std::string_view id) {
  if (id.size() > kMaxExternalBrowserIdBytes || id.find('\0') != std::string_view::npos) return {};
  return std::string(id);
}

// Tries the chosen browser, then the desktop's default, then another handler for the address. The
// chosen one is looked up among the https handlers even for a file address, and if it is no longer
// listed the search simply goes on.
Result<DesktopApp, std::string> outside_handler(OutsideApps& apps, const std::string& url) {
  const std::string chosen = copy_of(SHARED().external_browser);
  if (!chosen.empty() && chosen != kOwnDesktopId) {
    for (auto& h : web_handlers(apps))
      if (h.id == chosen) return std::move(h);
  }
  // Nothing to hand it to says what the desktop's own opener says.
  auto standard = apps.default_for(url);
  if (!standard) return fail(kNoOutsideHandler);
  if (standard->id != kOwnDesktopId) return std::move(*standard);
  // Handing it to the default would bring it straight back here.
  for (auto& other : apps.all_for(url))
    if (other.id != kOwnDesktopId && !other.id.empty()) return std::move(other);
  return fail(kNoOutsideHandler);
}

Result<Ok, std::string> open_elsewhere(OutsideApps& apps, const std::string& url) {
  VELMAR_TRY(DesktopApp handler, outside_handler(apps, url));
  return apps.launch(handler, url);
}

void receive(catalogue::CommandContext& app, const std::vector<std::string>& urls,
             const std::function<void()>& bring_forward) {
  bool queued = false;
  for (const auto& url : urls) {
    auto approved = approved_browser_url(url);
    if (approved) {
      if (opens_outside(*approved)) {
        open_outside(app, *approved);
        continue;
      }
      (void)SHARED().incoming_urls.with([&](std::deque<std::string>& pending) {
        // When the queue is full, the oldest address makes room for the newest.
        if (pending.size() >= kMaxIncomingUrls) pending.pop_front();
        pending.push_back(*approved);
        return true;
      }, true);
      // Set only for queued addresses, so a batch that was all handed elsewhere neither brings the
      // app forward nor emits.
      queued = true;
    } else if (url_scheme(url) == "file") {
      // The app never opens a document that reaches it as a browser.
      auto apps = app.states().try_get<OutsideApps>();
      // The task copies `url`, because the caller's list may be gone when it runs.
      run_blocking(app, [apps, url] {
        auto opened = apps ? open_elsewhere(*apps, url) : Result<Ok, std::string>(fail(std::string(kNoOutsideApps)));
        if (!opened)
          std::fprintf(stderr, "Velmar: could not hand a document to another browser: %s\n", opened.error().c_str());
      });
    }
  }
  if (!queued) return;
  if (bring_forward) bring_forward();
  // The event carries no address: one emission covers the whole batch, and the addresses are
  // fetched with take_incoming_urls.
  app.emit("browser://incoming-url", nullptr, catalogue::EventTarget::webview("main"));
}

std::vector<std::string> take_incoming_urls() {
  // Copying and clearing under one lock means an address queued meanwhile is neither lost nor
  // returned twice.
  return *SHARED().incoming_urls.with([](std::deque<std::string>& pending) {
    std::vector<std::string> out(pending.begin(), pending.end());
    pending.clear();
    return out;
  }, true);
}

}  // namespace velmar::browser
