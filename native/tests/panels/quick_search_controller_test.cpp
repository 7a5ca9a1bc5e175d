#include <gtest/gtest.h>

#include "panels/quick_search_controller.hpp"

namespace velmar::panels {
namespace {

struct ControllerReport {
  std::string kind;
  Json payload;
};

class FakeSearchWindow : public QuickSearchWindow {
 public:
  std::string text;
  std::vector<std::string> calls;
  std::string field_text() const override { return text; }
  void entries_changed() override { calls.push_back("entries"); }
  void redraw_list() override { calls.push_back("redraw"); }
  void scroll_to_row(std::int64_t i) override { calls.push_back("scroll " + std::to_string(i)); }
  void hide() override { calls.push_back("hide"); }
  void restore_app() override { calls.push_back("restore"); }
};

class FakeShortcutLayer : public QuickSearchShortcutLayer {
 public:
  QuickSearchController* controller = nullptr;
  std::vector<std::vector<std::string>> applied;
  void apply(const std::vector<std::string>& s) override {
    applied.push_back(s);
    std::map<std::string, std::string> states;
    for (const auto& t : s) states[t] = "active";
    controller->shortcut_states(states);
  }
  void set_suspended(bool) override {}
  void request_access() override {}
};

struct ControllerWorld {
  QuickSearchController qs;
  FakeSearchWindow window;
  std::vector<ControllerReport> reports;
  ControllerWorld() {
    qs.set_emit([this](const char* k, const char* p) { reports.push_back({k, Json::parse(p)}); });
  }
  void shown() { qs.set_window(&window); }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& r : reports) out.push_back(r.kind);
    return out;
  }
};

Json rows_doc(std::int64_t seq, std::vector<std::string> ids) {
  Json items = Json::array();
  for (const auto& id : ids) items.push_back({{"id", id}, {"title", id}});
  return {{"seq", seq}, {"sections", {{{"title", "Files"}, {"items", items}}}}};
}

TEST(QuickSearchController, QueriesRiseAndOnlyTheLatestAnswerIsShown) {
  ControllerWorld w;
  w.shown();
  w.window.text = "pl";
  w.qs.send_query();
  w.window.text = "pla";
  w.qs.send_query();
  ASSERT_EQ(w.reports.size(), 2u);
  EXPECT_EQ(w.reports[0].payload, (Json{{"seq", 1}, {"query", "pl"}}));
  EXPECT_EQ(w.reports[1].payload, (Json{{"seq", 2}, {"query", "pla"}}));

  struct Case {
    const char* name;
    Json doc;
    bool shown;
  } cases[] = {
      {"late answer to the first query", rows_doc(1, {"old"}), false},
      {"seq missing", {{"sections", Json::array()}}, false},
      {"seq as text", {{"seq", "2"}, {"sections", Json::array()}}, false},
      {"seq ahead", rows_doc(3, {"future"}), false},
      {"the latest answer", rows_doc(2, {"new"}), true},
      {"the latest as a float", rows_doc(2, {"float"}), true},
  };
  cases[5].doc["seq"] = 2.0;
  for (const auto& c : cases) {
    const auto before = w.window.calls.size();
    w.qs.set_results(c.doc);
    EXPECT_EQ(w.window.calls.size() > before, c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(w.qs.list().row(0)->id, c.doc["sections"][0]["items"][0]["id"]) << c.name;
    }
  }
}

TEST(QuickSearchController, ResultsBeforeThePanelExistsAreIgnored) {
  ControllerWorld w;
  w.qs.send_query();  // installed, never shown: the query carries an empty text
  EXPECT_EQ(w.reports.at(0).payload, (Json{{"seq", 1}, {"query", ""}}));
  w.qs.set_results(rows_doc(1, {"a"}));
  EXPECT_TRUE(w.qs.list().entries.empty());
}

