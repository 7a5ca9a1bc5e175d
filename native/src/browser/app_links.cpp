/*
 * Decides which addresses leave the page view and carries them to other applications. An app link
 * passes from offer_app_link on the main thread to the blocking pool, where its handler is looked
 * up, and then either opens at once or returns to the main thread for the prompt, whose answer
 * ends in answer_app_link. The shared flag app_link_prompt_open is held for that whole path, so
 * each way out has to clear it. External sites take the shorter path through open_outside.
 */
#include "browser/app_links.hpp"

#include <array>
#include <cstdio>
#include <set>

#include "browser/browser_host.hpp"
#include "browser/page_rules.hpp"
#include "browser/shared.hpp"
#include "browser/url_opening.hpp"
#include "browser/web_address.hpp"
#include "support/runtime.hpp"
#include "support/white_space.hpp"

namespace velmar::browser {

namespace {

using catalogue::EventTarget;

constexpr std::array<std::string_view, 8> kOwnSchemes{"http", "https", "about",      "blob",
                                                      "data", "file",  "javascript", "velmar-escape"};
constexpr std::size_t kMaxTrustedApps = 200;
constexpr std::size_t kMaxExternalSites = 500;
constexpr std::size_t kMaxEntryBytes = 255;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// May be null when no OutsideApps state is registered, so callers test it before use.
std::shared_ptr<OutsideApps> outside_apps(catalogue::CommandContext& app) {
  return app.states().try_get<OutsideApps>();
}

void open_app_link(OutsideApps& apps, const DesktopApp& handler, const std::string& url) {
  auto opened = apps.launch(handler, url);
  if (!opened) std::fprintf(stderr, "Browser: opening an app link failed: %s\n", opened.error().c_str());
}

bool trusted(const std::string& id) {
  return *SHARED().trusted_apps.with([&](std::set<std::string>& ids) { return ids.contains(id); }, true);
}

}  // namespace

bool is_app_link(std::string_view url) {
  const std::string scheme = url_scheme(url);
  if (scheme.empty()) return true;
  for (auto own : kOwnSchemes)
    if (scheme == own) return false;
  return true;
}

bool opens_outside(std::string_view url) {
  auto address = parse_web_address(url);
  if (!address || address->host.empty()) return false;
  std::string host = lower_ascii(address->host);
  if (host.starts_with("www.")) host.erase(0, 4);
  return *SHARED().external_sites.with([&](std::vector<std::string>& sites) {
    // The character before the matched ending must be a dot. For the site "example.com",
    // "shop.example.com" matches, but "notexample.com" does not, since a "t" stands there.
    for (const auto& site : sites)
      if (host == site || (host.size() > site.size() && host.ends_with(site) && host[host.size() - site.size() - 1] == '.'))
        return true;
    return false;
  }, true);
}

std::vector<std::string> kept_trusted_apps(const std::vector<std::string>& ids) {
  std::vector<std::string> kept;
  // The limit counts entries looked at, not entries kept, so an empty or overlong one still uses
  // up one of the 200 places.
  for (std::size_t i = 0; i < ids.size() && i < kMaxTrustedApps; ++i)
    if (!ids[i].empty() && ids[i].size() <= kMaxEntryBytes) kept.push_back(ids[i]);
  return kept;
}

std::vector<std::string> kept_external_sites(const std::vector<std::string>& sites) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < sites.size() && i < kMaxExternalSites; ++i) {
    // Lower case is needed here because opens_outside compares entries byte for byte with a
    // lower-cased host. The length is measured after trimming.
    std::string site = lower_ascii(trim_white_space(sites[i]));
    if (!site.empty() && site.size() <= kMaxEntryBytes) kept.push_back(std::move(site));
  }
  return kept;
}

AppLinkPromptTexts app_link_prompt_texts(std::string_view name) {
  const std::string n(name);
  return {"Open \u201c" + n + "\u201d?", "This page wants to open " + n + ".", "Open " + n, "Always Open", "Cancel"};
}

// The task keeps only a reference to app, so the context must outlive it. The work itself runs on
// the pool, which leaves the calling thread free.
void run_blocking(catalogue::CommandContext& app, std::function<void()> fn) {
  auto body = [&app, fn = std::move(fn)]() -> boost::asio::awaitable<void> {
    auto job = [fn] {
      fn();
      return true;
    };
    auto ran = Runtime::on_blocking_pool(app.runtime().blocking_pool(), std::move(job));
    co_await std::move(ran);
  };
  app.runtime().spawn(body);
}

void offer_app_link(catalogue::CommandContext& app, const std::string& url) {
  if (url.size() > kMaxWebAddressBytes) return;
  // Tests and claims the offer in one atomic step; if another holds it, this link is dropped, not
  // queued.
  if (SHARED().app_link_prompt_open.exchange(true)) return;
  auto apps = outside_apps(app);
  auto host = app.states().try_get<BrowserHost>();
  if (!apps || !host) {
    SHARED().app_link_prompt_open.store(false);
    return;
  }
  run_blocking(app, [&app, apps, host, url] {
    std::optional<DesktopApp> handler;
    // An exception from the lookup counts as no handler. Escaping from here, it would skip the
    // store below and leave the flag set, blocking later offers.
    try {
      handler = apps->default_for(url);
    } catch (...) {
      handler.reset();
    }
    // This application is never offered its own links.
    if (!handler || handler->id == kOwnDesktopId) {
      SHARED().app_link_prompt_open.store(false);
      return;
    }
    // The flag is cleared before launching, so a slow start of the application does not hold up
    // the next offer.
    if (trusted(handler->id)) {
      SHARED().app_link_prompt_open.store(false);
      open_app_link(*apps, *handler, url);
      return;
    }
    const DesktopApp found = *handler;
    // This runs on the blocking pool, so the prompt is posted to the main thread. The flag stays
    // set meanwhile; answer_app_link clears it.
    host->post([&app, apps, found, url] {
      apps->ask(found, [&app, found, url](AppLinkAnswer answer) { answer_app_link(app, found, url, answer); });
    });
  });
}

void answer_app_link(catalogue::CommandContext& app, const DesktopApp& handler, const std::string& url,
                     AppLinkAnswer answer) {
  SHARED().app_link_prompt_open.store(false);
  if (answer == AppLinkAnswer::Cancel) return;
  // The id goes into the shared set first, so later links to this application skip the prompt even
  // if the launch below fails.
  if (answer == AppLinkAnswer::AlwaysOpen) {
    (void)SHARED().trusted_apps.with([&](std::set<std::string>& ids) { return ids.insert(handler.id).second; }, true);
    app.emit("browser://trust-app", Json{{"bundleId", handler.id}, {"name", handler.name}}, EventTarget::webview("main"));
  }
  auto apps = outside_apps(app);
  if (!apps) return;
  run_blocking(app, [apps, handler, url] { open_app_link(*apps, handler, url); });
}

void open_outside(catalogue::CommandContext& app, const std::string& url) {
  auto apps = outside_apps(app);
  run_blocking(app, [apps, url] {
    // Without an OutsideApps state the missing-apps text becomes an ordinary error, so both
    // failures are logged in the same way.
    auto opened = apps ? open_elsewhere(*apps, url) : Result<Ok, std::string>(fail(std::string(kNoOutsideApps)));
    if (!opened) std::fprintf(stderr, "Browser: opening outside Velmar failed: %s\n", opened.error().c_str());
  });
  app.emit("browser://notice", Json(std::string(kOpenedOutsideNotice)), EventTarget::webview("browser-controls"));
}

}  // namespace velmar::browser
