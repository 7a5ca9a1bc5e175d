// The Quick Search panel on a real X server under a window manager, driven
// with real keys through XTEST.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <regex>

#include "platform/gtk_pump.hpp"
#include "platform/panels/quick_search_entry.hpp"
#include "platform/private_x_suite.hpp"

// The X headers define names (Bool, None) that the suites built beside
// this file use, so the functions needed are declared here.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);
extern "C" guint32 gdk_x11_get_server_time(GdkWindow* window);

namespace velmar::platform {
namespace {

using test::pump_until;
using test::run_while_pumping;

struct SearchReport {
  std::string kind;
  Json payload;
};

class QuickSearchWindowTest : public test::PrivateXSuite<1440, 900> {
 protected:
  void SetUp() override {
    PrivateXSuite::SetUp();
    if (IsSkipped()) return;
    // The application's own window, which choosing a row brings forward.
    main_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(main_, "main");
    gtk_window_set_default_size(main_, 400, 300);
    gtk_widget_show(GTK_WIDGET(main_));
    // The user is at work in the application's window when the panel opens.
    ASSERT_TRUE(pump_until([this] { return gtk_window_is_active(main_) != FALSE; })) << "no focus for main";
    set_quick_search_hooks({[this] {
                              ++restores_;
                              gtk_window_present_with_time(
                                  main_, gdk_x11_get_server_time(gtk_widget_get_window(GTK_WIDGET(main_))));
                            },
                            nullptr});
    velmar_quick_search_install([this](const char* kind, const char* payload) {
      reports_.push_back({kind, Json::parse(payload)});
    });
    // The pointer rests away from where the panel opens.
    ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "5", "5"}));
  }
  void TearDown() override {
    if (auto* w = quick_search_window()) w->hide();
    if (main_) gtk_widget_destroy(GTK_WIDGET(main_));
    test::pump_for_a_moment();
  }

  static GtkWindow* panel() { return GTK_WINDOW(quick_search_window()->window()); }

  static bool panel_has_keyboard() {
    return quick_search_window() && gtk_widget_get_visible(GTK_WIDGET(panel())) && gtk_window_is_active(panel());
  }

  // The panel's frame as the X server has it (top-left, y-down).
  static std::optional<std::array<int, 4>> server_frame() {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(panel())));
    const auto out = test::run_bounded({"xwininfo", "-id", std::to_string(xid)}).out;
    static const std::regex rx(R"(Absolute upper-left X:\s+(-?\d+))"), ry(R"(Absolute upper-left Y:\s+(-?\d+))"),
        rw(R"(Width:\s+(\d+))"), rh(R"(Height:\s+(\d+))");
    std::smatch x, y, w, h;
    if (!std::regex_search(out, x, rx) || !std::regex_search(out, y, ry) || !std::regex_search(out, w, rw) ||
        !std::regex_search(out, h, rh))
      return std::nullopt;
    return std::array<int, 4>{std::stoi(x[1]), std::stoi(y[1]), std::stoi(w[1]), std::stoi(h[1])};
  }

  std::vector<SearchReport> of_kind(const std::string& kind) const {
    std::vector<SearchReport> out;
    for (const auto& r : reports_)
      if (r.kind == kind) out.push_back(r);
    return out;
  }

  // Shows the panel as the page asks for it and waits until it has the keyboard.
  void show_panel() {
    velmar_quick_search_show();
    ASSERT_TRUE(pump_until(panel_has_keyboard)) << "the panel did not get the keyboard";
  }

  // Answers the latest query with `rows` rows under one header.
  static void answer(int rows) {
    Json items = Json::array();
    for (int i = 0; i < rows; ++i) items.push_back({{"id", "r" + std::to_string(i)}, {"title", "Row " + std::to_string(i)}});
    const Json doc = {{"seq", quick_search_controller()->seq()}, {"sections", {{{"title", "Files"}, {"items", items}}}}};
    velmar_quick_search_set_results(doc.dump().c_str());
  }

  // The colour of one pixel of the panel once it has drawn two more frames.
  static std::array<int, 3> pixel(int x, int y) {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(panel()));
    GdkFrameClock* clock = gdk_window_get_frame_clock(w);
    const gint64 start = gdk_frame_clock_get_frame_counter(clock);
    EXPECT_TRUE(pump_until([&] {
      gtk_widget_queue_draw(GTK_WIDGET(panel()));
      return gdk_frame_clock_get_frame_counter(clock) >= start + 2;
    }));
    GdkPixbuf* image = gdk_pixbuf_get_from_window(w, x, y, 1, 1);
    if (!image) return {-1, -1, -1};
    const guchar* p = gdk_pixbuf_get_pixels(image);
    std::array<int, 3> out{p[0], p[1], p[2]};
    g_object_unref(image);
    return out;
  }

  // The pixels of a rectangle of the panel once it has drawn two more frames.
  static std::vector<guchar> pixels(int x, int y, int width, int height) {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(panel()));
    GdkFrameClock* clock = gdk_window_get_frame_clock(w);
    const gint64 start = gdk_frame_clock_get_frame_counter(clock);
    EXPECT_TRUE(pump_until([&] {
      gtk_widget_queue_draw(GTK_WIDGET(panel()));
      return gdk_frame_clock_get_frame_counter(clock) >= start + 2;
    }));
    GdkPixbuf* image = gdk_pixbuf_get_from_window(w, x, y, width, height);
    if (!image) return {};
    std::vector<guchar> out;
    const guchar* p = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
    for (int row = 0; row < height; ++row) out.insert(out.end(), p + row * stride, p + row * stride + width * channels);
    g_object_unref(image);
    return out;
  }

  GtkWindow* main_ = nullptr;
  int restores_ = 0;
  std::vector<SearchReport> reports_;
};

