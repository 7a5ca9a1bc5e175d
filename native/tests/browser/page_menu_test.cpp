// The page menu's items and what choosing them sends to the interface,
// over the recording host. The command cases each run in a process of
// their own: the browser's shared state is process-wide.
#include <gtest/gtest.h>

#include <future>

#include "browser/context_link.hpp"
#include "browser/menu_lists.hpp"
#include "browser/page_clips.hpp"
#include "browser/page_menu.hpp"
#include "browser/shared.hpp"
#include "browser/site_keys.hpp"
#include "command_fixture.hpp"

namespace velmar::browser {
namespace {

// Tag, title and check mark of each item, a submenu's items after its holder.
std::vector<std::string> shown(const std::vector<PageMenuItem>& items) {
  std::vector<std::string> out;
  for (const PageMenuItem& i : items) {
    out.push_back(std::to_string(i.tag) + " " + i.title + (i.checked ? " [on]" : ""));
    // The two leading spaces set submenu items apart from top-level ones. One level is followed; a
    // submenu inside a submenu would not appear.
    for (const PageMenuItem& s : i.submenu) out.push_back("  " + std::to_string(s.tag) + " " + s.title + (s.checked ? " [on]" : ""));
  }
  return out;
}

TEST(PageMenuItems, FollowWhatTheMenuAndThePageHold) {
  const std::vector<MenuProjectRow> two{{"p1", "Alpha", false}, {"p2", "Beta", true}};
  struct Case {
    const char* name;
    // The inner pair says whether there is a selection and whether there is a link. Then come the
    // page's address, whether it is in the quick links, and the project rows.
    MenuFacts facts;
    std::vector<std::string> want;
  };
  // The order of the items is fixed and does not follow the tags: 5 stands before 4. Project tags
  // are 1000 plus the row's position, under a holder with tag 0. Without an address the quick link
  // and project items disappear, even though projects exist, while "Add Page to Resources" stays.
  const std::vector<Case> cases = {
      {"nothing under the pointer", {{false, false}, "https://a.test/", false, {}},
       {"4 Add Page to Resources", "6 Add to Quick Links"}},
      {"a selection", {{true, false}, "https://a.test/", true, {}},
       {"1 Add to Tasks", "2 Add to Notes", "3 Add to Document", "4 Add Page to Resources",
        "6 Add to Quick Links [on]"}},
      {"a link and projects", {{false, true}, "https://a.test/", false, two},
       {"5 Add Link to Resources", "4 Add Page to Resources", "6 Add to Quick Links",
        "0 Connect Webpage to Project", "  1000 Alpha", "  1001 Beta [on]"}},
      {"a blank page", {{true, true}, std::nullopt, false, two},
       {"1 Add to Tasks", "2 Add to Notes", "3 Add to Document", "5 Add Link to Resources",
        "4 Add Page to Resources"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(page_menu_items(c.facts)), c.want) << c.name;
}

TEST(PageMenuReading, ClipTextsIconsAndLinks) {
  const std::string long_text(25000, 'x');
  // Text is trimmed at both ends and cut to 20000 characters. The last row has 20001 characters
  // and loses its z, but keeps 20001 bytes because its first letter takes two.
  const std::vector<std::pair<std::string, std::string>> clips = {
      {R"("  two words \n")", "two words"},
      {"not json  ", "not json"},  // a raw result still makes a clip
      {R"(" \t\n ")", ""},
      {"\"" + long_text + "\"", std::string(20000, 'x')},
      {"\"\u00e9" + std::string(19999, 'y') + "z\"", "\u00e9" + std::string(19999, 'y')},
  };
  for (const auto& [result, want] : clips) EXPECT_EQ(clip_text(result), want) << result.substr(0, 40);

  // This address is 15 + 3000 = 3015 characters long. It is refused outright, since a shortened
  // address would point somewhere else.
  const std::string far = "https://a.test/" + std::string(3000, 'i');
  const std::vector<std::pair<std::string, std::optional<std::string>>> icons = {
      {R"("https://a.test/i.png")", "https://a.test/i.png"},
      {"\"" + far + "\"", std::nullopt},
      {R"("data:image/png;base64,AAAA")", std::nullopt},
      {R"("")", std::nullopt},
      {"https://a.test/i.png", std::nullopt},  // not a JSON string
  };
  for (const auto& [result, want] : icons) EXPECT_EQ(icon_from_result(result), want) << result.substr(0, 40);

  // Like a find answer, the link may be an object or a string that holds one. Runs of whitespace
  // in the text become one space, and 300 characters are cut to 200. A missing text is accepted, a
  // missing address or a `javascript:` one is not.
  const std::vector<std::pair<std::string, std::optional<ContextLink>>> links = {
      {R"({"href":"https://a.test/x","text":"  to \n  x  "})", ContextLink{"https://a.test/x", "to x"}},
      {R"("{\"href\":\"https://a.test/x\"}")", ContextLink{"https://a.test/x", ""}},
      {R"j({"href":"javascript:alert(1)","text":"x"})j", std::nullopt},
      {R"({"text":"x"})", std::nullopt},
      {"null", std::nullopt},
      {"{", std::nullopt},
      {R"({"href":"https://a.test/","text":")" + std::string(300, 'w') + "\"}",
       ContextLink{"https://a.test/", std::string(200, 'w')}},
  };
  for (const auto& [result, want] : links) EXPECT_EQ(context_link(result), want) << result.substr(0, 40);
}

// Choosing an item that needs something from the page takes two steps: `choose()` makes the host
// record a script, and `answer()` supplies its result, after which the event is sent. A case that
// leaves out `answer()` sees the state in between.
class PageMenuCommands : public test_support::HostedCommands {
 protected:
  void SetUp() override {
    HostedCommands::SetUp();
    // Menu choices find the context through this shared pointer; while it is null they do nothing.
    SHARED().app.store(&ctx_);
    host_->page = true;
    host_->url = "https://www.a.test/page/";
    // The spaces show which events trim the title: quick links and projects do, clips do not.
    host_->reading.title = "  A page  ";
  }
  // Opens the menu and chooses `tag`, as the window layer does.
  std::vector<PageMenuItem> open_menu(MenuContext context = {}) {
    std::vector<PageMenuItem> items;
    // The items are filled in by reference and returned right after, so this relies on `on_thread`
    // finishing the call before it returns.
    host_->on_thread([&] { items = page_menu_for(*host_, context); });
    return items;
  }
  // `was_on` is the check mark the item had when the menu was shown. It decides between adding and
  // removing.
  void choose(int tag, bool was_on = false) {
    host_->on_thread([&] { choose_page_menu_item(*host_, tag, was_on); });
  }
  // Gives the last evaluation its answer.
  void answer(std::optional<std::string> text) {
    // This answers the newest evaluation, so a choice that runs a script must come first.
    host_->on_thread([&] { host_->answers.back()(std::move(text)); });
  }
  // Name, payload and receiver become one string, so a comparison also covers the order of events
  // and of payload fields.
  std::vector<std::string> named(const std::vector<test_support::RecordingContext::Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name + " " + e.payload.dump() + " to " + e.to);
    return out;
  }
};

TEST_F(PageMenuCommands, QuickLinksKeepTheFirstThousandKeysAndToggleFromTheMenu) {
  // The refused address still counts towards the first thousand: 1000 - 1 = 999 keys are stored,
  // and the last one is number 998.
  std::vector<std::string> urls{"ftp://skipped.test/"};
  for (int i = 0; i < 1500; ++i) urls.push_back("https://q.test/" + std::to_string(i));
  ASSERT_TRUE(run("browser_set_quick_links", {{"urls", urls}}).ok());
  const auto keys = copy_of(SHARED().quick_links);
  EXPECT_EQ(keys.size(), 999u);
  EXPECT_TRUE(keys.contains(*quick_link_key("https://q.test/998")));
  EXPECT_FALSE(keys.contains(*quick_link_key("https://q.test/999")));

  // With nothing under the pointer the menu has two items, and the quick link is the second.
  EXPECT_FALSE(open_menu()[1].checked);
  choose(kMenuQuickLink, false);
  // The stored set changes at the moment of choosing, while the event waits for the icon. A menu
  // opened in between would already show the mark.
  EXPECT_TRUE(page_in_quick_links("https://a.test/page"));
  ASSERT_EQ(host_->scripts.size(), 1u);
  EXPECT_EQ(host_->scripts[0], icon_script());
  EXPECT_TRUE(ctx_.taken().empty()) << "sent before the icon was read";
  answer(R"("https://a.test/icon.png")");
  EXPECT_EQ(named(ctx_.taken()),
            std::vector<std::string>{R"(browser://quick-link {"url":"https://www.a.test/page/","title":"A page",)"
                                     R"("icon":"https://a.test/icon.png","keep":true} to main)"});
  EXPECT_TRUE(open_menu()[1].checked);

  // Chosen while on, it removes the page at once, without reading an icon.
  choose(kMenuQuickLink, true);
  EXPECT_FALSE(page_in_quick_links("https://a.test/page"));
  // The count is still that of the first choice, so removing evaluated no script.
  EXPECT_EQ(host_->scripts.size(), 1u);
  EXPECT_EQ(named(ctx_.taken()), std::vector<std::string>{R"(browser://quick-link {"url":"https://www.a.test/page/",)"
                                                          R"("title":"A page","icon":null,"keep":false} to main)"});
  // A page whose icon is unusable is still added.
  choose(kMenuQuickLink, false);
  answer(R"("data:image/png;base64,AAAA")");
  auto events = ctx_.taken();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].payload["icon"].is_null());
  EXPECT_EQ(events[0].payload["keep"], true);
}

TEST_F(PageMenuCommands, ProjectsAreStoredAsTheMenuShowsThem) {
  Json projects = Json::array();
  projects.push_back({{"id", ""}, {"name", "skipped"}, {"keys", Json::array()}});
  // A key of 16385 characters is too long to keep but takes a place, so key0 to key998 fill the
  // other 999.
  Json keys = Json::array({std::string(16385, 'k')});
  for (int i = 0; i < 1100; ++i) keys.push_back("key" + std::to_string(i));
  projects.push_back({{"id", "p0"}, {"name", "  " + std::string(100, 'n') + " "}, {"keys", keys}});
  // With p0 this makes 205 projects with a usable id, of which 200 are stored. The skipped one at
  // the front takes no place, unlike a skipped key or quick link, so the last is p199.
  for (int i = 1; i < 205; ++i)
    projects.push_back({{"id", "p" + std::to_string(i)}, {"name", "P"}, {"keys", Json::array()}});
  ASSERT_TRUE(run("browser_set_projects", {{"projects", projects}}).ok());
  const auto stored = copy_of(SHARED().projects);
  ASSERT_EQ(stored.size(), 200u);
  EXPECT_EQ(stored[0].id, "p0");
  // The name is trimmed before it is cut to 80 characters; otherwise the leading spaces would use
  // up two of them.
  EXPECT_EQ(stored[0].name, std::string(80, 'n'));
  // The key too long to keep counted towards the first 1000.
  EXPECT_EQ(stored[0].keys.size(), 999u);
  EXPECT_TRUE(stored[0].keys.contains("key998"));
  EXPECT_FALSE(stored[0].keys.contains("key999"));
  EXPECT_EQ(stored.back().id, "p199");

  // An element that does not decode changes nothing.
  auto bad = run("browser_set_projects", {{"projects", Json::array({Json{{"id", "x"}, {"name", 1}, {"keys", Json::array()}}})}});
  EXPECT_EQ(error_of(bad), "invalid args `projects` for command `browser_set_projects`: field `name` expected a string");
  // The list from the first call is intact, so decoding has to succeed before the stored projects
  // are replaced.
  EXPECT_EQ(copy_of(SHARED().projects).size(), 200u);
}

TEST_F(PageMenuCommands, ConnectingAndDisconnectingAPageFromTheSubmenu) {
  Json projects = Json::array();
  // A `site:` key matches by host, so Work is marked although it does not hold this page's own
  // key.
  projects.push_back({{"id", "work"}, {"name", "Work"}, {"keys", Json::array({"site:a.test"})}});
  projects.push_back({{"id", "home"}, {"name", "Home"}, {"keys", Json::array()}});
  ASSERT_TRUE(run("browser_set_projects", {{"projects", projects}}).ok());
  auto items = open_menu();
  ASSERT_EQ(items.back().tag, kMenuProjectHolder);
  EXPECT_EQ(shown({items.back()}), (std::vector<std::string>{"0 Connect Webpage to Project", "  1000 Work [on]",
                                                              "  1001 Home"}));
  // The submenu's positions stand for the ids of the menu that was built,
  // even when the list changes before the choice.
  ASSERT_TRUE(run("browser_set_projects", {{"projects", Json::array({projects[1], projects[0]})}}).ok());
  // In the menu that was built, position 1 is Home; in the list as it now stands, it is Work. The
  // event must name Home.
  choose(kProjectTagBase + 1, false);
  EXPECT_EQ(named(ctx_.taken()), std::vector<std::string>{R"(browser://project-page {"projectId":"home",)"
                                                          R"("url":"https://www.a.test/page/","title":"A page","keep":true} to main)"});
  // Home is now at index 0. Connecting adds the key of this one page, not a `site:` key.
  EXPECT_EQ(copy_of(SHARED().projects)[0].keys, std::set<std::string>{*quick_link_key("https://a.test/page")});

  // Disconnecting drops every match key of the page, not only its own.
  items = open_menu();
  choose(kProjectTagBase + 1, true);
  // The key that goes is `site:a.test`, which had matched the page by its host.
  EXPECT_TRUE(copy_of(SHARED().projects)[1].keys.empty());
  EXPECT_EQ(ctx_.taken().at(0).payload["keep"], false);
  // A position past the submenu does nothing.
  choose(kProjectTagBase + 7, false);
  EXPECT_TRUE(ctx_.taken().empty());
}

TEST_F(PageMenuCommands, ClipsCarryTheSelectionAndTheLastState) {
  choose(kMenuAddToNotes);
  ASSERT_EQ(host_->scripts.size(), 1u);
  EXPECT_EQ(host_->scripts[0], selection_script());
  // Taking these events here leaves the clip alone in the list for the comparison below.
  auto states = ctx_.taken();  // the refresh sent the page's state first
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states[0].name, "browser://state");
  answer(R"("  picked words  ")");
  EXPECT_EQ(named(ctx_.taken()), std::vector<std::string>{R"(browser://clip {"target":"note","text":"picked words",)"
                                                          R"("url":"https://www.a.test/page/","title":"  A page  "} to main)"});
  struct Case {
    int tag;
    std::optional<std::string> result;
    bool sent;
  };
  // A selection of whitespace or an evaluation without a result sends nothing, while a result that
  // is not JSON is used as it is. The exact counts also show that an unchanged state is not sent
  // again.
  for (const Case& c : {Case{kMenuAddToTasks, R"(" \n ")", false}, Case{kMenuAddToDocument, std::nullopt, false},
                        Case{kMenuAddToTasks, "raw text", true}}) {
    choose(c.tag);
    answer(c.result);
    EXPECT_EQ(ctx_.taken().size(), c.sent ? 1u : 0u) << c.result.value_or("none");
  }
}

TEST_F(PageMenuCommands, LinksAndPagesGoToTheResources) {
  choose(kMenuAddLink);
  EXPECT_EQ(host_->scripts.back(), context_link_script());
  answer(R"({"href":"https://b.test/doc","text":" The\ndoc "})");
  // For a link the navigation and sound flags are false, and the title is the link's text with its
  // line break turned into a space.
  EXPECT_EQ(named(ctx_.taken()),
            std::vector<std::string>{R"(browser://add-resource {"url":"https://b.test/doc","title":"The doc",)"
                                     R"("canGoBack":false,"canGoForward":false,"loading":false,"muted":false} to main)"});
  choose(kMenuAddLink);
  // A refused address is reported to the controls as a notice, and the main window gets no event.
  answer(R"({"href":"file:///etc/passwd","text":"x"})");
  EXPECT_EQ(named(ctx_.taken()), std::vector<std::string>{R"(browser://notice "Couldn't read that link" to browser-controls)"});

  host_->reading.can_go_back = true;
  ASSERT_TRUE(run("browser_request_add_resource").ok());
  auto events = ctx_.taken();
  ASSERT_FALSE(events.empty());
  // The resource is the last event, because others, such as the page's state, may come before it.
  EXPECT_EQ(events.back().name, "browser://add-resource");
  EXPECT_EQ(events.back().payload["url"], "https://www.a.test/page/");
  EXPECT_EQ(events.back().payload["canGoBack"], true);
  // A blank page has no address to add.
  host_->url = "about:blank";
  EXPECT_EQ(error_of(run("browser_request_add_resource")), "Unsupported web address");
  EXPECT_TRUE(ctx_.taken().back().name != "browser://add-resource");
}

TEST_F(PageMenuCommands, NothingHappensBeforeTheFirstShowOrWithoutAPage) {
  SHARED().app.store(nullptr);
  // The tags cover a clip, the page, a link, the quick link and a project, so each kind of choice
  // has to check the pointer.
  for (int tag : {1, 4, 5, 6, 1000}) choose(tag);
  EXPECT_TRUE(host_->scripts.empty());
  EXPECT_TRUE(ctx_.taken().empty());
  SHARED().app.store(&ctx_);
  host_->page = false;
  // These two choices begin by evaluating a script, which needs a page. Without one they end
  // quietly, with no notice sent.
  for (int tag : {1, 5}) choose(tag);
  EXPECT_TRUE(host_->scripts.empty());
  EXPECT_TRUE(ctx_.taken().empty());
}

}  // namespace
}  // namespace velmar::browser
