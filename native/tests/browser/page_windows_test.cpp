// Windows that pages open, over the recording host: which kind each request
// becomes, and what a popup's and a capture window's navigations do. Each
// case runs in a process of its own: the counters and the app-link offer
// are process-wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "browser/page_windows.hpp"
#include "command_fixture.hpp"
#include "fake_outside_apps.hpp"

namespace velmar::browser {
namespace {

const DesktopApp kMeetingApp{"meet.desktop", "/apps/meet.desktop", "Meet"};

class PageWindows : public test_support::HostedCommands {
 protected:
  void SetUp() override {
    HostedCommands::SetUp();
    ctx_.states().manage<OutsideApps>(apps_);
    apps_->defaults = {{"zoommtg", kMeetingApp}};
    host_->page = true;  // windows are opened from the page view
  }
  // The host's log as its thread sees it, once everything posted has run.
  std::vector<std::string> log() {
    std::vector<std::string> seen;
    host_->on_thread([&] { seen = host_->log; });
    return seen;
  }
  // Waits (bounded) until the host has logged `line`.
  bool logged(const std::string& line) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      const auto seen = log();
      if (std::find(seen.begin(), seen.end(), line) != seen.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::optional<OpenedWindow> opened(const std::string& url, bool sized) {
    std::optional<OpenedWindow> out;
    host_->on_thread([&] { out = window_opened(ctx_, *host_, {url, sized}); });
    host_->settle();
    return out;
  }
  bool navigate(PageHooks& hooks, const std::string& url) {
    bool allowed = false;
    host_->on_thread([&] { allowed = hooks.navigation({url}); });
    host_->settle();
    return allowed;
  }

  std::shared_ptr<test_support::FakeApps> apps_ = std::make_shared<test_support::FakeApps>();
};

TEST_F(PageWindows, EachRequestBecomesItsKindOfWindowNumberedFromOne) {
  auto popup = opened("https://accounts.example.com/signin?x=1", true);
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->label, "browser-popup-1");
  EXPECT_EQ(popup->title, "accounts.example.com");
  EXPECT_TRUE(popup->shown);
  ASSERT_TRUE(popup->hooks);
  EXPECT_EQ(opened("http://127.0.0.1:8080/pay", true)->label, "browser-popup-2");

  auto capture = opened("about:blank", true);
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->label, "browser-capture-1");
  EXPECT_EQ(capture->title, "");
  EXPECT_FALSE(capture->shown);
  EXPECT_EQ(opened("blob:https://example.com/1", false)->label, "browser-capture-2");

  // An approved address without a size goes to the page view; the rest is refused.
  EXPECT_FALSE(opened("https://example.com/link", false));
  EXPECT_FALSE(opened("file:///etc/passwd", true));
  EXPECT_FALSE(opened("javascript:alert(1)", false));
  EXPECT_EQ(log(), std::vector<std::string>{"navigate https://example.com/link"});
  // Labels are never reused, whatever became of the requests between.
  EXPECT_EQ(next_popup_label(), "browser-popup-3");
  EXPECT_EQ(next_capture_label(), "browser-capture-3");
}

TEST_F(PageWindows, APopupsTitleIsItsHostOrSignIn) {
  EXPECT_EQ(popup_title("https://pay.example.com:8443/x"), "pay.example.com");
  EXPECT_EQ(popup_title("about:blank"), "Sign in");
  EXPECT_EQ(popup_title(""), "Sign in");
}

TEST_F(PageWindows, ACaptureWindowHandsTheFirstAddressToThePageAndCloses) {
  auto capture = opened("about:blank", false);
  ASSERT_TRUE(capture && capture->hooks);
  PageHooks& hooks = *capture->hooks;
  // Its own empty documents stay in it and close nothing.
  EXPECT_TRUE(navigate(hooks, "about:blank"));
  EXPECT_TRUE(navigate(hooks, "data:text/html,x"));
  EXPECT_TRUE(log().empty());

  EXPECT_FALSE(navigate(hooks, "https://example.com/real"));
  EXPECT_TRUE(logged("close browser-capture-1"));
  EXPECT_EQ(log().front(), "navigate https://example.com/real");

  // Later addresses only close it; an app link is offered first.
  EXPECT_FALSE(navigate(hooks, "https://example.com/second"));
  EXPECT_FALSE(navigate(hooks, "zoommtg://join?x=1"));
  EXPECT_EQ(apps_->prompts(1), std::vector<std::string>{"meet.desktop"});
  const auto seen = log();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "navigate https://example.com/second"), 0);
  // A download it starts is refused: it has no one to ask.
  EXPECT_FALSE(hooks.download_requested);
}

TEST_F(PageWindows, AnAppLinkCaughtByACaptureWindowLoadsNothing) {
  auto capture = opened("about:blank", false);
  ASSERT_TRUE(capture && capture->hooks);
  EXPECT_FALSE(navigate(*capture->hooks, "zoommtg://join?x=1"));
  EXPECT_EQ(apps_->prompts(1), std::vector<std::string>{"meet.desktop"});
  EXPECT_TRUE(logged("close browser-capture-1"));
  EXPECT_EQ(log(), std::vector<std::string>{"close browser-capture-1"});
}

TEST_F(PageWindows, APopupFollowsPagesOffersAppLinksAndSavesDownloads) {
  auto popup = opened("https://accounts.example.com/signin", true);
  ASSERT_TRUE(popup && popup->hooks);
  PageHooks& hooks = *popup->hooks;
  EXPECT_TRUE(navigate(hooks, "https://accounts.example.com/next"));
  EXPECT_TRUE(navigate(hooks, "about:blank"));
  EXPECT_FALSE(navigate(hooks, "data:text/html,done"));
  EXPECT_FALSE(navigate(hooks, "file:///etc/passwd"));
  EXPECT_FALSE(navigate(hooks, "zoommtg://join?x=1"));
  EXPECT_EQ(apps_->prompts(1), std::vector<std::string>{"meet.desktop"});
  // It opens no windows of its own; downloads ask where they go.
  EXPECT_FALSE(hooks.new_window);
  EXPECT_FALSE(hooks.window_opened);
  EXPECT_TRUE(hooks.download_requested);
  EXPECT_TRUE(log().empty());
}

TEST_F(PageWindows, ClosingLaterWaitsTheDelay) {
  host_->on_thread([&] { close_window_later(ctx_, *host_, "browser-capture-9", std::chrono::seconds(1)); });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(logged("close browser-capture-9"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
}

}  // namespace
}  // namespace velmar::browser