TEST_F(QuickSearchWindowTest, OpensCentredAtTwentyTwoPercentAndTypingSendsQueriesInOrder) {
  show_panel();
  // 1440 × 900: the top edge 198 points below the screen's top, the left
  // edge at 720 - 340.
  std::optional<std::array<int, 4>> frame;
  EXPECT_TRUE(pump_until([&] { return (frame = server_frame()) == std::array<int, 4>{380, 198, 680, 58}; }))
      << (frame ? std::to_string((*frame)[0]) + "," + std::to_string((*frame)[1]) + " " +
                      std::to_string((*frame)[2]) + "x" + std::to_string((*frame)[3])
                : "no frame");

  const auto first = quick_search_controller()->seq();
  ASSERT_TRUE(run_while_pumping({"xdotool", "type", "--delay", "40", "abc"}));
  ASSERT_TRUE(pump_until([&] { return of_kind("query").size() >= 4; }));
  const auto queries = of_kind("query");
  const std::vector<std::string> texts{"", "a", "ab", "abc"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto& q = queries[queries.size() - texts.size() + i].payload;
    EXPECT_EQ(q["query"], texts[i]) << i;
    EXPECT_EQ(q["seq"], first + std::int64_t(i)) << i;
  }
}

TEST_F(QuickSearchWindowTest, ResultsDrawRowsAndReturnChoosesTheSelectedOne) {
  velmar_quick_search_configure(R"({"accent":"#FF0000"})");
  show_panel();
  answer(9);
  // Nine rows under a header: 58 + 432 + 1, the list scrolling by 4.
  std::optional<std::array<int, 4>> frame;
  EXPECT_TRUE(pump_until([&] { return (frame = server_frame()) == std::array<int, 4>{380, 198, 680, 491}; }))
      << (frame ? std::to_string((*frame)[3]) : "no frame") << " rows " << quick_search_controller()->list().rows.size() << " visible " << gtk_widget_get_visible(GTK_WIDGET(panel())) << " seq " << quick_search_controller()->seq();
  // The first row is selected and drawn on the accent; the second is not.
  const int first_row = 58 + 1 + 6 + 28 + 22, second_row = first_row + 44;
  const auto selected = pixel(100, first_row), plain = pixel(100, second_row);
  EXPECT_TRUE(selected[0] > 200 && selected[1] < 80 && selected[2] < 80)
      << selected[0] << "," << selected[1] << "," << selected[2];
  EXPECT_FALSE(plain[0] > 200 && plain[1] < 80 && plain[2] < 80) << plain[0] << "," << plain[1] << "," << plain[2];

  // Down moves on; Up twice wraps round to the last row.
  struct Step {
    const char* keys;
    std::int64_t selected;
  } steps[] = {{"Down", 1}, {"Up Up", 8}, {"Down", 0}, {"Up", 8}};
  for (const auto& s : steps) {
    std::vector<std::string> args{"xdotool", "key", "--delay", "40"};
    for (const char* k = s.keys; *k;) {
      const char* end = std::strchr(k, ' ');
      args.emplace_back(k, end ? end - k : std::strlen(k));
      k = end ? end + 1 : k + std::strlen(k);
    }
    ASSERT_TRUE(run_while_pumping(args));
    EXPECT_TRUE(pump_until([&] { return quick_search_controller()->list().selected == s.selected; }))
        << s.keys << " left " << quick_search_controller()->list().selected;
  }

  const auto activations = of_kind("activate").size();
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "Return"}));
  ASSERT_TRUE(pump_until([&] { return of_kind("activate").size() > activations; }));
  EXPECT_EQ(of_kind("activate").back().payload, (Json{{"id", "r8"}}));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(panel())));
  EXPECT_EQ(restores_, 1);
  EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(main_) != FALSE; })) << "main was not brought forward";
}

