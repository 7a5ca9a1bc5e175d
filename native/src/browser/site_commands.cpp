/*
 * Keeps the user's muted sites and chosen appearance in the shared record and applies them to the
 * page view. Commands change the record first and then touch the view through the main thread.
 * When a view is made anew, its appearance comes from the record and the last applied sound state
 * is reset.
 */
#include "browser/site_commands.hpp"

#include "browser/browser_views.hpp"
#include "browser/on_main.hpp"
#include "browser/page_refresh.hpp"
#include "browser/shared.hpp"
#include "browser/site_keys.hpp"

namespace velmar::browser {

namespace {

using boost::asio::awaitable;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using catalogue::answer_error_text;

using Done = Result<Ok, std::string>;

// Needs an open page, because the site is taken from the page's current address and not from the
// arguments.
awaitable<Answer> browser_set_muted(CommandContext& ctx, CommandArgs args) {
  const bool muted = args.boolean("muted");
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return answer_error_text(std::string(kBrowserNotOpen));
  auto read_url = [host]() -> Result<std::optional<std::string>, std::string> {
    if (!host->has_page()) return fail(std::string(kBrowserNotOpen));
    return host->page_url();
  };
  auto read = on_main(*host, read_url);
  const auto url = co_await std::move(read);
  if (!url) co_return answer_error_text(url.error());
  // A page view with no address yet has no site either.
  const auto key = *url ? site_key(**url) : std::nullopt;
  if (!key) co_return answer_error_text(std::string(kCannotMute));
  (void)SHARED().muted_sites.with([&](std::set<std::string>& sites) {
    // Muting a site twice, or unmuting one that is not listed, changes nothing.
    if (muted)
      sites.insert(*key);
    else
      sites.erase(*key);
    return true;
  }, true);
  // Asked for after the set has changed, so that the refresh works from the new entry.
  auto refresh = [&ctx, host]() -> Done {
    refresh_state(ctx, *host);
    return Ok{};
  };
  auto refreshed = on_main(*host, refresh);
  co_await std::move(refreshed);
  co_return Json();
}

awaitable<Answer> browser_set_appearance(CommandContext& ctx, CommandArgs args) {
  const auto mode = appearance_mode(args.text("mode"));
  if (!mode) co_return answer_error_text(std::string(kUnknownColorMode));
  // Stored before the host is looked up, so a choice made with no browser open is applied once a
  // page view is made.
  SHARED().appearance.store(static_cast<std::uint8_t>(*mode));
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return Json();
  const Appearance chosen = *mode;
  auto set = [host, chosen]() -> Done {
    if (host->has_page()) host->set_page_appearance(chosen);
    return Ok{};
  };
  auto applied = on_main(*host, set);
  co_await std::move(applied);
  co_return Json();
}

}  // namespace

bool site_muted(std::string_view url) {
  const auto key = site_key(url);
  if (!key) return false;
  return *SHARED().muted_sites.with([&](std::set<std::string>& sites) { return sites.contains(*key); }, true);
}

std::optional<Appearance> appearance_mode(std::string_view mode) {
  if (mode == "system") return Appearance::System;
  if (mode == "dark") return Appearance::Dark;
  if (mode == "light") return Appearance::Light;
  return std::nullopt;
}

void apply_sound_state(BrowserHost& host, const std::string& url) {
  const bool muted = site_muted(url);
  // Without a page `page_muted` keeps its value, so the difference is still found on a later call.
  if (SHARED().page_muted.load() == muted || !host.has_page()) return;
  host.set_page_muted(muted);
  SHARED().page_muted.store(muted);
}

void on_page_view_made(BrowserHost& host) {
  // A leftover true would make apply_sound_state see no change on a muted site and leave the new
  // view audible.
  SHARED().page_muted.store(false);
  if (host.has_page()) host.set_page_appearance(static_cast<Appearance>(SHARED().appearance.load()));
}

void register_site_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::browser_set_muted, browser_set_muted);
  table.task(CommandId::browser_set_appearance, browser_set_appearance);
}

}  // namespace velmar::browser
