#include <gtest/gtest.h>

#include "panels/quick_search_controller.hpp"
#include "panels/quick_search_documents.hpp"

namespace velmar::panels {
namespace {

Json qs_items(int n, const std::string& prefix) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) out.push_back({{"id", prefix + std::to_string(i)}, {"title", "T" + std::to_string(i)}});
  return out;
}

// Kinds and frames of a list, as "h@6+28 r@34+44 ...".
std::string qs_shape(const QuickSearchList& l) {
  std::string out;
  for (const auto& e : l.entries) {
    if (!out.empty()) out += ' ';
    out += e.kind == EntryKind::header ? 'h' : e.kind == EntryKind::row ? 'r' : 'm';
    out += "@" + std::to_string(int(e.frame.y)) + "+" + std::to_string(int(e.frame.height));
  }
  return out;
}

TEST(QuickSearchEntries, SectionsItemsAndMessagesBecomeFramedEntries) {
  struct Case {
    const char* name;
    Json doc;
    std::string shape;
  } cases[] = {
      {"titled section", {{"sections", {{{"title", "Files"}, {"items", qs_items(2, "a")}}}}}, "h@6+28 r@34+44 r@78+44"},
      {"untitled section has no header", {{"sections", {{{"items", qs_items(1, "a")}}}}}, "r@6+44"},
      {"empty title still heads", {{"sections", {{{"title", ""}, {"items", qs_items(1, "a")}}}}}, "h@6+28 r@34+44"},
      {"all items skipped: not even the header",
       {{"sections",
         {{{"title", "Bad"}, {"items", {{{"title", "no id"}}, {{"id", "x"}, {"title", 5}}, 7, {{"id", "y"}}}}},
          {{"title", "Good"}, {"items", qs_items(1, "g")}}}}},
       "h@6+28 r@34+44"},
      {"section without items array skipped",
       {{"sections", {{{"title", "X"}, {"items", "no"}}, 3, {{"title", "Y"}, {"items", qs_items(1, "y")}}}}},
       "h@6+28 r@34+44"},
      {"no rows and a message", {{"sections", Json::array()}, {"empty", "No matches"}}, "m@6+44"},
      {"empty message lists nothing", {{"sections", Json::array()}, {"empty", ""}}, ""},
      {"sections not an array count as none", {{"sections", {{"title", "x"}}}, {"empty", "None"}}, "m@6+44"},
      {"message ignored when rows exist", {{"sections", {{{"items", qs_items(1, "a")}}}}, {"empty", "None"}}, "r@6+44"},
  };
  for (const auto& c : cases) EXPECT_EQ(qs_shape(quick_search_entries(c.doc, std::nullopt)), c.shape) << c.name;
}

TEST(QuickSearchEntries, ItemFieldsAndDefaults) {
  const Json doc = {{"sections",
                     {{{"items",
                        {{{"id", "a"}, {"title", "A"}, {"subtitle", "sub"}, {"symbol", "folder"}, {"extra", 1}},
                         {{"id", "b"}, {"title", "B"}, {"subtitle", 3}, {"symbol", false}}}}}}}};
  const auto l = quick_search_entries(doc, std::nullopt);
  ASSERT_EQ(l.rows.size(), 2u);
  EXPECT_EQ(l.row(0)->subtitle, "sub");
  EXPECT_EQ(l.row(0)->symbol, "folder");
  EXPECT_EQ(l.row(1)->subtitle, "");
  EXPECT_EQ(l.row(1)->symbol, "doc.text");
}

TEST(QuickSearchEntries, AtMostEightyRowsAcrossSections) {
  Json doc = {{"sections",
               {{{"title", "One"}, {"items", qs_items(50, "a")}},
                {{"title", "Two"}, {"items", qs_items(50, "b")}},
                {{"title", "Three"}, {"items", qs_items(50, "c")}}}}};
  const auto l = quick_search_entries(doc, std::nullopt);
  ASSERT_EQ(l.rows.size(), 80u);
  EXPECT_EQ(l.entries.size(), 82u);  // two headers, no third
  EXPECT_EQ(l.row(79)->id, "b29");
  EXPECT_EQ(l.entries[51].kind, EntryKind::header);
  EXPECT_EQ(l.entries[51].title, "Two");
}

