// The controls strip's reveal, conceal, idle time, notices and the page's
// full screen, over the recording host. Each case runs in a process of its
// own: the browser's shared state is process-wide.
#include <gtest/gtest.h>

#include "browser/browser_commands.hpp"
#include "browser/browser_views.hpp"
#include "browser/controls_strip.hpp"
#include "browser/shared.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "command_fixture.hpp"
#include "fake_browser.hpp"

namespace velmar::browser {
namespace {

using namespace std::chrono_literals;
using test_support::FakeHost;

class ControlsReveal : public test_support::HostedCommands {
 protected:
  void SetUp() override {
    HostedCommands::SetUp();
    host_->page = host_->controls = true;
    SHARED().shown.store(true);
  }
  // What the views were asked since the last look.
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    host_->on_thread([&] { out = std::exchange(host_->log, {}); });
    return out;
  }
  // Waits, at most 5 s, until `count` lines of the log equal `line`.
  bool logged(const std::string& line, std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      std::size_t seen = 0;
      host_->on_thread([&] { seen = static_cast<std::size_t>(std::count(host_->log.begin(), host_->log.end(), line)); });
      if (seen >= count) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
  }

};

TEST_F(ControlsReveal, RevealsOnceConcealsAfterTheHideDelayUnlessRevealedOrShownAgain) {
  host_->on_thread([&] {
    reveal_controls(*host_);
    reveal_controls(*host_);
  });
  EXPECT_EQ(asked(), (std::vector<std::string>{"show controls", "fade 1"}));
  // Cleared first, the strip is shown and faded in again.
  host_->on_thread([&] {
    SHARED().controls_revealed.store(false);
    reveal_controls(*host_);
  });
  EXPECT_EQ(asked(), (std::vector<std::string>{"show controls", "fade 1"}));

  host_->on_thread([&] {
    conceal_controls(ctx_, *host_);
    conceal_controls(ctx_, *host_);
  });
  EXPECT_TRUE(logged("hide controls", 1));
  EXPECT_EQ(asked(), (std::vector<std::string>{"fade 0", "hide controls"}));

  // A reveal, or a show or hide of the browser, before the delay ends keeps
  // the pending hide from hiding anything.
  const std::uint64_t g = SHARED().generation.load();
  host_->on_thread([&] {
    reveal_controls(*host_);
    SHARED().controls_revealed.store(true);
    finish_conceal(*host_, g);
  });
  SHARED().controls_revealed.store(false);
  host_->on_thread([&] { finish_conceal(*host_, g + 1); });
  EXPECT_EQ(asked(), (std::vector<std::string>{"show controls", "fade 1"}));
  host_->on_thread([&] { finish_conceal(*host_, g); });
  EXPECT_EQ(asked(), (std::vector<std::string>{"hide controls"}));

  // Nothing is revealed while the browser is hidden.
  SHARED().shown.store(false);
  host_->on_thread([&] { reveal_controls(*host_); });
  EXPECT_TRUE(asked().empty());
  EXPECT_FALSE(SHARED().controls_revealed.load());
}

TEST_F(ControlsReveal, IdleTimeRunsOnlyWithoutActivityHoldOrLoading) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  struct Tick {
    std::chrono::milliseconds at;
    bool active, held, loading, due;
  };
  const Tick ticks[] = {
      {100ms, false, false, false, false},  {2499ms, false, false, false, false},
      {2500ms, false, false, false, true},  {2600ms, true, false, false, false},
      {5000ms, false, false, false, false}, {5100ms, false, false, false, true},
      {5200ms, false, true, false, false},  {9000ms, false, true, false, false},
      {11499ms, false, false, false, false}, {11500ms, false, false, false, true},
      {11600ms, false, false, true, false}, {20000ms, false, false, true, false},
      {22499ms, false, false, false, false}, {22500ms, false, false, false, true},
  };
  IdleClock idle(t0);
  for (const Tick& t : ticks)
    EXPECT_EQ(idle.conceal_due(t0 + t.at, t.active, t.held, t.loading), t.due) << t.at.count() << " ms";
}

TEST_F(ControlsReveal, NoticesAreCutRevealTheStripAndAreDroppedWhileHidden) {
  EXPECT_TRUE(run("browser_controls_hold", {{"hold", true}}).ok());
  EXPECT_TRUE(SHARED().controls_held.load());
  EXPECT_TRUE(run("browser_controls_hold", {{"hold", false}}).ok());
  EXPECT_FALSE(SHARED().controls_held.load());

  SHARED().controls_revealed.store(true);
  std::string long_text(118, 'x');
  long_text += "éé";
  long_text += std::string(10, 'y');
  ASSERT_TRUE(run("browser_controls_notice", {{"message", long_text}}).ok());
  EXPECT_EQ(asked(), (std::vector<std::string>{"show controls", "fade 1"}));
  auto events = ctx_.taken();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "browser://notice");
  EXPECT_EQ(events[0].to, "browser-controls");
  EXPECT_EQ(events[0].payload, Json(std::string(118, 'x') + "éé"));

  SHARED().shown.store(false);
  EXPECT_TRUE(run("browser_controls_notice", {{"message", "Saved"}}).ok());
  EXPECT_TRUE(ctx_.taken().empty());
  EXPECT_TRUE(asked().empty());
}

TEST_F(ControlsReveal, LeavingFullScreenPlacesTheViewsTwiceAtTheLastBounds) {
  ASSERT_TRUE(run("browser_set_bounds", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}}}}).ok());
  host_->fullscreen = true;
  host_->on_thread([&] { watch_fullscreen(ctx_, *host_); });
  EXPECT_TRUE(SHARED().fullscreen.load());
  // New bounds while in full screen are kept, not applied.
  ASSERT_TRUE(run("browser_set_bounds", {{"bounds", {{"x", 10}, {"y", 20}, {"width", 400}, {"height", 300}}}}).ok());
  EXPECT_EQ(host_->page_at, (Rect{0, 0, 800, 600}));
  host_->on_thread([&] { watch_fullscreen(ctx_, *host_); });
  EXPECT_TRUE(asked().empty());

  host_->fullscreen = false;
  host_->on_thread([&] { watch_fullscreen(ctx_, *host_); });
  EXPECT_FALSE(SHARED().fullscreen.load());
  EXPECT_TRUE(logged("redraw", 2));
  EXPECT_EQ(host_->page_at, (Rect{10, 20, 400, 300}));
  // Staying out of full screen restores nothing more.
  host_->on_thread([&] { watch_fullscreen(ctx_, *host_); });
  EXPECT_EQ(asked(), (std::vector<std::string>{"redraw", "redraw"}));
}

}  // namespace
}  // namespace velmar::browser
