// A window's shortcut against the keys typed before it, in an application
// window holding a real web view and a text field, on a private X server,
// with real keys through XTEST. The page is slow on purpose: each key it
// sees keeps it busy for 100 ms, so keys queue up on their way to it.
#include "platform/focus_first_keys.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/gtk_pump.hpp"
#include "platform/page_script.hpp"
#include "platform/private_x_suite.hpp"

namespace velmar::platform {
namespace {

using test::evaluate_in_page;
using test::pump_until;
using test::run_while_pumping;

// Every key but a bare modifier is logged as "^," for Control+comma; the
// page takes Control+comma for itself when `window.takes` is set.
constexpr const char* kPage = R"(<!doctype html><body><script>
window.log = [];
document.addEventListener("keydown", (event) => {
  if (["Control", "Shift", "Alt", "Meta"].includes(event.key)) return;
  const until = performance.now() + 100;
  while (performance.now() < until) {}
  log.push((event.ctrlKey ? "^" : "") + event.key);
  if (window.takes && event.ctrlKey && event.key === ",") event.preventDefault();
});
</script></body>)";

class FocusFirstKeysTest : public test::PrivateXSuite<1024, 768> {
 protected:
  static GtkApplication* new_application() {
    GtkApplication* app = gtk_application_new("com.velmar.focusfirstkeys", G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
      ADD_FAILURE() << "registering the application: " << (error ? error->message : "");
      g_clear_error(&error);
    }
    GSimpleAction* action = g_simple_action_new("act", nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer) {
                       if (!current_) return;
                       ++current_->acted_;
                       // What the page had seen when the shortcut acted: this
                       // script reaches the page behind nothing but the keys
                       // the page already has.
                       webkit_web_view_evaluate_javascript(current_->view_, "window.actedAfter = log.join(' ')", -1,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
                     }),
                     nullptr);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
    const char* accels[] = {"<Primary>comma", nullptr};
    gtk_application_set_accels_for_action(app, "app.act", accels);
    GMenu* bar = g_menu_new();
    GMenu* menu = g_menu_new();
    g_menu_append(menu, "Act", "app.act");
    g_menu_append_submenu(bar, "Menu", G_MENU_MODEL(menu));
    gtk_application_set_menubar(app, G_MENU_MODEL(bar));
    g_object_unref(menu);
    g_object_unref(bar);
    return app;
  }

  void SetUp() override {
    PrivateXSuite::SetUp();
    if (IsSkipped()) return;
    if (!app_) app_ = new_application();
    current_ = this;
    window_ = GTK_WINDOW(focus_first_window_new(app_));
    gtk_window_set_default_size(window_, 600, 400);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    field_ = gtk_entry_new();
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_box_pack_start(GTK_BOX(box), field_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    webkit_web_view_load_html(view_, kPage, "http://127.0.0.1/");
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
    ASSERT_TRUE(pump_until([this] { return gtk_window_is_active(window_) != FALSE; })) << "the window got no focus";
    ASSERT_TRUE(pump_until([this] { return !webkit_web_view_is_loading(view_) && page("typeof log") == "object"; }))
        << "the page did not load";
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  void TearDown() override {
    // A page left spinning must not outlive its case.
    if (view_) webkit_web_view_terminate_web_process(view_);
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    test::pump_for_a_moment();
    current_ = nullptr;
  }

  std::string page(const std::string& script) { return evaluate_in_page(view_, script); }
  void press(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"xdotool", "key", "--delay", "20"});
    ASSERT_TRUE(run_while_pumping(keys));
  }

  // One application for the process: on a session bus its registration
  // exports objects that outlive the case, so a second one would collide.
  static inline GtkApplication* app_ = nullptr;
  static inline FocusFirstKeysTest* current_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* field_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int acted_ = 0;
};