TEST(QuickSearchEntries, SelectionKeepsTheRememberedRow) {
  const Json doc = {{"sections", {{{"items", qs_items(5, "r")}}}}};
  struct Case {
    std::optional<std::string> keep;
    std::int64_t selected;
  } cases[] = {{std::nullopt, 0}, {"r3", 3}, {"gone", 0}};
  for (const auto& c : cases) EXPECT_EQ(quick_search_entries(doc, c.keep).selected, c.selected) << c.keep.value_or("-");
  EXPECT_EQ(quick_search_entries(Json::object(), std::string("r3")).selected, -1);
}

TEST(QuickSearchEntries, Option) {
  const Json rows = qs_items(1, "a");
  struct Case {
    const char* name;
    Json option;
    bool present;
    bool checked;
  } cases[] = {
      {"checked true", {{"id", "c"}, {"title", "Connected files only"}, {"checked", true}}, true, true},
      {"checked 1 counts as true", {{"id", "c"}, {"title", "T"}, {"checked", 1}}, true, true},
      {"checked 0", {{"id", "c"}, {"title", "T"}, {"checked", 0}}, true, false},
      {"checked text is not a number", {{"id", "c"}, {"title", "T"}, {"checked", "yes"}}, true, false},
      {"no checked", {{"id", "c"}, {"title", "T"}}, true, false},
      {"title not text", {{"id", "c"}, {"title", 1}}, false, false},
      {"not an object", "c", false, false},
  };
  for (const auto& c : cases) {
    const auto l = quick_search_entries({{"sections", {{{"items", rows}}}}, {"option", c.option}}, std::nullopt);
    ASSERT_EQ(l.option.has_value(), c.present) << c.name;
    if (c.present) {
      EXPECT_EQ(l.option->checked, c.checked) << c.name;
    }
  }
}

TEST(QuickSearchLayout, HeightFollowsTheEntries) {
  struct Case {
    const char* name;
    Json doc;
    double visible, panel, list;
  } cases[] = {
      {"no entries: the strip alone", Json::object(), 0, 58, 0},
      {"nine rows under a header scroll by four", {{"sections", {{{"title", "H"}, {"items", qs_items(9, "a")}}}}},
       432, 491, 436},
      {"one row", {{"sections", {{{"items", qs_items(1, "a")}}}}}, 56, 115, 56},
      {"message line", {{"empty", "None"}}, 56, 115, 56},
  };
  for (const auto& c : cases) {
    const auto l = quick_search_layout(quick_search_entries(c.doc, std::nullopt).entries);
    EXPECT_EQ(l.list_visible, c.visible) << c.name;
    EXPECT_EQ(l.panel_height, c.panel) << c.name;
    EXPECT_EQ(l.list_height, c.list) << c.name;
  }
}

TEST(QuickSearchLayout, PlacedCentredWithItsTopAtTwentyTwoPercent) {
  struct Case {
    Rect monitor;
    double top, x;
  } cases[] = {
      {{0, 0, 1920, 1080}, 842, 620},
      {{1920, 0, 1440, 900}, 702, 2300},
      {{0, 1080, 1000, 1001}, 1861, 160},  // 0.22 × 1001 = 220.22
      {{0, 0, 1001, 1050}, 819, 161},      // 0.22 × 1050 = 231 exactly; centre 500.5 - 340 = 160.5 → 161
  };
  for (const auto& c : cases) {
    const auto p = quick_search_place(c.monitor);
    EXPECT_EQ(p.top, c.top) << c.monitor.x << "," << c.monitor.y;
    EXPECT_EQ(p.x, c.x) << c.monitor.x << "," << c.monitor.y;
  }
}

