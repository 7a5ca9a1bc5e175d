/*
 * Implements the commands that show, hide, place and navigate the browser. Each handler checks its
 * arguments first, then hands a closure to the main thread through on_main and awaits its result,
 * since the host's views may be touched only there. SHARED() carries the state between commands:
 * the last bounds, whether the browser is shown, and a generation number that rises with each
 * completed show and each hide. The handlers capture the host pointer by value, so it stays valid
 * until the closure has run.
 */
#include "browser/browser_commands.hpp"

#include "browser/app_links.hpp"
#include "browser/browser_views.hpp"
#include "browser/on_main.hpp"
#include "browser/outside_commands.hpp"
#include "browser/menu_lists.hpp"
#include "browser/page_commands.hpp"
#include "browser/page_snapshot.hpp"
#include "browser/page_refresh.hpp"
#include "browser/shared.hpp"
#include "browser/site_commands.hpp"
#include "browser/controls_strip.hpp"
#include "browser/web_address.hpp"
#include "browser/website_data.hpp"

namespace velmar::browser {

namespace {

using boost::asio::awaitable;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using catalogue::answer_error_text;

using Done = Result<Ok, std::string>;

// Success is answered with an empty JSON value, failure with the error's text.
Answer answer(const Done& done) { return done ? Answer(Json()) : answer_error_text(done.error()); }

// Joins the two checks so that show and set_bounds refuse the same input: first a malformed
// record, with an error naming the command, then values out of range.
Result<Bounds, std::string> checked_bounds(const CommandArgs& args, std::string_view command) {
  VELMAR_TRY(Bounds b, decode_bounds(args.json("bounds"), command));
  if (!bounds_acceptable(b)) return fail(std::string(kInvalidBounds));
  return b;
}

awaitable<Answer> browser_show(CommandContext& ctx, CommandArgs args) {
  auto bounds = checked_bounds(args, "browser_show");
  if (!bounds) co_return answer_error_text(bounds.error());
  CommandContext* unset = nullptr;
  // Only the first show stores the context; once the pointer is set, the exchange fails and leaves
  // it alone.
  SHARED().app.compare_exchange_strong(unset, &ctx);
  std::optional<std::string> url;
  // The address is approved before anything is handed to the main thread, so a refused one leaves
  // the views as they were.
  if (auto given = args.opt_text("url")) {
    auto approved = approved_browser_url(*given);
    if (!approved) co_return answer_error_text(approved.error());
    url = std::move(*approved);
  }
  const bool focus_field = args.opt_boolean("focusAddress").value_or(false);
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return answer_error_text("The main window is unavailable");
  const Bounds b = *bounds;
  auto show = [&ctx, host, b, url, focus_field]() -> Done {
    // Must be read before ensure_webviews, which may create the page. A new page is given the
    // address at creation, so only one that existed already is navigated below.
    const bool existed = host->has_page();
    VELMAR_TRY_VOID(ensure_webviews(ctx, *host, b, url));
    store(SHARED().bounds, std::optional<Bounds>(b));
    place(*host, b);
    if (url && existed) VELMAR_TRY_VOID(host->navigate_page(*url));
    // fetch_add returns the old value, so adding 1 gives this show's own number, which goes to the
    // poller. As hide raises the counter too, a number from an earlier show no longer matches.
    const std::uint64_t g = SHARED().generation.fetch_add(1) + 1;
    SHARED().shown.store(true);
    if (host->has_page()) host->set_page_visible(true);
    // Cleared first so that reveal_controls starts from the hidden state, whatever an earlier show
    // left behind.
    SHARED().controls_revealed.store(false);
    reveal_controls(*host);
    start_poller(ctx, *host, g);
    refresh_state(ctx, *host);
    if (focus_field) focus_address(ctx, *host);
    return Ok{};
  };
  auto shown = on_main(*host, show);
  const Done done = co_await std::move(shown);
  co_return answer(done);
}

// True when the browser was shown until now.
bool mark_hidden() {
  // Raised even when the browser was not shown, so the number moves on with every hide.
  SHARED().generation.fetch_add(1);
  // The exchange reads and clears the flag in one step, so of two hides in a row only the first
  // gets true.
  if (!SHARED().shown.exchange(false)) return false;
  SHARED().controls_revealed.store(false);
  SHARED().controls_held.store(false);
  return true;
}

awaitable<Answer> browser_hide(CommandContext& ctx, CommandArgs) {
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) {
    mark_hidden();
    co_return Json();
  }
  // On the main thread, behind any show handed over before: a show still
  // queued there would otherwise show the browser after this hide.
  auto hide = [host]() -> Done {
    // A repeated hide stops here and so does not pull the focus back to the main view a second
    // time.
    if (!mark_hidden()) return Ok{};
    if (host->has_controls()) host->set_controls_visible(false);
    if (host->has_page()) host->set_page_visible(false);
    host->focus_main_view();
    return Ok{};
  };
  auto hidden = on_main(*host, hide);
  co_await std::move(hidden);
  co_return Json();
}

awaitable<Answer> browser_set_bounds(CommandContext& ctx, CommandArgs args) {
  auto bounds = checked_bounds(args, "browser_set_bounds");
  if (!bounds) co_return answer_error_text(bounds.error());
  // Stored before the host is looked up, so the bounds are remembered even when there is no window
  // to place anything in.
  store(SHARED().bounds, std::optional<Bounds>(*bounds));
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return Json();
  const Bounds b = *bounds;
  auto move = [host, b]() -> Done {
    place(*host, b);
    return Ok{};
  };
  auto moved = on_main(*host, move);
  co_await std::move(moved);
  co_return Json();
}

awaitable<Answer> browser_navigate(CommandContext& ctx, CommandArgs args) {
  auto approved = approved_browser_url(args.text("url"));
  if (!approved) co_return answer_error_text(approved.error());
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return answer_error_text(std::string(kBrowserNotOpen));
  const std::string url = *approved;
  // Tested before the page is, so an external site opens outside even while the browser has no
  // page.
  if (opens_outside(url)) {
    open_outside(ctx, url);
    co_return Json();
  }
  auto go = [host, url]() -> Done {
    // Asked inside the closure because has_page belongs to the main thread, and the page may have
    // gone since the command arrived.
    if (!host->has_page()) return fail(std::string(kBrowserNotOpen));
    VELMAR_TRY_VOID(host->navigate_page(url));
    host->focus_page();
    return Ok{};
  };
  auto went = on_main(*host, go);
  const Done done = co_await std::move(went);
  co_return answer(done);
}

// The shared body of back, forward and stop, which differ only in the action. Those three are
// plain functions that pass on this coroutine's awaitable.
awaitable<Answer> page_action(CommandContext& ctx, PageAction action) {
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return answer_error_text(std::string(kBrowserNotOpen));
  auto act = [host, action]() -> Done { return run_on_page(*host, action); };
  auto acted = on_main(*host, act);
  const Done done = co_await std::move(acted);
  co_return answer(done);
}

awaitable<Answer> browser_back(CommandContext& ctx, CommandArgs) { return page_action(ctx, PageAction::GoBack); }
awaitable<Answer> browser_forward(CommandContext& ctx, CommandArgs) { return page_action(ctx, PageAction::GoForward); }
awaitable<Answer> browser_stop(CommandContext& ctx, CommandArgs) { return page_action(ctx, PageAction::StopLoading); }

awaitable<Answer> browser_reload(CommandContext& ctx, CommandArgs) {
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return answer_error_text(std::string(kBrowserNotOpen));
  auto reload = [host]() -> Done {
    if (!host->has_page()) return fail(std::string(kBrowserNotOpen));
    return host->reload_page();
  };
  auto reloaded = on_main(*host, reload);
  const Done done = co_await std::move(reloaded);
  co_return answer(done);
}

// The last state sent (a newer one follows as an event), and whether the
// strip is shown over the page, so that a click there reaches it.
awaitable<Answer> browser_state(CommandContext& ctx, CommandArgs) {
  // The refresh is only posted, so the answer below does not wait for it. Without a host the
  // stored state is still returned.
  if (auto host = ctx.states().try_get<BrowserHost>()) post_refresh(ctx, *host);
  Json state = state_json(copy_of(SHARED().state));
  // Both flags are needed, because a strip marked as revealed counts only while the browser itself
  // is shown.
  state["controlsShown"] = SHARED().shown.load() && SHARED().controls_revealed.load();
  co_return state;
}

}  // namespace

// Binds this file's handlers to their command ids, then lets the browser's other command groups
// add theirs to the same table.
void register_browser_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::browser_show, browser_show);
  table.task(CommandId::browser_hide, browser_hide);
  table.task(CommandId::browser_set_bounds, browser_set_bounds);
  table.task(CommandId::browser_navigate, browser_navigate);
  table.task(CommandId::browser_back, browser_back);
  table.task(CommandId::browser_forward, browser_forward);
  table.task(CommandId::browser_stop, browser_stop);
  table.task(CommandId::browser_reload, browser_reload);
  table.task(CommandId::browser_state, browser_state);
  register_page_handlers(table);
  register_outside_handlers(table);
  register_website_data_handlers(table);
  register_site_handlers(table);
  register_controls_handlers(table);
  register_menu_handlers(table);
  register_snapshot_handlers(table);
}

}  // namespace velmar::browser
