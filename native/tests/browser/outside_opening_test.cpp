// App links, outside sites, the choice of outside application and the
// addresses handed to the app, over a desktop of our own making. Each case
// runs in a process of its own: the browser's shared state is process-wide.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "browser/app_links.hpp"
#include "browser/browser_commands.hpp"
#include "browser/shared.hpp"
#include "browser/url_opening.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "command_fixture.hpp"
#include "fake_browser.hpp"
#include "fake_outside_apps.hpp"

namespace velmar::browser {
namespace {

using test_support::FakeHost;

// This app itself, under its own desktop id. The cases put it among the handlers to check that an
// address is not handed back to it.
const DesktopApp kSelf{std::string(kOwnDesktopId), "/apps/com.velmar.app.desktop", "Velmar"};
const DesktopApp kFox{"fox.desktop", "/apps/fox.desktop", "Fox"};
const DesktopApp kOwl{"owl.desktop", "/apps/owl.desktop", "owl"};
const DesktopApp kMeet{"meet.desktop", "/apps/meet.desktop", "Meet"};

using test_support::FakeApps;

class OutsideOpening : public test_support::HostedCommands {
 protected:
  void SetUp() override {
    HostedCommands::SetUp();
    ctx_.states().manage<OutsideApps>(apps_);
    // mailto and zoommtg share one application, so trust given through one scheme can be tried
    // through the other. The velmar scheme belongs to this app.
    apps_->defaults = {{"https", kFox}, {"mailto", kMeet}, {"zoommtg", kMeet}, {"velmar", kSelf}};
    apps_->handlers = {{"https", {kFox, kSelf, kOwl}}, {"zoommtg", {kMeet}}};
  }
  // Runs fn on the fake's main thread and lets what it posted run.
  void on_main(std::function<void()> fn) {
    // on_thread waits for fn, and the second settle covers what fn posted to the same thread. Work
    // handed to the pool is not covered, so cases wait for it with prompts or launches.
    host_->on_thread(std::move(fn));
    host_->settle();
  }
  // Writes each event as name>target, followed by its payload as JSON, so a text payload appears
  // in quotes and a null one is left out. The record is emptied, so a second call shows only newer
  // events.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : ctx_.taken()) names.push_back(e.name + ">" + e.to + (e.payload.is_null() ? "" : " " + e.payload.dump()));
    return names;
  }
  void sites(std::vector<std::string> list) { ASSERT_TRUE(run("browser_set_external_sites", {{"sites", list}}).ok()); }

