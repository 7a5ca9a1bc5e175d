// The browser's commands over a host that records what the views were asked
// to do; its "main thread" is a thread of its own, as in the app. Each case
// runs in a process of its own: the browser's shared state is process-wide.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "browser/browser_commands.hpp"
#include "browser/browser_host.hpp"
#include "command_fixture.hpp"
#include "fake_browser.hpp"
#include "browser/shared.hpp"
#include "browser/web_address.hpp"
#include "catalogue/dispatch_wait.hpp"

namespace velmar::browser {
namespace {

using test_support::FakeHost;

class BrowserCommands : public test_support::HostedCommands {
 protected:
  // The four keys a show must have. The optional pillTop is left out here and added by hand where
  // a case needs it.
  static Json bounds(double x, double y, double w, double h) {
    return Json{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
  }

};

TEST_F(BrowserCommands, FirstShowMakesBothViewsAtTheHomePage) {
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 1000, 700)}}).ok());
  EXPECT_TRUE(host_->page && host_->controls);
  EXPECT_EQ(host_->log.front(), "create page " + std::string(kDefaultHomePage));
  EXPECT_EQ(host_->page_at, (Rect{0, 0, 1000, 700}));
  // The controls are centred along the bottom of the page: x is (1000 - 560) / 2 = 220, and y is
  // 700 - 44 - 16 = 640, which leaves a gap of 16 below them.
  EXPECT_EQ(host_->controls_at, (Rect{220, 640, 560, 44}));
  EXPECT_TRUE(SHARED().shown.load());
  EXPECT_EQ(SHARED().generation.load(), 1u);
  EXPECT_TRUE(SHARED().controls_revealed.load());
  // The first refresh reports the page to both views, main first.
  auto events = ctx_.taken();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].to, "main");
  EXPECT_EQ(events[1].to, "browser-controls");
  // The text is compared, not the parsed value, so the order of the keys is pinned too.
  EXPECT_EQ(events[0].payload.dump(),
            R"({"url":"https://www.google.com/","title":"","canGoBack":false,"canGoForward":false,"loading":false,"muted":false})");
}

TEST_F(BrowserCommands, ShowWithAnAddressStartsThereThenNavigates) {
  // The address is trimmed, its scheme and host are put in lower case and an empty path becomes a
  // slash before the page is made.
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}, {"url", " HTTPS://Example.COM "}}).ok());
  EXPECT_EQ(host_->log.front(), "create page https://example.com/");
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(10, 10, 800, 600)}, {"url", "https://example.org/a"}}).ok());
  EXPECT_EQ(host_->url, "https://example.org/a");
  // The second show reuses the page: it navigates and moves the view, and the log still holds a
  // single creation.
  EXPECT_EQ(std::count(host_->log.begin(), host_->log.end(), "create page https://example.com/"), 1);
  EXPECT_EQ(host_->page_at, (Rect{10, 10, 800, 600}));
  EXPECT_EQ(SHARED().generation.load(), 2u);
}

// The interface opens the browser straight into the address field (a new
// tab, say) by asking the show for it; an ordinary show leaves the focus.
TEST_F(BrowserCommands, ShowAsksForTheAddressFieldOnlyWhenTold) {
  const auto focused_controls = [&] {
    // The log is not cleared between the shows, so this count covers both of them, while the one
    // below starts afresh after each call because taking the events empties the list.
    return std::count(host_->log.begin(), host_->log.end(), "focus controls");
  };
  const auto asked_address = [&] {
    int n = 0;
    for (const auto& e : ctx_.taken()) n += e.name == "browser://focus-address" && e.to == "browser-controls";
    return n;
  };
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}, {"focusAddress", false}}).ok());
  EXPECT_EQ(focused_controls(), 0);
  EXPECT_EQ(asked_address(), 0);
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}, {"focusAddress", true}}).ok());
  EXPECT_EQ(focused_controls(), 1);
  EXPECT_EQ(asked_address(), 1);
  EXPECT_TRUE(SHARED().controls_revealed.load());
}