TEST(QuickSearchController, NewResultsKeepTheSelectedRowWhereverItMoved) {
  ControllerWorld w;
  w.shown();
  w.qs.send_query();
  w.qs.set_results(rows_doc(1, {"a", "b", "c"}));
  w.qs.move_selection(+1);
  ASSERT_EQ(w.qs.list().selected, 1);
  w.qs.send_query();
  w.qs.set_results(rows_doc(2, {"x", "y", "z", "b"}));
  EXPECT_EQ(w.qs.list().selected, 3);
  EXPECT_EQ(w.window.calls.back(), "entries");  // which lays out and scrolls to the top
}

TEST(QuickSearchController, ArrowsWrapAndActivationHidesRestoresThenReports) {
  ControllerWorld w;
  w.shown();
  w.qs.send_query();
  w.qs.set_results(rows_doc(1, {"a", "b", "c"}));
  w.qs.move_selection(-1);
  EXPECT_EQ(w.qs.list().selected, 2);
  w.qs.move_selection(+1);
  EXPECT_EQ(w.qs.list().selected, 0);
  EXPECT_EQ(w.window.calls.back(), "scroll 0");
  w.window.calls.clear();
  w.reports.clear();
  struct Case {
    std::int64_t index;
    std::optional<std::string> id;
  } cases[] = {{-1, std::nullopt}, {3, std::nullopt}, {1, "b"}};
  for (const auto& c : cases) {
    w.qs.activate_row(c.index);
    if (!c.id) {
      EXPECT_TRUE(w.reports.empty()) << c.index;
      EXPECT_TRUE(w.window.calls.empty()) << c.index;
      continue;
    }
    EXPECT_EQ(w.window.calls, (std::vector<std::string>{"hide", "restore"}));
    ASSERT_EQ(w.reports.size(), 1u);
    EXPECT_EQ(w.reports[0].kind, "activate");
    EXPECT_EQ(w.reports[0].payload, (Json{{"id", *c.id}}));
  }
}

TEST(QuickSearchController, OptionReportsTheNewStateThenAsksAgain) {
  ControllerWorld w;
  w.shown();
  w.qs.send_query();
  Json doc = rows_doc(1, {"a"});
  doc["option"] = {{"id", "connected"}, {"title", "Connected files only"}};
  w.qs.set_results(doc);
  w.reports.clear();
  w.qs.list().option->checked = true;  // the list flips its box first
  w.qs.toggle_option();
  ASSERT_EQ(w.kinds(), (std::vector<std::string>{"option", "query"}));
  EXPECT_EQ(w.reports[0].payload, (Json{{"id", "connected"}, {"checked", true}}));
  EXPECT_EQ(w.reports[1].payload["seq"], 2);
}

TEST(QuickSearchController, ConfigurationAccentAndShortcutStatus) {
  ControllerWorld w;
  FakeShortcutLayer layer;
  layer.controller = &w.qs;
  w.qs.set_shortcuts(&layer);
  w.shown();

  w.qs.configure({{"accent", "#3366CC"}});
  EXPECT_TRUE(w.qs.accent());
  EXPECT_TRUE(w.reports.empty()) << "no shortcuts, no status";
  const auto accent = w.qs.accent();
  w.qs.configure({{"accent", "#36C"}});
  EXPECT_EQ(w.qs.accent(), accent) << "an unreadable accent keeps the last one";

  w.qs.configure({{"shortcuts", {"Ctrl+Alt+Space", std::string(41, 'x'), "Super+K", "A", "B", "C"}}});
  ASSERT_EQ(layer.applied.size(), 1u);
  EXPECT_EQ(layer.applied[0], (std::vector<std::string>{"Ctrl+Alt+Space", "Super+K", "A", "B"}));
  ASSERT_EQ(w.kinds(), (std::vector<std::string>{"status"}));
  EXPECT_EQ(w.reports[0].payload["accessibility"], true);
  EXPECT_EQ(w.reports[0].payload["shortcuts"]["Super+K"], "active");
  EXPECT_EQ(w.reports[0].payload["shortcuts"].size(), 4u);
}

TEST(QuickSearchController, WithoutAnEmitCallbackNothingIsSent) {
  QuickSearchController qs;
  qs.send_query();  // must not crash; the number still rises
  EXPECT_EQ(qs.seq(), 1);
}

}  // namespace
}  // namespace velmar::panels