  std::shared_ptr<FakeApps> apps_ = std::make_shared<FakeApps>();
};

TEST_F(OutsideOpening, AppLinksAreTheSchemesTheBrowserDoesNotShow) {
  // The scheme is compared without regard to case. A text with no colon and one with nothing
  // before the colon also count as app links, since neither names a scheme the browser shows.
  for (const char* url : {"mailto:a@b.c", "zoommtg://join?x=1", "MS-Teams:x", "no-scheme-here", ":x"})
    EXPECT_TRUE(is_app_link(url)) << url;
  for (const char* url : {"https://a.b/", "HTTP://a.b/", "about:blank", "blob:https://a.b/1", "data:text/html,x",
                          "javascript:void(0)", "file:///tmp/x", "velmar-escape:abc"})
    EXPECT_FALSE(is_app_link(url)) << url;
}

TEST_F(OutsideOpening, ListedSitesAndTheNamesBelowThemOpenOutside) {
  // Pasted entries may carry no-break or ideographic spaces around them.
  sites({"  Example.COM ", "www.news.org", "", std::string(256, 'a'), "\u00a0Shop.Test\u3000", "\u00a0"});
  EXPECT_EQ(copy_of(SHARED().external_sites), (std::vector<std::string>{"example.com", "www.news.org", "shop.test"}));
  struct Case {
    const char* url;
    bool outside;
  };
  const Case cases[] = {
      {"https://example.com/x", true},       {"https://WWW.Example.com/", true},
      {"http://a.b.example.com/", true},     {"https://badexample.com/", false},
      {"https://www.www.example.com/", true},  // reduced once, then below ".example.com"
      {"https://example.com.evil.net/", false}, {"mailto:me@example.com", false},
      {"https://news.org/", false},          {"https://www.news.org/", false},  // "www." dropped: news.org
      {"https://www.www.news.org/", true},   {"https://a.www.news.org/", true},
      {"https://www.shop.test/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_outside(c.url), c.outside) << c.url;
}

TEST_F(OutsideOpening, TheSettingsKeepOnlyWhatTheirRulesAllow) {
  std::vector<std::string> ids{"", std::string(256, 'x'), "Keep.Case ", "dup", "dup"};
  // Five ids stand ahead of these, so the first 200 places end at id194 and id195 is the first one
  // cut off.
  for (int i = 0; i < 245; ++i) ids.push_back("id" + std::to_string(i));
  ASSERT_TRUE(run("browser_set_trusted_apps", {{"bundleIds", ids}}).ok());
  const auto trusted = copy_of(SHARED().trusted_apps);
  // Unlike site names, ids keep their case and even a trailing space, as they have to match an
  // application's id exactly.
  EXPECT_TRUE(trusted.contains("Keep.Case ") && trusted.contains("dup") && trusted.contains("id194"));
  EXPECT_FALSE(trusted.contains("id195") || trusted.contains(""));
  EXPECT_EQ(trusted.size(), 197u);  // of the first 200: two dropped, one repeat collapsed
}

TEST_F(OutsideOpening, TheChosenBrowserIsKeptOnlyWhenItFits) {
  ASSERT_TRUE(run("browser_set_external", {{"id", "owl.desktop"}}).ok());
  EXPECT_EQ(copy_of(SHARED().external_browser), "owl.desktop");
  // A value that is too long clears the choice; the earlier owl.desktop is not kept.
  ASSERT_TRUE(run("browser_set_external", {{"id", std::string(257, 'o')}}).ok());
  EXPECT_EQ(copy_of(SHARED().external_browser), "");
  // The length is given because the text would otherwise end at the NUL, and the case would test a
  // plain "a".
  EXPECT_EQ(kept_external_browser(std::string("a\0b", 3)), "");
  // 256 bytes is the longest id kept; the 257 above are one too many.
  EXPECT_EQ(kept_external_browser(std::string(256, 'o')), std::string(256, 'o'));
}

TEST_F(OutsideOpening, AnAddressLeavingTheAppNeverComesBackToIt) {
  struct Case {
    const char* chosen;
    DesktopApp standard;
    std::vector<DesktopApp> others;
    const char* gets;  // nullptr: no application, as the desktop's opener says it
  };
  // The chosen application comes first if it is installed and is not this app, then the desktop's
  // default unless that is this app, then the first other handler. With this app as default and
  // the list {kSelf, kOwl, kFox}, Owl gets the address by its place in the list, although Fox
  // sorts first by name.
  const Case cases[] = {
      {"", kFox, {kFox, kSelf, kOwl}, "fox.desktop"},              // the desktop's default
      {"owl.desktop", kFox, {kFox, kSelf, kOwl}, "owl.desktop"},   // the chosen one, installed
      {"gone.desktop", kFox, {kFox, kSelf}, "fox.desktop"},        // chosen, since removed
      {"com.velmar.app.desktop", kFox, {kFox, kSelf}, "fox.desktop"},
      {"", kSelf, {kSelf, kOwl, kFox}, "owl.desktop"},             // this app is the default
      {"gone.desktop", kSelf, {kSelf, kFox}, "fox.desktop"},
      {"", kSelf, {kSelf}, nullptr},                               // nothing else can
      {"", {}, {}, nullptr},                                       // no browser at all
  };
  for (const auto& c : cases) {
    store(SHARED().external_browser, std::string(c.chosen));
    // An empty id stands for a desktop without a default, so the entry is removed and default_for
    // finds nothing.
    if (c.standard.id.empty())
      apps_->defaults.erase("https");
    else
      apps_->defaults["https"] = c.standard;
    apps_->handlers["https"] = c.others;
    auto handler = outside_handler(*apps_, "https://example.com/");
    if (c.gets) {
      ASSERT_TRUE(handler) << c.chosen << " " << c.standard.id;
      EXPECT_EQ(handler->id, c.gets) << c.chosen << " " << c.standard.id;
    } else {
      ASSERT_FALSE(handler) << c.standard.id;
      EXPECT_EQ(handler.error(), "The system could not open the target");
    }
  }
}

TEST_F(OutsideOpening, TheListOfBrowsersLeavesThisAppOutAndSortsByName) {
  const DesktopApp bare{"bare.desktop", "/apps/bare.desktop", ""};
  // An application without a name is listed under its id, and the repeats of Owl and Fox collapse.
  // The order ignores case: comparing bytes would put "Fox" ahead of "bare.desktop".
  const auto listed = external_browsers({kFox, kSelf, kOwl, bare, kOwl, kFox});
  const std::vector<ExternalBrowser> expected{{"bare.desktop", "bare.desktop"}, {"fox.desktop", "Fox"}, {"owl.desktop", "owl"}};
  EXPECT_EQ(listed, expected);
  auto answer = run("browser_list_external");
  ASSERT_TRUE(answer.ok());
  // These are the https handlers from SetUp with this app taken out.
  EXPECT_EQ(answer->dump(), R"([{"id":"fox.desktop","name":"Fox"},{"id":"owl.desktop","name":"owl"}])");
}

TEST_F(OutsideOpening, AnAppLinkAsksOnceAndAlwaysOpenTrustsAtOnce) {
  on_main([&] { offer_app_link(ctx_, "zoommtg://join?x=1"); });
  // The application is looked up away from the main thread, so the case waits for the prompt
  // before it makes the next offer.
  EXPECT_EQ(apps_->prompts(1), std::vector<std::string>{"meet.desktop"});
  // While the prompt is up every further link is dropped, not queued.
  on_main([&] { offer_app_link(ctx_, "mailto:a@b.c"); });
  on_main([&] {
    // Still a single callback, so the mailto link offered in the meantime left no prompt behind.
    ASSERT_EQ(apps_->pending.size(), 1u);
    apps_->pending[0](AppLinkAnswer::AlwaysOpen);
  });
  EXPECT_EQ(apps_->launches(1), std::vector<std::string>{"meet.desktop zoommtg://join?x=1"});
  EXPECT_EQ(event_names(), std::vector<std::string>{R"(browser://trust-app>main {"bundleId":"meet.desktop","name":"Meet"})"});
  // Trusted before the interface sends the list back: no second prompt.
  on_main([&] { offer_app_link(ctx_, "mailto:c@d.e"); });
  // Trust belongs to the application and not to the scheme: Meet was trusted through a zoommtg
  // link and now opens a mailto link unasked.
  EXPECT_EQ(apps_->launches(2)[1], "meet.desktop mailto:c@d.e");
  EXPECT_EQ(apps_->asked.size(), 1u);
  EXPECT_FALSE(SHARED().app_link_prompt_open.load());
}

TEST_F(OutsideOpening, ACancelledOrUnhandledLinkOpensNothing) {
  on_main([&] { offer_app_link(ctx_, "mailto:a@b.c"); });
  // Called for its wait alone: pending[0] exists only once the prompt has been made.
  apps_->prompts(1);
  on_main([&] { apps_->pending[0](AppLinkAnswer::Cancel); });
  // A link of this app's own, and one nobody handles, end the offer silently.
  // Each ends on the pool; the next is made once it has, or it would be
  // dropped as made while an offer is open.
  const auto offer_ends = [&](const std::string& url) {
    on_main([&] { offer_app_link(ctx_, url); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The flag is cleared on another thread, so it is polled, with a limit of ten seconds to keep
    // a stuck offer from hanging the case.
    while (SHARED().app_link_prompt_open.load() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(SHARED().app_link_prompt_open.load()) << url;
  };
  // The default for this scheme is this app itself, which must not be handed its own link.
  offer_ends("velmar://x");
  offer_ends("nobody:x");
  // With "mailto:" in front the address is 7 bytes over the limit, so it is refused although
  // mailto has a default application.
  offer_ends("mailto:" + std::string(kMaxWebAddressBytes, 'a'));
  // The next link asks again, so the offers above all ended.
  on_main([&] { offer_app_link(ctx_, "mailto:b@b.c"); });
  // Two prompts in all, the cancelled one and this one, so none of the three offers between them
  // reached the user.
  EXPECT_EQ(apps_->prompts(2), (std::vector<std::string>{"meet.desktop", "meet.desktop"}));
  EXPECT_TRUE(apps_->launched.empty());
  EXPECT_TRUE(event_names().empty());
}

TEST_F(OutsideOpening, HandedOverAddressesWaitForTheInterfaceSixteenAtMost) {
  int raised = 0;
  // Neither of these is accepted: the first is not a web address and the second carries a user
  // name and password. They take up no place among the sixteen.
  std::vector<std::string> urls{"mailto:x@y.z", "https://user:pw@a.b/"};
  // Seventeen valid addresses for sixteen places: the oldest, ending in /1, is pushed out, so the
  // list runs from /2 to /17.
  for (int i = 1; i <= 17; ++i) urls.push_back("https://site.test/" + std::to_string(i));
  on_main([&] { receive(ctx_, urls, [&] { ++raised; }); });
  // The app is raised once for the whole batch, and the interface likewise gets a single event.
  // That event carries no addresses; the interface fetches them with the command below.
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(event_names(), std::vector<std::string>{"browser://incoming-url>main"});
  auto taken = run("browser_take_incoming_urls");
  ASSERT_TRUE(taken.ok());
  ASSERT_EQ(taken->size(), 16u);
  EXPECT_EQ((*taken)[0], "https://site.test/2");
  EXPECT_EQ((*taken)[15], "https://site.test/17");
  // Taking the addresses empties the list, so none is opened twice.
  EXPECT_EQ(run("browser_take_incoming_urls")->size(), 0u);
}

TEST_F(OutsideOpening, AHandedOverExternalSiteGoesOutsideWithoutRaisingTheApp) {
  sites({"example.com"});
  int raised = 0;
  on_main([&] { receive(ctx_, {"https://www.example.com/a"}, [&] { ++raised; }); });
  EXPECT_EQ(apps_->launches(1), std::vector<std::string>{"fox.desktop https://www.example.com/a"});
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(event_names(), std::vector<std::string>{R"(browser://notice>browser-controls "Opened outside Velmar")"});
  // The address went to the other application and must not also wait for the interface.
  EXPECT_EQ(run("browser_take_incoming_urls")->size(), 0u);
}

TEST_F(OutsideOpening, AHandedOverDocumentGoesToAnotherApplication) {
  // This app is the default for documents here, so the file has to go to the next handler, Owl.
  apps_->defaults["file"] = kSelf;
  apps_->handlers["file"] = {kSelf, kOwl};
  int raised = 0;
  on_main([&] { receive(ctx_, {"file:///tmp/page.html"}, [&] { ++raised; }); });
  EXPECT_EQ(apps_->launches(1), std::vector<std::string>{"owl.desktop file:///tmp/page.html"});
  EXPECT_EQ(raised, 0);
  // Unlike a listed web site, a document passed on sends no notice.
  EXPECT_TRUE(event_names().empty());
}

TEST_F(OutsideOpening, OpenExternalSendsTheCurrentPageToTheInterface) {
  // No page has been opened yet, so the stored state has no address to send and the command
  // refuses.
  auto refused = run("browser_open_external");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Unsupported web address");
  store(SHARED().state, BrowserState{.url = "https://a.b/p?q"});
  ASSERT_TRUE(run("browser_open_external").ok());
  // The command launches nothing itself. It sends the address to the main interface, as a JSON
  // text and with its query kept.
  EXPECT_EQ(event_names(), std::vector<std::string>{R"(browser://open-external>main "https://a.b/p?q")"});
}

TEST_F(OutsideOpening, NavigatingToAnExternalSiteOpensItOutside) {
  sites({"example.com"});
  // With a page present the address could have been loaded in it, so the empty url below shows
  // that navigate_page was not called.
  host_->page = true;
  ASSERT_TRUE(run("browser_navigate", {{"url", "https://example.com/x"}}).ok());
  EXPECT_EQ(apps_->launches(1), std::vector<std::string>{"fox.desktop https://example.com/x"});
  EXPECT_EQ(host_->url, "");
  EXPECT_EQ(event_names(), std::vector<std::string>{R"(browser://notice>browser-controls "Opened outside Velmar")"});
}

}  // namespace
}  // namespace velmar::browser