// A show checks its bounds and address before it touches anything, so a refusal leaves no view, no
// stored bounds and no new generation.
TEST_F(BrowserCommands, RefusedShowsChangeNothing) {
  EXPECT_EQ(error_of(run("browser_show", {{"bounds", bounds(0, 0, 0.5, 600)}})), "Invalid browser bounds");
  EXPECT_EQ(error_of(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}, {"url", "example.com"}})),
            "Unsupported web address");
  EXPECT_TRUE(host_->log.empty());
  EXPECT_FALSE(copy_of(SHARED().bounds).has_value());
  EXPECT_EQ(SHARED().generation.load(), 0u);
  auto missing = run("browser_show", {{"bounds", Json{{"x", 0}, {"y", 0}, {"width", 10}}}});
  // Only the start of the message is compared: the missing height is refused while the arguments
  // are read, and the detail that follows is left open.
  EXPECT_EQ(error_of(missing).rfind("invalid args `bounds` for command `browser_show`", 0), 0u) << error_of(missing);
}

TEST_F(BrowserCommands, ControlsThatCannotBeMadeLeaveThePage) {
  host_->controls_error = "no room";
  EXPECT_EQ(error_of(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}})),
            "Could not open the browser controls: no room");
  // The page is made before the controls, so it already exists when they fail. The browser must
  // still not count as shown.
  EXPECT_TRUE(host_->page);
  EXPECT_FALSE(SHARED().shown.load());
}

TEST_F(BrowserCommands, BoundsBeforeShowAreOnlyStored) {
  ASSERT_TRUE(run("browser_set_bounds", {{"bounds", bounds(-100, 5, 20000, 300)}}).ok());
  EXPECT_TRUE(host_->log.empty());
  // A negative x is accepted and a width of exactly 20000 is still in range; 20000.5 below is
  // refused.
  EXPECT_EQ(copy_of(SHARED().bounds), (Bounds{-100, 5, 20000, 300}));
  EXPECT_EQ(error_of(run("browser_set_bounds", {{"bounds", bounds(0, 0, 20000.5, 300)}})), "Invalid browser bounds");
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}}).ok());
  ASSERT_TRUE(run("browser_set_bounds", {{"bounds", Json{{"x", 50}, {"y", 0}, {"width", 100}, {"height", 300},
                                                         {"pillTop", false}}}}).ok());
  // The controls keep a width of 120 even over a page 100 wide, so centring puts them left of its
  // edge: 50 + (100 - 120) / 2 = 40. Their y is 300 - 44 - 16 = 240.
  EXPECT_EQ(host_->controls_at, (Rect{40, 240, 120, 44}));
  // While an element is in full screen the views stay where they are.
  SHARED().fullscreen.store(true);
  ASSERT_TRUE(run("browser_set_bounds", {{"bounds", bounds(0, 0, 640, 480)}}).ok());
  EXPECT_EQ(host_->page_at, (Rect{50, 0, 100, 300}));
  // The new bounds are stored all the same, though the page has not been moved to them.
  EXPECT_EQ(copy_of(SHARED().bounds), (Bounds{0, 0, 640, 480}));
}

TEST_F(BrowserCommands, HideHidesOnceAndKeepsTheViews) {
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}}).ok());
  // Set by hand so that the hide has a hold to clear.
  SHARED().controls_held.store(true);
  host_->log.clear();
  ASSERT_TRUE(run("browser_hide").ok());
  EXPECT_EQ(host_->log, (std::vector<std::string>{"hide controls", "hide page", "focus main"}));
  EXPECT_FALSE(SHARED().shown.load() || SHARED().controls_held.load() || SHARED().controls_revealed.load());
  EXPECT_EQ((*run("browser_state"))["controlsShown"], false);
  host_->log.clear();
  ASSERT_TRUE(run("browser_hide").ok());
  EXPECT_TRUE(host_->log.empty());
  // One show and two hides: the second hide counts as a generation although it asks nothing of the
  // views.
  EXPECT_EQ(SHARED().generation.load(), 3u);
  EXPECT_TRUE(host_->page && host_->controls);
}

