// The keymap and find commands over the recording host. Each case runs in a
// process of its own: the browser's shared state is process-wide.
#include <gtest/gtest.h>

#include <future>

#include "browser/browser_commands.hpp"
#include "browser/browser_views.hpp"
#include "browser/edit_history.hpp"
#include "browser/page_commands.hpp"
#include "browser/page_keymap.hpp"
#include "browser/shared.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "command_fixture.hpp"
#include "fake_browser.hpp"

namespace velmar::browser {
namespace {

using test_support::FakeHost;

// Cases send commands through `run()`, then read what the recording `host_` (scripts, answers,
// log) and `ctx_` (events) collected. `taken()` empties the event list, so each call shows just
// the events since the one before. The script lists and the log keep growing unless a case clears
// them, so counts on them are cumulative.
class PageCommands : public test_support::HostedCommands {
 protected:
  // Starts one find on a clock the case moves; the future holds its outcome.
  std::future<Result<FindResult, std::string>> start_find(std::shared_ptr<WaitClock> clock, std::string action) {
    // A `std::promise` cannot be copied, so the spawned lambda holds it through a shared pointer
    // while the caller keeps the future.
    auto promise = std::make_shared<std::promise<Result<FindResult, std::string>>>();
    auto outcome = promise->get_future();
    ctx_.runtime().spawn([this, clock, action, promise]() -> boost::asio::awaitable<void> {
      // The query is fixed to "word", which is the literal a case must look for in the script.
      auto found = find_in_page(*host_, clock, kFindWait, "word", action);
      // A failed find also arrives through `set_value`, as an error inside the Result, so `get()`
      // on the future does not throw for it.
      promise->set_value(co_await std::move(found));
    });
    return outcome;
  }

};

TEST_F(PageCommands, SetKeymapKeepsTheValidEntriesAndPushesThem) {
  host_->page = true;
  // The two entries differ in the action alone: the dot is accepted, the hyphen is not. The
  // command still succeeds, because an invalid entry is dropped rather than reported.
  Json keymap = Json::array({Json{{"combo", "Cmd+Shift+K"}, {"action", "browser.find"}, {"local", false}},
                             Json{{"combo", "Cmd+Shift+K"}, {"action", "browser-find"}, {"local", false}}});
  ASSERT_TRUE(run("browser_set_keymap", {{"keymap", keymap}}).ok());
  const std::string text = R"([{"combo":"Cmd+Shift+K","action":"browser.find","local":false}])";
  EXPECT_EQ(page_keymap_json(), text);
  ASSERT_EQ(host_->scripts.size(), 1u);
  // The `typeof` guard matters for a document that has not defined the function: calling it there
  // would throw.
  EXPECT_EQ(host_->scripts[0], "if (typeof window.__velmarSetKeys === 'function') window.__velmarSetKeys(" + text + ");");
  // An argument that does not decode changes nothing and pushes nothing.
  auto bad = run("browser_set_keymap", {{"keymap", Json::array({Json{{"combo", "K"}}})}});
  // `rfind(prefix, 0) == 0` is a starts-with test. The entry lacks `action` and `local`, so
  // decoding fails before anything is stored.
  EXPECT_EQ(error_of(bad).rfind("invalid args `keymap`", 0), 0u) << error_of(bad);
  EXPECT_EQ(page_keymap_json(), text);
  EXPECT_EQ(host_->scripts.size(), 1u);
  // A finished load hands the document the current keymap.
  host_->hooks = page_hooks(ctx_, *host_);
  host_->hooks.load_changed(PageLoad::Finished, "https://example.com/");
  host_->settle();
  ASSERT_EQ(host_->scripts.size(), 2u);
  EXPECT_EQ(host_->scripts[1], host_->scripts[0]);
}

TEST_F(PageCommands, PageMessagesBecomeTheMainWindowsEvents) {
  // Storing the text directly skips the command, so the keymap is in force without a script having
  // been pushed.
  store_keymap_text(R"([{"combo":"Ctrl+K","action":"browser.find","local":false}])");
  PageHooks hooks = page_hooks(ctx_, *host_);
  hooks.page_message(R"({"kind":"key","action":"browser.find"})");
  // This action is not in the stored keymap, so its message is dropped: three messages give two
  // events.
  hooks.page_message(R"({"kind":"key","action":"app.quit"})");
  hooks.page_message(R"({"kind":"escape"})");
  auto events = ctx_.taken();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "browser://shortcut");
  EXPECT_EQ(events[0].payload, Json("browser.find"));
  EXPECT_EQ(events[1].name, "browser://escape");
  EXPECT_TRUE(events[1].payload.is_null());
  EXPECT_EQ(events[0].to, "main");
  EXPECT_EQ(events[1].to, "main");
}

TEST_F(PageCommands, FindChecksItsActionAndTheView) {
  // No view is open here either, so this error shows that the action is checked before the view.
  // "clear" is refused although `browser_find_clear` passes that same word to the page's function.
  EXPECT_EQ(error_of(run("browser_find", {{"query", "a"}, {"action", "clear"}})), "Unknown find action");
  EXPECT_EQ(error_of(run("browser_find", {{"query", "a"}, {"action", "next"}})), "The browser is not open");
  host_->page = true;
  // The host's own evaluation error becomes the command's error unchanged, and no script is
  // recorded.
  host_->evaluate_error = "no context";
  EXPECT_EQ(error_of(run("browser_find", {{"query", "a"}, {"action", "next"}})), "no context");
  EXPECT_TRUE(host_->scripts.empty());
}

TEST_F(PageCommands, FindAnswersWhatThePageSaysOrTimesOutOrFails) {
  host_->page = true;
  store(SHARED().bounds, std::optional<Bounds>(Bounds{0, 0, 800, 600, true}));
  auto clock = std::make_shared<ManualClock>();
  auto answered = start_find(clock, "search");
  // The find must be waiting on the clock before the case goes on. The three finds are awaited as
  // 1, 2 and 3, a number that does not drop back when an earlier find ends.
  ASSERT_TRUE(clock->wait_parked(1));
  host_->settle();
  ASSERT_EQ(host_->scripts.size(), 1u);
  // The raw string starts with the parenthesis that closes the wrapped function, so the match
  // covers the call and its three arguments.
  EXPECT_NE(host_->scripts[0].find(R"()("word", "search", true))"), std::string::npos);
  host_->on_thread([&] { host_->answers[0](std::string(R"({"current":1,"total":3,"capped":false})")); });
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(*answered.get(), (FindResult{1, 3, false}));
  // A late second answer does nothing.
  host_->on_thread([&] { host_->answers[0](std::string("{}")); });

  auto silent = start_find(clock, "next");
  ASSERT_TRUE(clock->wait_parked(2));
  // Just short of the limit no wait ends.
  EXPECT_EQ(clock->advance(kFindWait - std::chrono::milliseconds(1)).ended, 0u);
  EXPECT_EQ(silent.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // Together with the step above this is exactly `kFindWait`, so reaching the limit is enough to
  // time out.
  clock->advance(std::chrono::milliseconds(1));
  // The ten seconds are real time, a ceiling for the runtime's thread to deliver the outcome. The
  // find's own limit runs on the manual clock.
  ASSERT_EQ(silent.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(silent.get().error(), "Find timed out");

  auto closed = start_find(clock, "previous");
  ASSERT_TRUE(clock->wait_parked(3));
  // The new script has to reach the host first, or `back()` below would pick the callback of an
  // earlier find.
  host_->settle();
  // An answer without a value means the evaluation gave no result, which is reported differently
  // from silence.
  host_->on_thread([&] { host_->answers.back()(std::nullopt); });
  ASSERT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(closed.get().error(), "Find failed");
}

TEST_F(PageCommands, ClearAsksThePageAndFocusesItOnlyWhileShown) {
  ASSERT_TRUE(run("browser_find_clear", {{"focusPage", true}}).ok());
  // Without a page, clearing succeeds and does nothing, whereas `browser_find` reports an error.
  EXPECT_TRUE(host_->scripts.empty());
  host_->page = true;
  ASSERT_TRUE(run("browser_find_clear", {{"focusPage", true}}).ok());
  ASSERT_EQ(host_->scripts.size(), 1u);
  EXPECT_NE(host_->scripts[0].find(R"()("", "clear", false))"), std::string::npos);
  // The site's world drops its own copy of the highlight names too.
  EXPECT_EQ(host_->site_scripts, std::vector<std::string>{site_highlights_clear_script()});
  // The page exists but is not shown, so the highlights were cleared and the focus request was
  // ignored.
  EXPECT_TRUE(host_->log.empty());
  SHARED().shown.store(true);
  ASSERT_TRUE(run("browser_find_clear", {{"focusPage", true}}).ok());
  EXPECT_EQ(host_->log, std::vector<std::string>{"focus page"});
  host_->evaluate_error = "gone";
  EXPECT_EQ(error_of(run("browser_find_clear", {{"focusPage", false}})), "gone");
}

TEST_F(PageCommands, FindCommandAndAddressFocusReachTheStripOnlyWhileShown) {
  host_->controls = true;
  // The word is checked even while the browser is hidden. The valid commands that follow succeed
  // there without any effect.
  EXPECT_EQ(error_of(run("browser_find_command", {{"command", "close"}})), "Unknown find command");
  ASSERT_TRUE(run("browser_find_command", {{"command", "open"}}).ok());
  ASSERT_TRUE(run("browser_focus_address").ok());
  EXPECT_TRUE(host_->log.empty());
  EXPECT_TRUE(ctx_.taken().empty());

  SHARED().shown.store(true);
  SHARED().controls_revealed.store(true);
  ASSERT_TRUE(run("browser_find_command", {{"command", "open"}}).ok());
  ASSERT_TRUE(run("browser_find_command", {{"command", "next"}}).ok());
  ASSERT_TRUE(run("browser_focus_address").ok());
  // "open" gives the first three entries and "next" the following two, without taking focus.
  // Focusing the address gives the last three.
  EXPECT_EQ(host_->log, (std::vector<std::string>{"show controls", "fade 1", "focus controls", "show controls",
                                                  "fade 1", "show controls", "fade 1", "focus controls"}));
  auto events = ctx_.taken();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "browser://find");
  EXPECT_EQ(events[0].payload, Json("open"));
  EXPECT_EQ(events[1].payload, Json("next"));
  EXPECT_EQ(events[2].name, "browser://focus-address");
  EXPECT_TRUE(events[2].payload.is_null());
  for (const auto& e : events) EXPECT_EQ(e.to, "browser-controls");
}

TEST_F(PageCommands, MenuUndoAndRedoReachTheBrowserViewsOnlyWhileShown) {
  host_->page = true;
  host_->controls = true;
  // Pairing both script lists lets one comparison also catch a script sent to the wrong view.
  const auto ran = [&] { return std::pair{host_->scripts, host_->controls_scripts}; };
  host_->on_thread([&] { edit_history(ctx_, "undo"); });
  EXPECT_EQ(ran(), (std::pair<std::vector<std::string>, std::vector<std::string>>{}));

  SHARED().shown.store(true);
  // The script goes to the page and to the controls alike. The `hasFocus` test inside it leaves
  // the edit to the document that holds the focus.
  const std::string undo = "if (document.hasFocus()) document.execCommand('undo');";
  const std::string redo = "if (document.hasFocus()) document.execCommand('redo');";
  // Only the exact word redoes.
  for (const auto& [word, script] : {std::pair{"redo", redo}, {"undo", undo}, {"Redo", undo}}) {
    host_->scripts.clear();
    host_->controls_scripts.clear();
    host_->on_thread([&] { edit_history(ctx_, word); });
    EXPECT_EQ(ran(), (std::pair{std::vector{script}, std::vector{script}})) << word;
  }
  // A view that is not there is left out.
  host_->page = false;
  // `controls_scripts` still holds the last round's script, so it is emptied before the
  // comparison.
  host_->controls_scripts.clear();
  host_->on_thread([&] { edit_history(ctx_, "undo"); });
  EXPECT_EQ(host_->controls_scripts, std::vector{undo});
  EXPECT_TRUE(ctx_.taken().empty());
}

}  // namespace
}  // namespace velmar::browser
