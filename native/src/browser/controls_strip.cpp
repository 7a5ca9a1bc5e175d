/*
 * Reveals and conceals the controls strip through one shared flag, and puts the views back after
 * the page leaves full screen. Concealing fades at once and leaves the hiding to a delayed
 * `finish_conceal`, which first checks that nothing has changed since. The delays run as
 * coroutines on the application's runtime and post their view work back through the host.
 */
#include "browser/controls_strip.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "browser/browser_views.hpp"
#include "browser/cut_text.hpp"
#include "browser/on_main.hpp"
#include "browser/shared.hpp"

namespace velmar::browser {

namespace {

using boost::asio::awaitable;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

// Suspends the awaiting coroutine without blocking its thread. The timer lives in this frame, so
// it lasts until the wait ends.
awaitable<void> sleep_for(std::chrono::milliseconds delay) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(delay);
  auto wait = timer.async_wait(boost::asio::use_awaitable);
  co_await std::move(wait);
}

awaitable<Answer> browser_controls_hold(CommandContext&, CommandArgs args) {
  SHARED().controls_held.store(args.boolean("hold"));
  co_return Json();
}

awaitable<Answer> browser_controls_notice(CommandContext& ctx, CommandArgs args) {
  const std::string notice = cut_chars(args.text("message"), kMaxNoticeChars);
  // While the browser is hidden the notice is dropped, yet the command still succeeds.
  if (!SHARED().shown.load()) co_return Json();
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return Json();
  auto reveal = [host]() -> bool {
    // Clearing the flag makes `reveal_controls` go through all its steps; with the flag still set
    // it would return early.
    SHARED().controls_revealed.store(false);
    reveal_controls(*host);
    return true;
  };
  auto revealed = on_main(*host, reveal);
  // Awaited before the emit, so the strip has been asked to show by the time the notice is sent.
  co_await std::move(revealed);
  ctx.emit("browser://notice", Json(notice), catalogue::EventTarget::webview("browser-controls"));
  co_return Json();
}

}  // namespace

void reveal_controls(BrowserHost& host) {
  if (!SHARED().shown.load()) return;
  // `exchange` sets the flag and reads its old value in one step. The flag is set even when there
  // is no controls view to show.
  if (SHARED().controls_revealed.exchange(true)) return;
  if (!host.has_controls()) return;
  host.set_controls_visible(true);
  host.fade_controls(1.0);
}

void conceal_controls(CommandContext& app, BrowserHost& host) {
  if (!SHARED().controls_revealed.exchange(false)) return;
  if (!host.has_controls()) return;
  host.fade_controls(0.0);
  // The delayed end carries the generation it began with. Begun at 4 and finding 5 after 260 ms,
  // it leaves the strip alone.
  const std::uint64_t g = SHARED().generation.load();
  auto later = [&host, g]() -> awaitable<void> {
    auto slept = sleep_for(kControlsHideDelay);
    co_await std::move(slept);
    host.post([&host, g] { finish_conceal(host, g); });
  };
  app.runtime().spawn(later);
}

void finish_conceal(BrowserHost& host, std::uint64_t g) {
  if (SHARED().generation.load() != g || SHARED().controls_revealed.load()) return;
  if (host.has_controls()) host.set_controls_visible(false);
}

void watch_fullscreen(CommandContext& app, BrowserHost& host) {
  if (!host.has_page()) return;
  const bool now = host.page_fullscreen();
  const bool was = SHARED().fullscreen.exchange(now);
  // Only the change from full screen to normal goes on. The flag is already cleared by then, which
  // matters because `place` does nothing while it is set.
  if (now || !was) return;
  auto restore = [&host]() -> awaitable<void> {
    host.post([&host] { restore_after_fullscreen(host); });
    auto settled = sleep_for(kFullscreenSettleDelay);
    co_await std::move(settled);
    host.post([&host] { restore_after_fullscreen(host); });
  };
  app.runtime().spawn(restore);
}

void restore_after_fullscreen(BrowserHost& host) {
  const auto bounds = copy_of(SHARED().bounds);
  if (!bounds) return;
  place(host, *bounds);
  if (host.has_page()) host.redraw_page();
}

// Activity, a hold or loading moves the start to `now`. With a start at 0 ms and nothing since,
// 2499 ms gives false and 2500 ms gives true. It stays true on later calls until something
// restarts the clock.
bool IdleClock::conceal_due(time_point now, bool active, bool held, bool loading) {
  if (active || held || loading) {
    since_ = now;
    return false;
  }
  return now - since_ >= kControlsIdleTime;
}

void register_controls_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::browser_controls_hold, browser_controls_hold);
  table.task(CommandId::browser_controls_notice, browser_controls_notice);
}

}  // namespace velmar::browser