TEST(QuickSearchLayout, SelectionWrapsAtBothEnds) {
  struct Case {
    std::int64_t from;
    int step;
    std::size_t rows;
    std::int64_t to;
  } cases[] = {
      {4, +1, 5, 0}, {0, -1, 5, 4}, {-1, -1, 5, 0}, {-1, +1, 5, 0}, {2, +1, 5, 3}, {0, +1, 0, -1}, {0, -1, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(move_selection(c.from, c.step, c.rows), c.to) << c.from << " " << c.step << " of " << c.rows;
}

TEST(QuickSearchLayout, OptionChipRightOfTheFirstHeaderOrMessage) {
  const Json option = {{"id", "c"}, {"title", "Only"}};
  struct Case {
    const char* name;
    Json doc;
    Rect frame;
  } cases[] = {
      {"on the header", {{"sections", {{{"title", "H"}, {"items", qs_items(1, "a")}}}}, {"option", option}},
       {680 - 20 - 70 + 6, 10, 70, 22}},
      {"centred on the message", {{"empty", "None"}, {"option", option}}, {680 - 20 - 70 + 6, 6 + 22 - 11, 70, 22}},
      {"untitled sections: no chip", {{"sections", {{{"items", qs_items(1, "a")}}}}, {"option", option}}, {}},
      {"empty title: no chip",
       {{"sections", {{{"title", "H"}, {"items", qs_items(1, "a")}}}}, {"option", {{"id", "c"}, {"title", ""}}}},
       {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quick_search_option_frame(quick_search_entries(c.doc, std::nullopt), 680, 39.2), c.frame) << c.name;
}

TEST(QuickSearchConfig, AccentAndShortcuts) {
  struct Case {
    const char* name;
    Json config;
    std::optional<Colour> accent;
    std::optional<std::vector<std::string>> shortcuts;
  } cases[] = {
      {"accent with spaces and tabs", {{"accent", " \t#3366CC  "}}, Colour{0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0, 1},
       std::nullopt},
      // The spaces trimmed are the Unicode spaces with the tab, line ends kept.
      {"accent with no-break and ideographic spaces", {{"accent", "\xc2\xa0#3366CC\xe3\x80\x80"}},
       Colour{0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0, 1}, std::nullopt},
      {"accent with a line end is refused", {{"accent", "\n#3366CC"}}, std::nullopt, std::nullopt},
      {"accent without #", {{"accent", "ff0000"}}, Colour{1, 0, 0, 1}, std::nullopt},
      {"three digits refused", {{"accent", "#36C"}}, std::nullopt, std::nullopt},
      {"eight digits refused", {{"accent", "3366CCFF"}}, std::nullopt, std::nullopt},
      {"not a text", {{"accent", 0x3366cc}}, std::nullopt, std::nullopt},
      {"shortcuts kept to four of at most 40 units",
       {{"shortcuts", {"A", std::string(41, 'x'), "C", 7, "D", "E", "F"}}},
       std::nullopt,
       std::vector<std::string>{"A", "C", "D", "E"}},
      {"40 units counted as UTF-16", {{"shortcuts", {std::string(39, 'x') + "\xc3\xa9", std::string(39, 'x') + "\xf0\x9f\x98\x80"}}},
       std::nullopt, std::vector<std::string>{std::string(39, 'x') + "\xc3\xa9"}},
      {"shortcuts not an array", {{"shortcuts", "Ctrl+Space"}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_quick_search_config(c.config);
    EXPECT_EQ(parsed.accent, c.accent) << c.name;
    EXPECT_EQ(parsed.shortcuts, c.shortcuts) << c.name;
  }
}

TEST(QuickSearchConfig, DocumentsMustBeObjects) {
  struct Case {
    const char* text;
    bool object;
  } cases[] = {{"{\"seq\":1}", true}, {"[1]", false}, {"nope", false}, {"", false}, {"\"x\"", false}};
  for (const auto& c : cases) EXPECT_EQ(quick_search_object(c.text).has_value(), c.object) << c.text;
  EXPECT_FALSE(quick_search_object(nullptr));
}

}  // namespace
}  // namespace velmar::panels
