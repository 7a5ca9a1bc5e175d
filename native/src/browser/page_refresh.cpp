/*
 * Keeps the stored page state in step with the page view and tells the two webviews when it
 * changes. A coroutine wakes at a fixed tick, hands refreshes to the main thread, samples the
 * window and pointer there, and decides from the samples whether the controls strip is revealed or
 * concealed. It ends by itself when the browser is hidden, the generation moves on or the main
 * window is gone.
 */
#include "browser/page_refresh.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <cmath>

#include "browser/on_main.hpp"
#include "browser/controls_strip.hpp"
#include "browser/shared.hpp"
#include "browser/site_commands.hpp"
#include "browser/cut_text.hpp"

namespace velmar::browser {

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);
// 5 ticks of 100 ms make one refresh every 500 ms, while the pointer is sampled at every tick.
constexpr unsigned kTicksPerRefresh = 5;

}  // namespace

// `muted` is not filled in here; `refresh_state` adds it from the shared state.
BrowserState read_state(const BrowserHost* page, const std::string& url) {
  BrowserState s;
  s.url = url;
  if (!page) return s;
  PageReading r = page->read_page();
  s.title = cut_chars(r.title, kMaxTitleChars);
  s.can_go_back = r.can_go_back;
  s.can_go_forward = r.can_go_forward;
  s.loading = r.loading;
  return s;
}

void refresh_state(catalogue::CommandContext& app, BrowserHost& host) {
  if (!host.has_page()) return;
  const std::string url = host.page_url().value_or(std::string());
  apply_sound_state(host, url);
  BrowserState s = read_state(&host, url);
  // Must be set before the comparison below, which would otherwise always see the default value
  // and miss a change of sound.
  s.muted = SHARED().page_muted.load();
  // An unchanged state ends here, so the regular refreshes of a quiet page send no events.
  if (!replace_if_changed(SHARED().state, s)) return;
  const Json payload = state_json(s);
  app.emit("browser://state", payload, catalogue::EventTarget::webview("main"));
  app.emit("browser://state", payload, catalogue::EventTarget::webview("browser-controls"));
}

void post_refresh(catalogue::CommandContext& app, BrowserHost& host) {
  // The task holds references, so `app` and `host` must still exist when the main thread runs it.
  host.post([&app, &host] { refresh_state(app, host); });
}

// A move of exactly 0.5 does not count. The page's right and bottom edges are outside: with x 100
// and width 300, positions from 100 up to just below 400 are over it.
bool pointer_activity(const std::optional<Point>& previous, const Point& now, const Bounds& page, bool focused) {
  if (!previous) return false;
  const bool moved = std::abs(now.x - previous->x) > 0.5 || std::abs(now.y - previous->y) > 0.5;
  const bool over = page.x <= now.x && now.x < page.x + page.width && page.y <= now.y && now.y < page.y + page.height;
  return moved && over && focused;
}

void start_poller(catalogue::CommandContext& app, BrowserHost& host, std::uint64_t g) {
  auto body = [&app, &host, g]() -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    std::optional<Point> previous;
    IdleClock idle(std::chrono::steady_clock::now());
    for (unsigned ticks = 1;; ++ticks) {
      timer.expires_after(kTick);
      auto wait = timer.async_wait(boost::asio::use_awaitable);
      co_await std::move(wait);
      // Tested after every wait, so a poller from an earlier show stops at its next tick instead
      // of running beside the new one.
      if (SHARED().generation.load() != g || !SHARED().shown.load()) co_return;
      if (ticks % kTicksPerRefresh == 0) post_refresh(app, host);
      // The window and the pointer are read on the main thread.
      struct Sample {
        bool window = false;
        std::optional<Point> pointer;
        bool focused = false;
      };
      // All three readings are taken in one trip to the main thread, so they describe the same
      // moment.
      auto sample = [&host] { return Sample{host.has_main_window(), host.pointer_position(), host.main_window_focused()}; };
      auto sampled = on_main(host, sample);
      const Sample seen = co_await std::move(sampled);
      if (!seen.window) co_return;
      const auto bounds = copy_of(SHARED().bounds);
      // Without stored bounds or a pointer position the tick counts as inactive.
      const bool active = bounds && seen.pointer && pointer_activity(previous, *seen.pointer, *bounds, seen.focused);
      // Updated only after the comparison, and kept when no position was read, so the next sample
      // is measured from the last known one.
      if (seen.pointer) previous = seen.pointer;
      // The idle clock is asked at every tick, active or not, and is also given whether the strip
      // is held and whether the page is loading.
      const bool conceal = idle.conceal_due(std::chrono::steady_clock::now(), active, SHARED().controls_held.load(),
                                            copy_of(SHARED().state).loading);
      // The two flags are copied into the task because the loop goes on without waiting for it.
      host.post([&app, &host, active, conceal] {
        if (active) reveal_controls(host);
        if (conceal) conceal_controls(app, host);
        watch_fullscreen(app, host);
      });
      if (active) app.emit("browser://activity", nullptr, catalogue::EventTarget::webview("browser-controls"));
    }
  };
  app.runtime().spawn(body);
}

}  // namespace velmar::browser
