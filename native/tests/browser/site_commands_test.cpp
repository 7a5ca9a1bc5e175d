// Muting by site and the page view's appearance, over the recording host.
// Each case runs in a process of its own: the shared state is process-wide.
#include <gtest/gtest.h>

#include "browser/browser_commands.hpp"
#include "browser/shared.hpp"
#include "browser/site_commands.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "command_fixture.hpp"
#include "fake_browser.hpp"

namespace velmar::browser {
namespace {

using test_support::FakeHost;

class SiteCommands : public test_support::HostedCommands {
 protected:
  // The page moves on and the state is refreshed, as a finished load does.
  void load(const std::string& url) {
    host_->url = url;
    host_->on_thread([this] { host_->hooks.load_changed(PageLoad::Finished, host_->url); });
    host_->settle();
  }
  std::vector<bool> muted_states() {
    std::vector<bool> out;
    for (const auto& e : ctx_.taken())
      if (e.name == "browser://state" && e.to == "main") out.push_back(e.payload.at("muted").get<bool>());
    return out;
  }
  std::vector<std::string> sound_log() {
    std::vector<std::string> out;
    for (const auto& line : host_->log)
      if (line == "mute" || line == "unmute") out.push_back(line);
    return out;
  }

};

TEST_F(SiteCommands, MutingFollowsTheSiteAcrossPagesAndViews) {
  EXPECT_EQ(error_of(run("browser_set_muted", {{"muted", true}})), "The browser is not open");
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}}},
                                   {"url", "https://www.a.b/one"}})
                  .ok());
  ASSERT_TRUE(run("browser_hide").ok());
  ctx_.taken();
  for (const char* url : {"about:blank", "file:///tmp/x.html"}) {
    host_->url = url;
    EXPECT_EQ(error_of(run("browser_set_muted", {{"muted", true}})), "This page can't be muted") << url;
  }
  EXPECT_TRUE(copy_of(SHARED().muted_sites).empty());

  host_->url = "https://www.a.b/one";
  ASSERT_TRUE(run("browser_set_muted", {{"muted", true}}).ok());
  EXPECT_EQ(copy_of(SHARED().muted_sites), std::set<std::string>{"a.b"});
  EXPECT_EQ(muted_states(), std::vector<bool>{true});
  // Another page of the site stays silent; another site plays again.
  load("http://a.b/two");
  load("https://c.d/");
  load("https://A.B/three");
  EXPECT_EQ(sound_log(), (std::vector<std::string>{"mute", "unmute", "mute"}));
  EXPECT_EQ(muted_states(), (std::vector<bool>{true, false, true}));

  // Unmuting takes away only the page's own site.
  load("https://c.d/");
  ASSERT_TRUE(run("browser_set_muted", {{"muted", true}}).ok());
  load("https://a.b/");
  ASSERT_TRUE(run("browser_set_muted", {{"muted", false}}).ok());
  EXPECT_EQ(copy_of(SHARED().muted_sites), std::set<std::string>{"c.d"});
  EXPECT_FALSE(SHARED().page_muted.load());
  EXPECT_TRUE(site_muted("http://www.c.d/any"));
  EXPECT_FALSE(site_muted("https://x.c.d/"));

  // The page view lost and made again on a muted site is muted at once.
  load("https://c.d/");
  ASSERT_TRUE(SHARED().page_muted.load());
  host_->on_thread([&] { host_->page = false; host_->log.clear(); });
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}}},
                                   {"url", "https://c.d/again"}})
                  .ok());
  ASSERT_TRUE(run("browser_hide").ok());
  EXPECT_EQ(sound_log(), std::vector<std::string>{"mute"});
  EXPECT_TRUE(SHARED().page_muted.load());
}

TEST_F(SiteCommands, AppearanceIsStoredAndGivenToThePageViewOnly) {
  // Stored with no view; a later page view takes it as it is made.
  ASSERT_TRUE(run("browser_set_appearance", {{"mode", "dark"}}).ok());
  EXPECT_EQ(SHARED().appearance.load(), 1);
  for (const char* mode : {"Dark", "DARK", "auto", ""}) {
    EXPECT_EQ(error_of(run("browser_set_appearance", {{"mode", mode}})), "Unknown color mode") << mode;
    EXPECT_EQ(SHARED().appearance.load(), 1) << mode;
  }
  EXPECT_TRUE(host_->log.empty());
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}}}}).ok());
  ASSERT_TRUE(run("browser_hide").ok());
  ASSERT_GE(host_->log.size(), 2u);
  EXPECT_EQ(host_->log[0], "create page https://www.google.com/");
  EXPECT_EQ(host_->log[1], "dark");

  host_->log.clear();
  for (const char* mode : {"light", "system", "dark"}) ASSERT_TRUE(run("browser_set_appearance", {{"mode", mode}}).ok());
  EXPECT_EQ(host_->log, (std::vector<std::string>{"light", "system colours", "dark"}));
  EXPECT_EQ(SHARED().appearance.load(), 1);
}

}  // namespace
}  // namespace velmar::browser