// A hide sent right after a show, while the main thread is still busy,
// wins: the browser ends hidden, not shown with no one to hide it.
TEST_F(BrowserCommands, AHideRightAfterAShowLeavesTheBrowserHidden) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Keeps the main thread busy until the release. The limit matters if an assertion below ends the
  // test early: the futures from std::async wait for their commands when destroyed, and those wait
  // for this thread, which nothing would then release.
  host_->post([released] { (void)released.wait_for(std::chrono::seconds(10)); });
  // Read after the blocking task was posted, so any rise from here on comes from the show.
  const int before = host_->posts.load();
  auto show = std::async(std::launch::async, [&] {
    return test::dispatch_and_wait(table_, ctx_, "browser_show", {{"bounds", bounds(0, 0, 800, 600)}});
  });
  // The show has handed its work to the busy main thread before the hide starts.
  for (int i = 0; i < 1000 && host_->posts.load() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(host_->posts.load(), before) << "the show never reached the main thread";
  // Runs on a thread of its own, since waiting here for its answer would keep the test from
  // reaching the release.
  auto hide = std::async(std::launch::async, [&] { return test::dispatch_and_wait(table_, ctx_, "browser_hide", Json::object()); });
  // The hide's work queues behind the show's, or was already done.
  for (int i = 0; i < 1000 && host_->posts.load() == before + 1 &&
                  hide.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  release.set_value();
  ASSERT_TRUE(show.get().ok());
  ASSERT_TRUE(hide.get().ok());
  host_->settle();
  EXPECT_FALSE(SHARED().shown.load());
  // Searched from the end, because only the last change to the page's visibility tells which
  // command won.
  const auto last = std::find_if(host_->log.rbegin(), host_->log.rend(),
                                 [](const std::string& e) { return e == "show page" || e == "hide page"; });
  ASSERT_NE(last, host_->log.rend());
  EXPECT_EQ(*last, "hide page");
}

TEST_F(BrowserCommands, NavigationNeedsThePageView) {
  for (const char* name : {"browser_back", "browser_forward", "browser_stop", "browser_reload"})
    EXPECT_EQ(error_of(run(name)), "The browser is not open") << name;
  EXPECT_EQ(error_of(run("browser_navigate", {{"url", "https://example.com/"}})), "The browser is not open");
  // The address is checked before the page is looked for, so a bad one gets its own error even
  // while the browser is closed.
  EXPECT_EQ(error_of(run("browser_navigate", {{"url", "example.com"}})), "Unsupported web address");
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}}).ok());
  host_->log.clear();
  ASSERT_TRUE(run("browser_navigate", {{"url", "  https://Example.com/a  "}}).ok());
  for (const char* name : {"browser_back", "browser_forward", "browser_stop", "browser_reload"})
    ASSERT_TRUE(run(name).ok()) << name;
  // Only navigating moves the focus to the page. The host is put in lower case and the path is
  // kept.
  EXPECT_EQ(host_->log, (std::vector<std::string>{"navigate https://example.com/a", "focus page", "back", "forward",
                                                  "stop", "reload"}));
}

TEST_F(BrowserCommands, StateIsSentOnlyWhenItChanged) {
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}}).ok());
  // Drops the events the show sent, so that what is taken later comes from the steps below.
  ctx_.taken();
  auto first = run("browser_state");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ((*first)["url"], "https://www.google.com/");
  EXPECT_EQ((*first)["controlsShown"], true);
  host_->settle();
  EXPECT_TRUE(ctx_.taken().empty());  // nothing changed: no event
  // A title change, through the page's own hook, sends one state.
  host_->reading.title = std::string(250, 'T');
  host_->on_thread([&] { host_->hooks.title_changed(); });
  host_->settle();
  // The same title again: this call must add no event.
  host_->on_thread([&] { host_->hooks.title_changed(); });
  host_->settle();
  auto events = ctx_.taken();
  // One state for each of the two views. The title of 250 characters is cut to 200 in the event
  // and in the command's answer alike.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload["title"].get<std::string>().size(), 200u);
  EXPECT_EQ((*run("browser_state"))["title"].get<std::string>().size(), 200u);
}

TEST_F(BrowserCommands, PageHooksKeepThePageOnTheWeb) {
  ASSERT_TRUE(run("browser_show", {{"bounds", bounds(0, 0, 800, 600)}}).ok());
  // Each starts as the opposite of what is expected, so a hook that never ran would fail the test.
  bool allowed_file = true, allowed_web = false, window_given = true;
  host_->on_thread([&] {
    allowed_file = host_->hooks.navigation({"file:///etc/passwd"});
    allowed_web = host_->hooks.navigation({"https://example.com/"});
    // A link with a target opens in the page itself, its redirect unwrapped.
    window_given = host_->hooks.new_window({"https://www.google.com/url?q=https://example.net/", false});
  });
  host_->settle();
  EXPECT_FALSE(allowed_file);
  EXPECT_TRUE(allowed_web);
  // The hook refuses a window and sends the page to the address held in the q parameter of the
  // redirect.
  EXPECT_FALSE(window_given);
  EXPECT_EQ(host_->url, "https://example.net/");
}

}  // namespace
}  // namespace velmar::browser