TEST_F(QuickSearchWindowTest, EscapeAndLosingTheKeyboardHideIt) {
  struct Case {
    const char* name;
    std::function<bool()> leave;
  } cases[] = {
      {"Escape", [] { return run_while_pumping({"xdotool", "key", "Escape"}); }},
      {"another window takes the keyboard",
       [this] {
         gtk_window_present_with_time(main_, gdk_x11_get_server_time(gtk_widget_get_window(GTK_WIDGET(main_))));
         return true;
       }},
  };
  for (const auto& c : cases) {
    show_panel();
    answer(2);
    ASSERT_TRUE(c.leave()) << c.name;
    EXPECT_TRUE(pump_until([] { return !gtk_widget_get_visible(GTK_WIDGET(panel())); })) << c.name;
    EXPECT_TRUE(of_kind("activate").empty()) << c.name;
    // Hidden, it keeps its entries for the next showing.
    EXPECT_EQ(quick_search_controller()->list().rows.size(), 2u) << c.name;
  }
  EXPECT_EQ(restores_, 0);
}

TEST_F(QuickSearchWindowTest, TheShortcutHidesThePanelThatHasTheKeyboardAndShowsItAgainWithItsText) {
  show_panel();
  ASSERT_TRUE(run_while_pumping({"xdotool", "type", "--delay", "40", "pl"}));
  ASSERT_TRUE(pump_until([] { return quick_search_window()->field_text() == "pl"; }));
  velmar_quick_search_toggle();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(panel())));

  const auto seq = quick_search_controller()->seq();
  velmar_quick_search_toggle();
  ASSERT_TRUE(pump_until(panel_has_keyboard)) << "the panel did not come back";
  // The earlier text, selected whole and asked for again under a new number.
  int start = -1, end = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(quick_search_window()->field()), &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2);
  EXPECT_EQ(of_kind("query").back().payload, (Json{{"seq", seq + 1}, {"query", "pl"}}));
}

TEST_F(QuickSearchWindowTest, EditingShortcutsActOnTheFieldWithControlAloneOrWithShift) {
  show_panel();
  GtkEditable* field = GTK_EDITABLE(quick_search_window()->field());
  gtk_entry_set_text(GTK_ENTRY(quick_search_window()->field()), "plan");
  auto all_selected = [field] {
    int start = -1, end = -1;
    return gtk_editable_get_selection_bounds(field, &start, &end) && start == 0 && end == 4;
  };
  // Each combination's last release comes after its press was handled.
  int releases = 0;
  const gulong counting = g_signal_connect(panel(), "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer n) {
                                             ++*static_cast<int*>(n);
                                             return FALSE;
                                           }),
                                           &releases);
  struct Case {
    const char* keys;
    bool selects_all;
  } cases[] = {
      {"ctrl+shift+a", true},  // the entry's own binding would clear the selection
      {"ctrl+a", true},
      {"ctrl+alt+a", false},   // another modifier: not an editing shortcut
  };
  for (const auto& c : cases) {
    gtk_editable_set_position(field, -1);
    ASSERT_FALSE(all_selected()) << c.keys;
    const int before = releases, keys = 1 + int(std::count(c.keys, c.keys + std::strlen(c.keys), '+'));
    ASSERT_TRUE(run_while_pumping({"xdotool", "key", c.keys}));
    ASSERT_TRUE(pump_until([&] { return releases >= before + keys; })) << c.keys;
    EXPECT_EQ(all_selected(), c.selects_all) << c.keys;
  }
  g_signal_handler_disconnect(panel(), counting);
  // With Shift, the cut takes the selected text too.
  gtk_editable_select_region(field, 0, -1);
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "ctrl+shift+x"}));
  EXPECT_TRUE(pump_until([this] { return quick_search_window()->field_text().empty(); }))
      << quick_search_window()->field_text();
}