TEST_F(FocusFirstKeysTest, AShortcutInThePageActsOnlyAfterThePageSawEveryEarlierKeyAndLeftIt) {
  struct Case {
    const char* what;
    bool page_takes;
    int acted;
    const char* acted_after;  // what the page had seen when the shortcut acted
  };
  // The last key pressed, "d", tells that the page has seen them all: a
  // shortcut that acts at all has acted by then.
  const Case cases[] = {
      {"a shortcut the page leaves", false, 1, "a b c ^,"},
      {"a shortcut the page takes", true, 0, "undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    acted_ = 0;
    page(std::string("window.log = []; delete window.actedAfter; window.takes = ") + (c.page_takes ? "true" : "false"));
    press({"a", "b", "c", "ctrl+comma", "d"});
    ASSERT_TRUE(pump_until([&] { return page("log.at(-1)") == "d"; })) << "the page saw " << page("log.join(' ')");
    EXPECT_EQ(page("log.join(' ')"), "a b c ^, d");
    EXPECT_EQ(acted_, c.acted);
    EXPECT_EQ(page("String(window.actedAfter)"), c.acted_after);
  }
}

TEST_F(FocusFirstKeysTest, KeysOutsideTheViewGoToTheFieldThenTheShortcutsThenTheWindow) {
  gtk_widget_grab_focus(field_);
  press({"x", "ctrl+comma"});
  ASSERT_TRUE(pump_until([&] { return acted_ == 1; })) << "the shortcut did not act";
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(field_)), "x");
  EXPECT_EQ(page("log.join(' ')"), "");
  // A key neither the field nor a shortcut takes goes to the window's own
  // bindings: Tab moves the focus on to the view.
  press({"Tab"});
  ASSERT_TRUE(pump_until([&] { return gtk_window_get_focus(window_) == GTK_WIDGET(view_); }))
      << "Tab left the focus in the field";
}

TEST_F(FocusFirstKeysTest, F10OpensTheMenuBarOnceThePageLeftIt) {
  GtkWidget* bar = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(window_),
      [](GtkWidget* child, gpointer found) {
        if (GTK_IS_MENU_BAR(child)) *static_cast<GtkWidget**>(found) = child;
      },
      &bar);
  ASSERT_NE(bar, nullptr) << "the window shows no menu bar";
  press({"F10"});
  ASSERT_TRUE(pump_until([&] { return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(bar)) != nullptr; }))
      << "F10 did not open the menu bar";
  press({"Escape", "Escape"});
  EXPECT_EQ(page("log.join(' ')"), "F10");
}

TEST_F(FocusFirstKeysTest, AShortcutPressedWhileADeadKeyWaitsForItsLetterActsAndTheLetterStillComposes) {
  // The input method composes only in a text field; there it takes every
  // key until the letter, shortcuts among them, and the page sees none.
  page("document.body.insertAdjacentHTML('beforeend', '<textarea id=field></textarea>'); 1");
  struct Step {
    std::vector<std::string> keys;
    int acted;  // once the keys are in
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"shortcuts between a dead key and its letter", {{{"dead_acute", "ctrl+comma", "ctrl+comma", "e", "x"}, 2}}},
      // The page still holds the shortcut when the dead key comes; the
      // shortcut it leaves comes back while the composition waits, and the
      // letter after it still reaches the page.
      {"a dead key while the page holds a shortcut", {{{"ctrl+comma", "dead_acute"}, 1}, {{"e", "x"}, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    acted_ = 0;
    page("window.log = []; window.takes = false; field.value = ''; field.focus(); 1");
    for (const auto& step : c.steps) {
      press(step.keys);
      ASSERT_TRUE(pump_until([&] { return acted_ >= step.acted; })) << "the shortcut acted " << acted_ << " times";
    }
    ASSERT_TRUE(pump_until([&] { return page("field.value") == "\u00e9x"; })) << "the field holds " << page("field.value");
    EXPECT_EQ(acted_, c.steps.back().acted);
  }
  // Once the letter came, a shortcut goes to the page first again.
  acted_ = 0;
  page("window.log = []; window.takes = true");
  press({"ctrl+comma", "y"});
  ASSERT_TRUE(pump_until([&] { return page("log.at(-1)") == "y"; })) << "the page saw " << page("log.join(' ')");
  EXPECT_EQ(page("log.join(' ')"), "^, y");
  EXPECT_EQ(acted_, 0);
}

TEST_F(FocusFirstKeysTest, AShortcutActsAtOnceWhenThePageHasStoppedAnswering) {
  page("setTimeout(() => { for (;;) {} }, 0); 1");
  // The engine finds the page unresponsive once it kept a key for some seconds.
  press({"x"});
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_get_is_web_process_responsive(view_); }))
      << "the engine never found the page unresponsive";
  press({"ctrl+comma"});
  ASSERT_TRUE(pump_until([&] { return acted_ == 1; })) << "the shortcut waited for the stuck page";
}

}  // namespace
}  // namespace velmar::platform
