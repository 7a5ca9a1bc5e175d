/*
 * Carries the keymap and find requests to the page, and find and address requests to the controls
 * strip. Find builds a script, awaits its answer against a time limit and turns each outcome into
 * counts or an error text. Commands for the strip act only while the browser is shown: they reveal
 * it, move the focus where needed and then emit an event to it. In the other direction, messages
 * from the page's scripts become events for the `main` webview.
 */
#include "browser/page_commands.hpp"

#include "browser/on_main.hpp"
#include "browser/page_answer.hpp"
#include "browser/page_keymap.hpp"
#include "browser/page_messages.hpp"
#include "browser/page_scripts.hpp"
#include "browser/shared.hpp"

namespace velmar::browser {

namespace {

using boost::asio::awaitable;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using catalogue::EventTarget;
using catalogue::answer_error_text;

const EventTarget kControls = EventTarget::webview("browser-controls");

bool pill_top() {
  // False as long as no bounds are stored.
  const auto b = copy_of(SHARED().bounds);
  return b && b->pill_top;
}

// Shown anew even when it counted as revealed.
void reveal_afresh(BrowserHost& host) {
  SHARED().controls_revealed.store(false);
  reveal_controls(host);
}

Answer browser_set_keymap(CommandContext& ctx, const CommandArgs& args) {
  auto keys = decode_keymap(args.json("keymap"));
  // A keymap that doesn't decode returns here, leaving the stored one and the page untouched.
  if (!keys) return answer_error_text(keys.error());
  // Stored before the push, which sends the stored keymap. With no browser host it simply stays
  // stored.
  store_keymap_text(keymap_text(kept_keys(*keys)));
  if (auto host = ctx.states().try_get<BrowserHost>()) push_page_keymap(*host);
  return Json();
}

awaitable<Answer> browser_find(CommandContext& ctx, CommandArgs args) {
  std::string action = args.text("action");
  // Tested before the host is looked up, so an unknown action gets its own error even when no
  // browser is open.
  if (action != "search" && action != "next" && action != "previous") co_return answer_error_text("Unknown find action");
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return answer_error_text(std::string(kBrowserNotOpen));
  auto found = find_in_page(*host, steady_wait_clock(), kFindWait, args.text("query"), std::move(action));
  auto r = co_await std::move(found);
  if (!r) co_return answer_error_text(r.error());
  co_return find_result_json(*r);
}

awaitable<Answer> browser_find_clear(CommandContext& ctx, CommandArgs args) {
  const bool focus = args.boolean("focusPage");
  auto host = ctx.states().try_get<BrowserHost>();
  // With no browser there is nothing to clear, so this succeeds, unlike browser_find, which
  // answers with an error.
  if (!host) co_return Json();
  // Runs on the main thread through on_main, so the page and the shown flag are looked at there,
  // when the work is done, not when the command came in.
  auto clear = [host, focus]() -> Result<Ok, std::string> {
    if (!host->has_page()) return Ok{};
    // A refused evaluation ends the work here with its error, before the site's highlights are
    // cleared or the focus moves.
    VELMAR_TRY_VOID(host->evaluate_in_page(find_script("", "clear", pill_top()), nullptr));
    host->evaluate_in_site(site_highlights_clear_script());
    if (focus && SHARED().shown.load()) host->focus_page();
    return Ok{};
  };
  auto cleared = on_main(*host, clear);
  const auto done = co_await std::move(cleared);
  if (!done) co_return answer_error_text(done.error());
  co_return Json();
}

Answer browser_find_command(CommandContext& ctx, const CommandArgs& args) {
  const std::string command = args.text("command");
  if (command != "open" && command != "next" && command != "previous") return answer_error_text("Unknown find command");
  auto host = ctx.states().try_get<BrowserHost>();
  // A valid command while the browser is hidden or absent is dropped without an error.
  if (!host || !SHARED().shown.load()) return Json();
  reveal_afresh(*host);
  // Only "open" moves the focus to the strip; stepping to the next or previous match leaves it
  // where it is.
  if (command == "open") host->focus_controls();
  ctx.emit("browser://find", Json(command), kControls);
  return Json();
}

Answer browser_focus_address(CommandContext& ctx, const CommandArgs&) {
  if (auto host = ctx.states().try_get<BrowserHost>()) focus_address(ctx, *host);
  return Json();
}

}  // namespace

void push_page_keymap(BrowserHost& host) {
  // The null callback means no answer is read, and a refusal is ignored too.
  if (host.has_page()) (void)host.evaluate_in_page(set_keys_script(page_keymap_json()), nullptr);
}

void focus_address(CommandContext& app, BrowserHost& host) {
  if (!SHARED().shown.load()) return;
  reveal_afresh(host);
  // The strip's view gets the focus before the event asks it to focus its address field.
  host.focus_controls();
  app.emit("browser://focus-address", Json(), kControls);
}

awaitable<Result<FindResult, std::string>> find_in_page(BrowserHost& host, std::shared_ptr<WaitClock> clock,
                                                        WaitClock::duration limit, std::string query,
                                                        std::string action) {
  // The script is built once, with the pill's position as it is when the search starts.
  auto answered = await_page_answer(host, std::move(clock), limit, find_script(query, action, pill_top()));
  const PageOutcome outcome = co_await std::move(answered);
  switch (outcome.kind) {
    // An answer that can't be read still succeeds, with the default counts from find_result; the
    // errors below are for a page that gave no answer at all.
    case PageOutcome::Kind::Answered: co_return find_result(outcome.text);
    case PageOutcome::Kind::TimedOut: co_return fail(std::string("Find timed out"));
    case PageOutcome::Kind::NoAnswer: co_return fail(std::string("Find failed"));
    case PageOutcome::Kind::Refused: co_return fail(outcome.text);
  }
  co_return fail(std::string("Find failed"));
}

void on_page_message(CommandContext& app, const std::string& message) {
  const PageMessage m = classify_page_message(message);
  // A shortcut carries its action as the payload, Escape carries null, and a message classified as
  // None emits nothing.
  switch (m.signal) {
    case PageSignal::Escape: app.emit("browser://escape", Json(), EventTarget::webview("main")); break;
    case PageSignal::Shortcut: app.emit("browser://shortcut", Json(m.action), EventTarget::webview("main")); break;
    case PageSignal::None: break;
  }
}

// The two find commands wait for the page or the main thread, so they are registered as tasks; the
// others finish within their call.
void register_page_handlers(catalogue::HandlerTable& table) {
  table.main_thread(CommandId::browser_set_keymap, browser_set_keymap);
  table.task(CommandId::browser_find, browser_find);
  table.task(CommandId::browser_find_clear, browser_find_clear);
  table.main_thread(CommandId::browser_find_command, browser_find_command);
  table.main_thread(CommandId::browser_focus_address, browser_focus_address);
}

}  // namespace velmar::browser