TEST_F(QuickSearchWindowTest, ThePointerSelectsOnlyOnceItMovesAndAClickChooses) {
  // The pointer rests where the second row will be: 380 + 300 across,
  // 198 + 58 + 1 + 6 + 28 + 44 + 22 down.
  const int x = 680, second_row = 357;
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", std::to_string(x), std::to_string(second_row)}));
  show_panel();
  Json doc = {{"seq", quick_search_controller()->seq()},
              {"sections",
               {{{"title", "Files"},
                 {"items", {{{"id", "r0"}, {"title", "Row 0"}}, {{"id", "r1"}, {"title", "Row 1"}}, {{"id", "r2"}, {"title", "Row 2"}, {"subtitle", "in Notes"}}}}}}},
              {"option", {{"id", "connected"}, {"title", "Connected files only"}}}};
  velmar_quick_search_set_results(doc.dump().c_str());
  ASSERT_TRUE(pump_until([] { return server_frame() == std::array<int, 4>{380, 198, 680, 58 + 6 + 28 + 3 * 44 + 6 + 1}; }));
  // A round trip through the server delivers whatever the new rows under
  // the pointer caused.
  test::settle_input();
  EXPECT_EQ(quick_search_controller()->list().selected, 0) << "a resting pointer selected a row";

  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove_relative", "--", "1", "0"}));
  EXPECT_TRUE(pump_until([] { return quick_search_controller()->list().selected == 1; }));
  // Over the header the selection stays.
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", std::to_string(x), std::to_string(198 + 59 + 6 + 14)}));
  test::settle_input();
  EXPECT_EQ(quick_search_controller()->list().selected, 1);

  // A click on the option's label flips it, reports it and asks again.
  const auto chip = quick_search_window()->list().option_frame();
  ASSERT_GT(chip.width, 0);
  const auto queries = of_kind("query").size();
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", std::to_string(380 + int(chip.max_x()) - 4),
                                 std::to_string(198 + 59 + int(chip.centre().y)), "click", "1"}));
  ASSERT_TRUE(pump_until([&] { return !of_kind("option").empty() && of_kind("query").size() > queries; }));
  EXPECT_EQ(of_kind("option").back().payload, (Json{{"id", "connected"}, {"checked", true}}));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(panel())));

  // The answer to the new query has fewer rows: the panel shrinks, its top stays.
  Json fewer = doc;
  fewer["seq"] = quick_search_controller()->seq();
  fewer["sections"][0]["items"].erase(2);
  velmar_quick_search_set_results(fewer.dump().c_str());
  ASSERT_TRUE(pump_until([] { return server_frame() == std::array<int, 4>{380, 198, 680, 58 + 6 + 28 + 2 * 44 + 6 + 1}; }));

  // A single click on a row chooses it.
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", std::to_string(x), std::to_string(second_row), "click", "1"}));
  ASSERT_TRUE(pump_until([&] { return !of_kind("activate").empty(); }));
  EXPECT_EQ(of_kind("activate").back().payload, (Json{{"id", "r1"}}));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(panel())));
  EXPECT_EQ(restores_, 1);
}

TEST_F(QuickSearchWindowTest, AMotionWhereThePointerRestedWhenShownSelectsNothing) {
  show_panel();
  answer(3);
  ASSERT_TRUE(pump_until([] { return quick_search_controller()->list().rows.size() == 3; }));
  // A row chosen in an earlier showing may still be the selected one.
  const std::int64_t before = quick_search_controller()->list().selected;
  ASSERT_NE(before, 2);
  int px = 0, py = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())), nullptr, &px,
                          &py);
  GtkWidget* area = quick_search_window()->list().widget();
  // Over the third row (header 6 + 28, two rows of 44), first at the very
  // screen point the pointer rested on when the panel opened, then a point
  // further: only a real movement selects.
  struct Case {
    int dx;
    std::int64_t selected;
  } cases[] = {{0, before}, {1, 2}};
  for (const auto& c : cases) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    event->motion.x = 300;
    event->motion.y = 6 + 28 + 2 * 44 + 22;
    event->motion.x_root = px + c.dx;
    event->motion.y_root = py;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(area, event);
    gdk_event_free(event);
    EXPECT_EQ(quick_search_controller()->list().selected, c.selected) << "moved by " << c.dx;
  }
}

