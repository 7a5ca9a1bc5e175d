/*
 * Traces the bubble's feed from JSON text to the rows of the tray list and on to what a pointer
 * does with them. BubbleFeed takes in a whole object or keeps the one it had; next_project_filter
 * narrows the stored choice to the Projects in that feed, and the filtered entries and label go
 * into TrayListInput. build_tray_list lays these out as items with frames, measuring text through
 * FixedMeasure so that the expected numbers hold without real fonts. TrayListPointer looks up
 * points among the same items, opening rows on release and the filter menu on press. Feed values
 * are read by type, so an odd entry costs at most its own part.
 */
#include <gtest/gtest.h>

#include "panels/bubble_feed.hpp"
#include "panels/tray_list.hpp"

namespace velmar::panels {
namespace {

// Every character 6 points wide; a title wraps every 40 characters onto
// lines 16 high.
class FixedMeasure : public TrayTextMeasure {
 public:
  double section_title_width(const std::string& t) override { return 6.0 * double(t.size()); }
  double chip_label_width(const std::string& t) override { return 6.0 * double(t.size()); }
  // The width is ignored. The line count is 1 + size / 40 in whole numbers, so 57 characters take
  // two lines, 32 high.
  double title_height(const std::string& t, double) override { return 16.0 * double(1 + t.size() / 40); }
};

BubbleFeed feed_of(const char* text) {
  BubbleFeed f;
  // An ASSERT cannot be used in a function that returns a value, so a refused text is only noted
  // and an empty feed is returned.
  EXPECT_TRUE(f.accept(text)) << text;
  return f;
}

TrayListInput input_for(const BubbleFeed& f, const Json& stored_filter = nullptr) {
  // The stored choice is never used directly: the rows, the filtered flag and the chip's label all
  // come from the same narrowed filter and cannot disagree.
  const auto filter = next_project_filter(f, stored_filter);
  return {f.has_feed(), f.ready(), true, true, f.inbox_files(), filtered_next_files(f, filter), !filter.empty(),
          filter_label(f, filter), 296};
}

std::vector<std::string> texts(const TrayListModel& m) {
  std::vector<std::string> out;
  for (const auto& i : m.items) out.push_back(i.text + (i.detail.empty() ? "" : "/" + i.detail));
  return out;
}

TEST(BubbleFeedReader, KeepsThePreviousFeedForAnythingButAnObject) {
  BubbleFeed f;
  EXPECT_FALSE(f.has_feed());
  ASSERT_TRUE(f.accept(R"({"ready":true,"inbox":["s",3,{"path":"/a"},{"path":"/b"}],"accent":"#00ff00"})"));
  for (const char* bad : {"[1,2]", "not json", "", "\"text\"", "{\"a\":"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(f.accept(bad));
    // The first feed was ready, so a refused text must not have reset that.
    EXPECT_TRUE(f.ready());
  }
  // The byte 0xff cannot occur in UTF-8, so this is refused although its JSON structure is
  // complete.
  EXPECT_FALSE(f.accept(std::string("{\"a\":\"\xff\"}")));
  const auto inbox = f.inbox_files();
  // The text and the number in the list are skipped; the objects keep their order.
  ASSERT_EQ(inbox.size(), 2u);
  EXPECT_EQ(inbox[0]["path"], "/a");
  EXPECT_EQ(inbox[1]["path"], "/b");
  // A new feed replaces the old one whole.
  ASSERT_TRUE(f.accept("{}"));
  EXPECT_FALSE(f.ready());
  EXPECT_TRUE(f.inbox_files().empty());
}

TEST(BubbleFeedReader, ReadsTheAccentOrFallsBackToTheDefault) {
  struct Case {
    const char* feed;
    Colour accent;
  };
  const Colour green{0, 1, 0, 1};
  // The leading # may be missing, but six digits are needed: five, or a number in place of the
  // text, give the default.
  const Case cases[] = {
      {R"({"accent":"#00ff00"})", green}, {R"({"accent":"00ff00"})", green},
      {R"({"accent":"0ff00"})", kDefaultAccent}, {R"({"accent":255})", kDefaultAccent},
      {R"({})", kDefaultAccent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed);
    EXPECT_EQ(feed_of(c.feed).accent(), c.accent);
  }
  EXPECT_EQ(BubbleFeed().accent(), kDefaultAccent);
}

// Holds odd values on purpose: Project c has a number for a name, /3 lists no Projects, and /4 has
// a text where a list belongs.
constexpr const char* kProjects = R"({"ready":true,
  "projects":[{"id":"a","name":"Alpha"},{"id":"b","name":"Beta"},{"id":"c","name":7}],
  "next":[{"path":"/1","title":"one","projectIds":["a"]},{"path":"/2","title":"two","projectIds":["b","c"]},
          {"path":"/3","title":"three"},{"path":"/4","title":"four","projectIds":"b"}]})";

TEST(NextProjectFilter, FollowsTheFeedsProjectsAndLabelsTheChip) {
  const BubbleFeed f = feed_of(kProjects);
  struct Case {
    Json stored;
    std::vector<std::string> filter;
    std::string label;
    std::vector<std::string> paths;
  };
  // Ids that the feed does not know are dropped, and the rest take the order of the feed's
  // Projects, so a stored b, a comes back as a, b. An entry passes when one of its Projects is
  // chosen, which is why /2 shows under b and under c. /4 matches no filter, since its projectIds
  // is no list, but it still shows when nothing is filtered.
  const Case cases[] = {
      {nullptr, {}, "All Projects", {"/1", "/2", "/3", "/4"}},
      {Json::array(), {}, "All Projects", {"/1", "/2", "/3", "/4"}},
      {"b", {}, "All Projects", {"/1", "/2", "/3", "/4"}},
      {{"b", "zz"}, {"b"}, "Beta", {"/2"}},
      {{"b", "a"}, {"a", "b"}, "2 Projects", {"/1", "/2"}},
      // A Project whose name is no text is labelled by the count.
      {{"c"}, {"c"}, "1 Projects", {"/2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    const auto filter = next_project_filter(f, c.stored);
    EXPECT_EQ(filter, c.filter);
    EXPECT_EQ(filter_label(f, filter), c.label);
    std::vector<std::string> paths;
    for (const auto& e : filtered_next_files(f, filter)) paths.push_back(e["path"]);
    EXPECT_EQ(paths, c.paths);
  }
}

TEST(NextProjectFilter, MenuAndTogglesRewriteTheStoredChoice) {
  const BubbleFeed f = feed_of(kProjects);
  const auto menu = filter_menu(f, {"b"});
  ASSERT_EQ(menu.size(), 4u);  // All, separator, Alpha, Beta; no item for a name that is no text
  EXPECT_EQ(menu[0].title, "All Projects");
  EXPECT_FALSE(menu[0].checked);
  EXPECT_TRUE(menu[1].separator);
  EXPECT_EQ(menu[2].title, "Alpha");
  EXPECT_FALSE(menu[2].checked);
  EXPECT_EQ(menu[3].id, "b");
  EXPECT_TRUE(menu[3].checked);
  // No chosen Project is the same as all of them, so the first item carries the mark.
  EXPECT_TRUE(filter_menu(f, {})[0].checked);
  // A feed without Projects leaves "All Projects" alone, with no separator after it.
  EXPECT_EQ(filter_menu(feed_of("{}"), {}).size(), 1u);
  for (const auto& item : menu) EXPECT_EQ(item.enabled, !item.separator) << item.title;

  // A Project named by text but without a text id is shown, yet choosing it
  // must neither clear the filter nor toggle anything.
  const auto odd = filter_menu(feed_of(R"({"projects":[{"id":5,"name":"Five"},{"id":"a","name":"Alpha"}]})"), {"a"});
  ASSERT_EQ(odd.size(), 4u);
  EXPECT_EQ(odd[2].title, "Five");
  EXPECT_FALSE(odd[2].id);
  EXPECT_FALSE(odd[2].enabled);
  EXPECT_FALSE(odd[2].checked);
  EXPECT_TRUE(odd[3].enabled);
  EXPECT_TRUE(odd[3].checked);

  EXPECT_EQ(toggled_filter({"a", "b"}, "a"), Json({"b"}));
  // Removing the last id stores null, not an empty list.
  EXPECT_EQ(toggled_filter({"b"}, "b"), Json(nullptr));
  // A new id goes to the end of the stored list; the feed's order is applied only when the filter
  // is read.
  EXPECT_EQ(toggled_filter({"b"}, "a"), Json({"b", "a"}));
}

TEST(TrayListBuild, SizesTheSectionsByFeedState) {
  FixedMeasure m;
  struct Case {
    const char* name;
    std::optional<const char*> feed;
    bool show_inbox;
    Json filter;
    std::vector<std::string> texts;
    double height;
  };
  // The heights add up from 4 at the top, 30 for a heading, 28 for the single line under it and 8
  // at the bottom, which is 70 for one section. A second adds 13 for the separator, 30 and 28,
  // making 141. "Loading…" stands until the feed says it is ready, even if entries are already
  // there.
  const Case cases[] = {
      {"before the first feed", std::nullopt, true, nullptr,
       {"INBOX", "Loading…", "", "NEXT", "Loading…"}, 141},
      {"ready and empty", R"({"ready":true})", true, nullptr,
       {"INBOX", "All clear", "", "NEXT", "Nothing next"}, 141},
      {"ready, filtered", R"({"ready":true,"projects":[{"id":"a","name":"A"}]})", true, Json{"a"},
       {"INBOX", "All clear", "", "NEXT", "Nothing next in these Projects"}, 141},
      {"only Next", R"({"ready":true})", false, nullptr, {"NEXT", "Nothing next"}, 70},
      {"not ready yet with entries", R"({"inbox":[{"path":"/a"},{"path":"/b"}]})", false, nullptr,
       {"NEXT", "Loading…"}, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BubbleFeed f;
    // Without a text nothing is accepted, which keeps "no feed yet" apart from an empty feed.
    if (c.feed) {
      ASSERT_TRUE(f.accept(*c.feed));
    }
    auto in = input_for(f, c.filter);
    in.show_inbox = c.show_inbox;
    const auto model = build_tray_list(in, m);
    EXPECT_EQ(texts(model), c.texts);
    EXPECT_EQ(model.content_height, c.height);
    // Of the two headings that can come first, only INBOX carries a link.
    EXPECT_EQ(model.items.front().link.empty(), !c.show_inbox);
  }
  auto none = input_for(BubbleFeed());
  none.show_inbox = none.show_next = false;
  // Not even the margins remain when both sections are off.
  EXPECT_EQ(build_tray_list(none, m).content_height, 0);
}

TEST(TrayListBuild, CountsEntriesAndReadsEachEntrysValuesByType) {
  FixedMeasure m;
  const BubbleFeed f = feed_of(R"({"inbox":[{"path":"/a","title":"A"},{"title":"B"},{"path":"/c"}]})");
  const auto loading = build_tray_list(input_for(f), m);
  // The entry without a path is counted too.
  EXPECT_EQ(loading.items[0].detail, "3");  // counted while still loading
  EXPECT_EQ(loading.items[1].text, "Loading…");
  // The link takes the count in: INBOX 30 + 5 + "3" 6 + 16, plus 12.
  EXPECT_EQ(loading.items[0].link_rect, (Rect{12, 9, 57 + 12, 24}));

  const BubbleFeed g = feed_of(R"({"ready":true,"next":[
    {"path":"/1","title":5,"context":"G","color":"#a0b0c0"},
    {"path":"/2","title":"T","context":"G","color":"a0b0c0"},
    {"path":"/3","title":"T","context":"G","color":"abc"},
    {"path":"/4","title":"T","context":"G","color":"red"},
    {"path":"/5","title":"T","color":"#a0b0c0"},
    {"path":9,"title":"a title long enough to wrap onto a second line of the row","context":7}]})");
  auto in = input_for(g);
  in.show_inbox = false;
  const auto model = build_tray_list(in, m);
  ASSERT_EQ(model.items.size(), 7u);
  EXPECT_EQ(model.items[1].text, "Untitled");
  // A dot needs six hex digits, with or without the #, so "abc" and "red" give none. It does not
  // depend on the context, as the fifth row shows.
  const bool dots[] = {true, true, false, false, true, false};
  // A row is its title plus 12, so 28 for one line and 44 for the wrapped title. A context line
  // adds another 12, but a context of 7 is no text and adds nothing.
  const double heights[] = {40, 40, 40, 40, 28, 44};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto& row = model.items[std::size_t(i) + 1];
    EXPECT_EQ(row.kind, TrayItemKind::file);
    EXPECT_EQ(row.dot.has_value(), dots[i]);
    EXPECT_EQ(row.frame.height, heights[i]);
  }
  EXPECT_EQ(model.items[6].detail, "");
}

TEST(TrayListBuild, SizesTheChipBetweenItsBounds) {
  FixedMeasure m;
  const BubbleFeed f = feed_of(R"({"ready":true,"projects":[
    {"id":"a","name":"A"},{"id":"w","name":"a name of twenty-four ch"}]})");
  struct Case {
    Json filter;
    double width;
    double chip;
  };
  // "All Projects" 72 + 26; a label of 24 characters (144) caps at 150;
  // a narrow list leaves 34 after the title, but never less than 40.
  const Case cases[] = {{nullptr, 296, 98}, {Json{"w"}, 296, 150}, {Json{"w"}, 150, 65}, {Json{"w"}, 100, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto in = input_for(f, c.filter);
    in.show_inbox = false;
    in.width = c.width;
    const auto heading = build_tray_list(in, m).items[0];
    // The right edge stays 9 points inside the list, so a wider chip grows to the left.
    EXPECT_EQ(heading.chip_rect, (Rect{c.width - 9 - c.chip, 11, c.chip, 20}));
  }
}

TEST(TrayListPointerActions, OpensOnlyWhatWasPressedAndReleasedInPlace) {
  FixedMeasure m;
  const BubbleFeed f = feed_of(R"({"ready":true,"inbox":[{"path":"/a","title":"A"},{"path":3,"title":"B"}],
                                   "next":[{"path":"/n","title":"N"}]})");
  const auto items = build_tray_list(input_for(f), m).items;
  // INBOX 4..34, /a 34..62, B 62..90, separator, NEXT 103..133, /n 133..161.
  const Point a{100, 40}, b{100, 70}, n{100, 140}, link{20, 20}, heading{100, 110}, off{100, 400};
  // The chip for "All Projects" is 98 wide, so 50 points in from its right edge is well inside it.
  const Point chip{296 - 9 - 50, 120};
  using A = TrayListPointer::Action;
  struct Case {
    const char* name;
    Point down, up;
    A::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {"same row", a, a, A::open_file, "/a"},
      {"a Next row", n, n, A::open_file, "/n"},
      {"released on another row", a, n, A::none, ""},
      {"released on a heading", a, heading, A::none, ""},
      {"released outside the list", a, off, A::none, ""},
      {"a row whose path is no text", b, b, A::none, ""},
      {"left 8 points of a row", {7, 40}, {7, 40}, A::none, ""},
      {"right 8 points of a row", {289, 40}, {289, 40}, A::none, ""},
      {"the Inbox link", link, link, A::open_view, "inbox"},
      {"the link, released off it", link, off, A::none, ""},
      {"the NEXT heading off the chip", heading, heading, A::none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrayListPointer p;
    // Pressing a row or the link only remembers it; the action comes from up(), and only if the
    // pointer is still on the same item.
    EXPECT_EQ(p.down(items, c.down).kind, A::none);
    const auto act = p.up(items, c.up);
    EXPECT_EQ(act.kind, c.kind);
    // Carries the path for a file and the name of the view for the link.
    EXPECT_EQ(act.text, c.text);
    // The release forgets the press whether or not it led to an action, so the next press starts
    // from nothing.
    EXPECT_EQ(p.pressed, -1);
    EXPECT_FALSE(p.link_pressed);
  }
  TrayListPointer p;
  const auto menu = p.down(items, chip);
  // The chip is the exception: its menu opens on the press, without waiting for the release.
  EXPECT_EQ(menu.kind, A::filter_menu);
  EXPECT_TRUE(p.chip_pressed);
  // The NEXT heading starts at 103, the chip 7 under that and 20 high, and the menu 4 further
  // down, at 134. Unlike the layout of the panels, y grows downwards here.
  EXPECT_EQ(menu.at.y, 103 + 7 + 20 + 4);
  EXPECT_TRUE(p.hover(items, a));
  // True is returned only when the hovered item changes; moving within the same row gives false.
  EXPECT_FALSE(p.hover(items, {120, 41}));
  // Item 0 is the INBOX heading, so 1 is the row for /a.
  EXPECT_EQ(p.hovered, 1);
  EXPECT_TRUE(p.hover(items, chip));
  EXPECT_TRUE(p.chip_hovered);
  // Leaving the list clears the row and the chip together, so no highlight stays behind.
  p.exited();
  EXPECT_EQ(p.hovered, -1);
  EXPECT_FALSE(p.chip_hovered);
}

}  // namespace
}  // namespace velmar::panels