TEST_F(QuickSearchWindowTest, TheOptionBoxShowsItsStateAndNewResultsScrollToTheTop) {
  velmar_quick_search_configure(R"({"accent":"#FF0000"})");
  show_panel();
  Json items = Json::array();
  // Identifiers of their own, so no row of an earlier showing stays selected.
  for (int i = 0; i < 9; ++i) items.push_back({{"id", "o" + std::to_string(i)}, {"title", "Row " + std::to_string(i)}});
  Json doc = {{"seq", quick_search_controller()->seq()},
              {"sections", {{{"title", "Files"}, {"items", items}}}},
              {"option", {{"id", "connected"}, {"title", "Connected files only"}}}};
  velmar_quick_search_set_results(doc.dump().c_str());
  ASSERT_TRUE(pump_until([] { return server_frame() == std::array<int, 4>{380, 198, 680, 491}; }));

  // The box's corner away from the check mark, and a point on the mark,
  // in the panel (the list starts 59 below its top).
  const auto chip = quick_search_window()->list().option_frame();
  ASSERT_GT(chip.width, 0);
  const int bx = int(chip.x) + 6, by = int(std::lround(chip.y + 11 - 6)) + 59;
  const auto is_red = [](std::array<int, 3> p) { return p[0] > 200 && p[1] < 80 && p[2] < 80; };
  EXPECT_FALSE(is_red(pixel(bx + 9, by + 9))) << "an unchecked box is only outlined";

  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", std::to_string(380 + int(chip.max_x()) - 4),
                                 std::to_string(198 + 59 + int(chip.centre().y)), "click", "1"}));
  ASSERT_TRUE(pump_until([&] { return !of_kind("option").empty(); }));
  const auto fill = pixel(bx + 9, by + 9), mark = pixel(bx + 5, by + 8);
  EXPECT_TRUE(is_red(fill)) << fill[0] << "," << fill[1] << "," << fill[2];
  EXPECT_TRUE(mark[0] > 200 && mark[1] > 150 && mark[2] > 150) << mark[0] << "," << mark[1] << "," << mark[2];

  // The last row selected scrolls the list down; new results list it
  // fourth: it stays selected, and the list is back at its top.
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "Up"}));
  ASSERT_TRUE(pump_until([] { return quick_search_controller()->list().selected == 8; }))
      << "selected " << quick_search_controller()->list().selected;
  GtkAdjustment* v =
      gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(gtk_widget_get_parent(quick_search_window()->list().widget())));
  ASSERT_TRUE(pump_until([&] { return gtk_adjustment_get_value(v) > 0; })) << "the last row did not scroll the list";
  Json reordered = doc;
  reordered["seq"] = quick_search_controller()->seq();
  std::swap(reordered["sections"][0]["items"][3], reordered["sections"][0]["items"][8]);
  velmar_quick_search_set_results(reordered.dump().c_str());
  EXPECT_EQ(quick_search_controller()->list().selected, 3);
  EXPECT_TRUE(pump_until([&] { return gtk_adjustment_get_value(v) == 0; })) << gtk_adjustment_get_value(v);
}

TEST_F(QuickSearchWindowTest, EachSymbolThePageSendsDrawsItsOwnIconNotTheDocumentOne) {
  show_panel();
  // The first row is selected and drawn white on the highlight, so the
  // rows compared are the ones after it. The second shows the document
  // icon; every other name the page gives its rows (recent files and the
  // commands) must draw something else.
  const std::vector<std::string> symbols{"doc.text", "doc.text", "clock", "rectangle.split.3x1", "paintbrush",
                                         "sun.max", "gearshape", "keyboard", "calendar"};
  Json items = Json::array();
  for (std::size_t i = 0; i < symbols.size(); ++i)
    items.push_back({{"id", "s" + std::to_string(i)}, {"title", "Row"}, {"symbol", symbols[i]}});
  const Json doc = {{"seq", quick_search_controller()->seq()}, {"sections", {{{"title", "Files"}, {"items", items}}}}};
  velmar_quick_search_set_results(doc.dump().c_str());
  ASSERT_TRUE(pump_until([&] { return quick_search_controller()->list().rows.size() == symbols.size(); }));
  // The list starts 59 below the panel's top, its rows 6 + 28 below that;
  // each icon is centred at x 34 of its 44-point row.
  const auto icon = [](std::size_t row) { return pixels(34 - 10, 59 + 6 + 28 + int(row) * 44 + 22 - 10, 20, 20); };
  const auto document = icon(1);
  ASSERT_FALSE(document.empty());
  for (std::size_t row = 2; row < symbols.size(); ++row)
    EXPECT_TRUE(icon(row) != document) << symbols[row] << " draws the document icon";
}

}  // namespace
}  // namespace velmar::platform
