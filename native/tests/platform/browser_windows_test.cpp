// Windows that pages in the page view open, on a real X server with a
// window manager and the real engine: pages served on 127.0.0.1 open them
// from clicks made through XTEST, and the windows are looked at as the user
// would see them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "browser/browser_commands.hpp"
#include "browser/fake_outside_apps.hpp"
#include "catalogue/dispatcher.hpp"
#include "fs/file_dialog.hpp"
#include "platform/browser/media_capture.hpp"
#include "platform/browser/overlay_browser_host.hpp"
#include "platform/browser/page_windows.hpp"
#include "platform/gtk_pump.hpp"
#include "platform/page_view_world.hpp"
#include "support/child_server.hpp"
#include "support/temp_dir.hpp"

namespace velmar::platform::page_windows_test {
namespace {

using test::pump_until;
using test::SaveInto;

// Pages by path; "/hits" counts the requests of each page, "/file.bin" is
// a download. The server ends when its standard input closes.
constexpr const char* kServer = R"PY(
import http.server, json, sys, threading
PAGES = json.loads(sys.argv[1])
hits = {}
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        path = self.path.split('?')[0]
        hits[path] = hits.get(path, 0) + 1
        kind = 'text/html'
        if path == '/hits': body = json.dumps(hits).encode()
        elif path == '/file.bin': body, kind = b'0123456789' * 10, 'application/octet-stream'
        elif path in PAGES: body = PAGES[path].encode()
        else:
            self.send_response(404); self.end_headers(); return
        self.send_response(200); self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body)
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
s.daemon_threads = True
threading.Thread(target=s.serve_forever, daemon=True).start()
print(s.server_address[1], flush=True)
sys.stdin.read()
)PY";

// A page that does `action` when clicked anywhere and then titles itself
// with what window.open answered.
std::string on_click(const std::string& action) {
  // The action sits inside a double-quoted attribute, so it may use single quotes only. The title
  // is "ready" as soon as the page is parsed, which is what show() waits for. The body fills the
  // view's full height, so a click anywhere in it runs the action. The cookie is set before any
  // click and reads "shared=1" in a window that shares the website data.
  return "<title>ready</title><body style='margin:0;height:100vh' onclick=\"" + action +
         "\"><script>document.cookie = 'shared=1; path=/';</script></body>";
}

// The default app for zoommtg links in these tests. Its first field, "meet.desktop", is the text
// that apps_->asked holds once the link has been offered.
const browser::DesktopApp kMeetingApp{"meet.desktop", "/apps/meet.desktop", "Meet"};

// Serves the pages, drives the page view with real pointer and key input, and finds the resulting
// windows by widget name, title and address. Gtest builds a new fixture for each test, so the fake
// apps, the escape count and the states start fresh every time.
class BrowserWindowsTest : public test::PageViewWorld {
 protected:
  void SetUp() override {
    PrivateXSuite::SetUp();
    // A skip inside the base SetUp returns from that function only, so it has to be checked here
    // before anything touches the display.
    if (IsSkipped()) return;
    // Goes after an action that declares `w`. window.open answers null when the window was
    // refused, which gives "blocked"; otherwise the title becomes "opened".
    const std::string opened = "document.title = (w ? 'opened' : 'blocked')";
    // The HTML for each path, handed to the server as JSON. "/sized" names both a width and a
    // height, while "/wide" names a width only and "/plain" neither: that is the difference
    // between a popup and a load in the page view.
    const Json pages = {
        {"/b", "<title>Page B</title>"},
        {"/c", "<title>Page C</title>"},
        {"/sized", on_click("const w = window.open('/popup', 'signin', 'width=500,height=600'); " + opened)},
        {"/wide", on_click("const w = window.open('/b', 'signin', 'width=500'); " + opened)},
        {"/plain", on_click("const w = window.open('/b'); " + opened)},
        {"/at-load", "<title>loading</title><script>const w = window.open('/popup', 'signin', "
                     "'width=500,height=600'); " + opened + "</script>"},
        {"/empty-then-address", on_click("const w = window.open('about:blank'); w.location = '/c'; " + opened)},
        {"/empty", on_click("const w = window.open(); " + opened)},
        {"/page-closes", on_click("window.close(); document.title = 'tried'")},
        {"/to-closer", on_click("const w = window.open('/closer', 'signin', 'width=400,height=300'); " + opened)},
        {"/to-app-link", on_click("const w = window.open('/app-link', 'signin', 'width=400,height=300'); " + opened)},
        {"/to-download", on_click("const w = window.open('/download', 'signin', 'width=400,height=300'); " + opened)},
        // A key it sees shows in its title once what the page view's scripts
        // do with the key (after 120 ms) has been done.
        {"/camera", on_click("document.title = 'asking'; navigator.mediaDevices.getUserMedia({video: true}).then("
                             "(s) => { document.title = 'granted:' + s.getVideoTracks().length; s.getTracks()"
                             ".forEach((t) => t.stop()); }, (e) => { document.title = 'denied:' + e.name; })")},
        {"/popup", "<title>popup</title><script>document.title = 'popup:' + document.cookie; addEventListener("
                   "'keydown', (e) => setTimeout(() => { document.title = 'key:' + e.key; }, 500));</script>"},
        {"/closer", "<title>closer</title><script>setTimeout(() => window.close(), 300);</script>"},
        {"/app-link", "<title>app link</title><script>location.href = 'zoommtg://join?x=1';</script>"},
        {"/download", "<title>download</title><script>location.href = '/file.bin';</script>"},
    };
    start_world(kServer, pages);
    // A fatal assertion in start_world leaves only start_world, so without this check SetUp would
    // go on with a world that never started.
    if (HasFatalFailure()) return;
    // The registry gets the same object that the fixture keeps, so a test can read from apps_ what
    // the commands did with it.
    ctx_.states().manage<browser::OutsideApps>(apps_);
    apps_->defaults = {{"zoommtg", kMeetingApp}};
  }

  // Shows the browser at `path` and clicks into the page once it is ready.
  void open_and_click(const std::string& path) {
    show(path);
    click_page();
  }
  // Works only for pages that title themselves "ready". The title is set while the page is still
  // being parsed, so the end of loading is awaited too.
  void show(const std::string& path) {
    ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 600}, {"height", 500}}},
                                     {"url", base_ + path}})
                    .ok());
    ASSERT_TRUE(pump_until([&] { return title(page()) == "ready" && !webkit_web_view_is_loading(page()); }))
        << path << ": " << title(page());
  }
  void click_page() {
    int x = 0, y = 0;
    // The origin is in root window coordinates, which is what the pointer needs. The offset of 200
    // by 200 lies well inside the 600 by 500 bounds that show() asks for.
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(page())), &x, &y);
    // The click has to come from the X server: the engine counts it as the user's own, and without
    // that window.open is refused. The main loop keeps turning meanwhile, so GTK can take the
    // event.
    ASSERT_TRUE(test::run_while_pumping(test::pointer_to(x + 200, y + 200, {"click", "1"})));
  }
  // Clicks the dialog's button of that label with the pointer.
  static void press(GtkWidget* dialog, const std::string& label) {
    // Finding the button by its label rather than by its response alone also checks the wording
    // the user sees. With no match it stays null and the assertion names the label.
    GtkWidget* button = nullptr;
    for (int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_REJECT}) {
      GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
      if (b && label == gtk_button_get_label(GTK_BUTTON(b))) button = b;
    }
    ASSERT_NE(button, nullptr) << label;
    // Before the button is mapped it has no settled place on screen, and a dialog that is not in
    // front could have another window over it.
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(button) && gtk_window_is_active(GTK_WINDOW(dialog)); }))
        << "the question never came to the front";
    // Adds the dialog's place on screen, the button's place in the dialog and half the button's
    // size. With the dialog at 100,80 and a 90 by 30 button at 200,120 in it, the click lands on
    // 345,215.
    int ox = 0, oy = 0, bx = 0, by = 0;
    gdk_window_get_origin(gtk_widget_get_window(dialog), &ox, &oy);
    gtk_widget_translate_coordinates(button, dialog, 0, 0, &bx, &by);
    ASSERT_TRUE(test::run_while_pumping(test::pointer_to(ox + bx + gtk_widget_get_allocated_width(button) / 2,
                                                         oy + by + gtk_widget_get_allocated_height(button) / 2,
                                                         {"click", "1"})));
  }

  // Runs the main loop until `done` holds, at most `limit`.
  static bool pump_within(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is looked at before the clock, so one that already holds answers true whatever
    // the limit.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // FALSE keeps the iteration from blocking when nothing is pending; otherwise a quiet main
      // loop could hold the wait past its limit. The short sleep keeps the loop from spinning.
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Answers null for a null window or a child that is not a web view. title() and uri() turn a
  // null view into an empty string, so a wait can poll them at any time.
  static WebKitWebView* view_of(GtkWindow* window) {
    GtkWidget* child = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
  }
  static std::string title(WebKitWebView* view) {
    const char* t = view ? webkit_web_view_get_title(view) : nullptr;
    return t ? t : "";
  }
  static std::string uri(WebKitWebView* view) {
    const char* u = view ? webkit_web_view_get_uri(view) : nullptr;
    return u ? u : "";
  }
  // Every toplevel window on screen but the main one.
  int other_windows_shown() const {
    // The caller owns the list but not the windows in it, so only the list is freed. Windows that
    // exist but are not mapped are left out, as a hidden capture window must not count as shown.
    GList* all = gtk_window_list_toplevels();
    int shown = 0;
    for (GList* w = all; w; w = w->next)
      if (w->data != window_ && gtk_widget_get_mapped(GTK_WIDGET(w->data))) ++shown;
    g_list_free(all);
    return shown;
  }
  // Evaluates `script` in the site's own world and answers its text.
  static std::string in_site(WebKitWebView* view, const std::string& script) { return evaluate(view, script); }

  struct Context final : catalogue::CommandContext {
    StateRegistry& states() override { return states_; }
    Runtime& runtime() override { return runtime_; }
    // Counts the page view's Escape event and drops every other event.
    void emit(std::string_view event, Json, catalogue::EventTarget) override {
      if (event == "browser://escape") escapes.fetch_add(1);
    }
    std::atomic<int> escapes{0};
    StateRegistry states_;
    // Declared after states_, so it is destroyed first, while the states still exist.
    Runtime runtime_{2, 2};
  };

  std::shared_ptr<browser::test_support::FakeApps> apps_ = std::make_shared<browser::test_support::FakeApps>();
  Context ctx_;
  catalogue::CommandContext& context() override { return ctx_; }
};

TEST_F(BrowserWindowsTest, ASizedWindowToAWebPageIsAPopupOfTheMainWindow) {
  open_and_click("/sized");
  GtkWindow* popup = nullptr;
  // The condition also stores the window it finds, so `popup` is set once the wait succeeds.
  ASSERT_TRUE(pump_until([&] { return (popup = page_window("browser-popup-1")) != nullptr; }))
      << "no popup; the page says " << title(page());
  WebKitWebView* view = view_of(popup);
  ASSERT_NE(view, nullptr);
  // It shares the page view's website data: the opener's cookie is there.
  EXPECT_TRUE(pump_until([&] { return title(view) == "popup:shared=1"; })) << title(view);
  EXPECT_EQ(title(page()), "opened");
  // The window is titled with the host and not with the page's own title, which is
  // "popup:shared=1" by now.
  EXPECT_STREQ(gtk_window_get_title(popup), "127.0.0.1");
  EXPECT_EQ(gtk_window_get_transient_for(popup), window_);
  // The requested 500 by 600 is the size of the page area, so the view is measured and not the
  // window around it. Mapping and allocation happen in later turns of the main loop, hence the
  // wait.
  EXPECT_TRUE(pump_until([&] {
    return gtk_widget_get_mapped(GTK_WIDGET(popup)) && gtk_widget_get_allocated_width(GTK_WIDGET(view)) == 500 &&
           gtk_widget_get_allocated_height(GTK_WIDGET(view)) == 600;
  })) << gtk_widget_get_allocated_width(GTK_WIDGET(view)) << "x" << gtk_widget_get_allocated_height(GTK_WIDGET(view));
  // The page view stays where it was; the popup has its user agent.
  EXPECT_EQ(uri(page()), base_ + "/sized");
  EXPECT_EQ(in_site(view, "navigator.userAgent"), in_site(page(), "navigator.userAgent"));
}

TEST_F(BrowserWindowsTest, KeysPressedInAPopupReachNothing) {
  open_and_click("/sized");
  GtkWindow* popup = nullptr;
  ASSERT_TRUE(pump_until([&] { return (popup = page_window("browser-popup-1")) != nullptr; })) << title(page());
  WebKitWebView* view = view_of(popup);
  ASSERT_TRUE(pump_until([&] { return title(view) == "popup:shared=1"; })) << title(view);
  // xdotool sends the key to whichever window has the keyboard, so pressing it earlier could reach
  // the main window and prove nothing.
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(popup) && gtk_widget_has_focus(GTK_WIDGET(view)); }))
      << "the popup never had the keyboard";
  ASSERT_TRUE(test::run_while_pumping({"xdotool", "key", "Escape"}));
  // The popup changes its title 500 ms after the key, well past the 120 ms the page view's scripts
  // take. An escape event sent from the popup would therefore be under way by now, and the moment
  // of pumping lets a late one arrive.
  ASSERT_TRUE(pump_until([&] { return title(view) == "key:Escape"; })) << "the popup's page saw no key";
  test::pump_for_a_moment();
  EXPECT_EQ(ctx_.escapes.load(), 0);
  // Back in the page view the same key is the page's Escape, and the only
  // one. The popup stays open, moved off the page.
  gtk_window_move(popup, 700, 0);
  // Moving is a request that the window manager carries out later. The page view ends at x 600, so
  // from 650 on the popup no longer covers it; the margin below 700 allows for the window's frame.
  ASSERT_TRUE(pump_until([&] {
    int px = 0, py = 0;
    gtk_window_get_position(popup, &px, &py);
    return px >= 650;
  })) << "the popup did not move";
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(page())), &x, &y);
  ASSERT_TRUE(test::run_while_pumping(test::pointer_to(x + 100, y + 100, {"click", "1"})));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_has_focus(GTK_WIDGET(page())); })) << "the page view has no keyboard";
  ASSERT_TRUE(test::run_while_pumping({"xdotool", "key", "Escape"}));
  // First waits for one event, then pumps on and compares exactly, so a second event for the same
  // key would be caught.
  EXPECT_TRUE(pump_until([&] { return ctx_.escapes.load() >= 1; })) << "the page view's Escape never came";
  test::pump_for_a_moment();
  EXPECT_EQ(ctx_.escapes.load(), 1);
}

TEST_F(BrowserWindowsTest, WithoutBothSizesTheAddressLoadsInThePageView) {
  for (const char* path : {"/wide", "/plain"}) {
    SCOPED_TRACE(path);
    open_and_click(path);
    EXPECT_TRUE(pump_until([&] { return title(page()) == "Page B"; })) << title(page());
    EXPECT_EQ(uri(page()), base_ + "/b");
    EXPECT_EQ(other_windows_shown(), 0);
    EXPECT_EQ(page_window("browser-popup-1"), nullptr);
  }
  // The dropped window never fetched the address itself.
  EXPECT_EQ(hits("/b"), 2);
}

TEST_F(BrowserWindowsTest, APageOpensNoWindowWithoutTheUsersClick) {
  // Runs the command directly because this page never titles itself "ready", and no click may come
  // before its script calls window.open.
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 600}, {"height", 500}}},
                                   {"url", base_ + "/at-load"}})
                  .ok());
  // Waits for either answer, so a window that was wrongly allowed fails at the comparison below
  // and not by running out of time.
  ASSERT_TRUE(pump_until([&] { return title(page()) == "blocked" || title(page()) == "opened"; })) << title(page());
  EXPECT_EQ(title(page()), "blocked");
  EXPECT_EQ(hits("/popup"), 0);
  EXPECT_EQ(other_windows_shown(), 0);
}

TEST_F(BrowserWindowsTest, AnEmptyWindowSentToAnAddressHandsItToThePageViewAndCloses) {
  open_and_click("/empty-then-address");
  EXPECT_TRUE(pump_until([&] { return title(page()) == "Page C"; })) << title(page());
  EXPECT_EQ(uri(page()), base_ + "/c");
  // The hidden window was made, never shown, and is gone at once.
  EXPECT_TRUE(pump_until([&] { return page_window("browser-capture-1") == nullptr; }));
  EXPECT_EQ(other_windows_shown(), 0);
  // A single request shows that the page view alone fetched the address and the hidden window did
  // not.
  EXPECT_EQ(hits("/c"), 1);
}

TEST_F(BrowserWindowsTest, AnEmptyWindowNeverSentAnywhereClosesWithinTenSeconds) {
  // Taken before the page is even shown, so the time measured at the end is never shorter than the
  // window's own life.
  const auto clicked = std::chrono::steady_clock::now();
  open_and_click("/empty");
  ASSERT_TRUE(pump_until([&] { return title(page()) == "opened"; })) << title(page());
  // Needs no wait: the page sets "opened" only after window.open has returned, and by then the
  // window exists.
  GtkWindow* capture = page_window("browser-capture-1");
  ASSERT_NE(capture, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(capture)));
  // Has its own limit of 30 seconds, which leaves ample room beyond the ten that the window is
  // given.
  EXPECT_TRUE(pump_within(std::chrono::seconds(30), [&] { return page_window("browser-capture-1") == nullptr; }));
  // Never before its time: the wait is the one of ten seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(10));
  EXPECT_EQ(uri(page()), base_ + "/empty");
}

TEST_F(BrowserWindowsTest, APopupClosesItselfButThePageViewCannot) {
  open_and_click("/to-closer");
  ASSERT_TRUE(pump_until([&] { return page_window("browser-popup-1") != nullptr; })) << title(page());
  EXPECT_TRUE(pump_until([&] { return page_window("browser-popup-1") == nullptr; })) << "the popup stayed";
  EXPECT_TRUE(pump_until([&] { return other_windows_shown() == 0; }));

  // Second half: the same call to window.close(), now made by the page view's own page.
  ASSERT_TRUE(run("browser_navigate", {{"url", base_ + "/page-closes"}}).ok());
  ASSERT_TRUE(pump_until([&] { return title(page()) == "ready" && !webkit_web_view_is_loading(page()); }));
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(page())), &x, &y);
  ASSERT_TRUE(test::run_while_pumping(test::pointer_to(x + 250, y + 250, {"click", "1"})));
  // "tried" is set after window.close() returned, so the page did make the call. Closing could
  // still follow in a later turn of the main loop, so the test pumps on before it looks.
  ASSERT_TRUE(pump_until([&] { return title(page()) == "tried"; })) << title(page());
  test::pump_for_a_moment();
  EXPECT_TRUE(host_->has_page());
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(page())));
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window_)));
}

TEST_F(BrowserWindowsTest, APopupOffersAnAppLinkAndStaysOnItsPage) {
  open_and_click("/to-app-link");
  GtkWindow* popup = nullptr;
  ASSERT_TRUE(pump_until([&] { return (popup = page_window("browser-popup-1")) != nullptr; })) << title(page());
  // The list is read under the fake's own mutex, since it can be filled from another thread while
  // this one polls.
  EXPECT_TRUE(pump_until([&] {
    std::lock_guard lock(apps_->m);
    return !apps_->asked.empty();
  })) << "the app link was not offered";
  EXPECT_EQ(apps_->asked, std::vector<std::string>{"meet.desktop"});
  EXPECT_EQ(uri(view_of(popup)), base_ + "/app-link");
  // Being offered is not being launched: nobody answered the question, so no app may have started.
  EXPECT_TRUE(apps_->launched.empty());
}

TEST_F(BrowserWindowsTest, ADownloadInAPopupAsksWhereItGoes) {
  const auto chosen = data_.path() / "chosen";
  std::filesystem::create_directories(chosen);
  auto dialogs = std::make_shared<SaveInto>(chosen);
  // Has to be in place before the click, because the download asks for a folder as soon as the
  // popup's page sends itself to the file.
  ctx_.states().manage<FileDialogs>(dialogs);
  open_and_click("/to-download");
  ASSERT_TRUE(pump_until([&] { return page_window("browser-popup-1") != nullptr; })) << title(page());
  EXPECT_TRUE(pump_until([&] { return std::filesystem::exists(chosen / "file.bin"); })) << "nothing was saved";
  EXPECT_EQ(dialogs->asked.load(), 1);
}

TEST_F(BrowserWindowsTest, ACameraRequestAsksTheUserEveryTime) {
  show("/camera");
  // A camera of the engine's own making, since the machine has none; the
  // engine asks for it as for a real one.
  WebKitSettings* settings = webkit_web_view_get_settings(page());
  webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  // The list is owned here and released below, while the features in it are only borrowed.
  // Prompting is switched on by its identifier; without it the made-up camera might be granted
  // with no question asked.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "MockCaptureDevicesPrompt") == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
  const std::string question = "Allow \u201c127.0.0.1\u201d to use your camera?";
  // Each button with the title the page ends on: one video track when allowed, and the error's
  // name when refused.
  const std::pair<const char*, const char*> rounds[] = {{"Allow", "granted:1"},
                                                        {"Don\u2019t Allow", "denied:NotAllowedError"}};
  for (const auto& [button, outcome] : rounds) {
    SCOPED_TRACE(button);
    // The engine lets a document keep what it was given; a new one asks again.
    if (title(page()) != "ready") {
      // Skipped in the first round, where the page is still "ready". In the second its title is
      // "granted:1", so it is reloaded and must ask anew even though the user has just allowed it.
      ASSERT_TRUE(run("browser_reload", Json::object()).ok());
      ASSERT_TRUE(pump_until([&] { return title(page()) == "ready" && !webkit_web_view_is_loading(page()); }));
    }
    click_page();
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = dialog_saying(question)) != nullptr; }))
        << "nobody was asked; the page says " << title(page());
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_);
    press(dialog, button);
    EXPECT_TRUE(pump_until([&] { return title(page()) == outcome; })) << title(page());
    // The dialog must be gone before the next round, or that round could find the old question and
    // press a button in it.
    EXPECT_TRUE(pump_until([&] { return dialog_saying(question) == nullptr; }));
  }
}

// Checks the wording alone, without a display or an engine. The first flag is the camera and the
// second the microphone; with both set they share one question.
TEST(MediaCaptureQuestion, NamesWhatThePageWants) {
  EXPECT_EQ(media_capture_question("meet.example", true, false), "Allow \u201cmeet.example\u201d to use your camera?");
  EXPECT_EQ(media_capture_question("meet.example", false, true),
            "Allow \u201cmeet.example\u201d to use your microphone?");
  EXPECT_EQ(media_capture_question("meet.example", true, true),
            "Allow \u201cmeet.example\u201d to use your camera and microphone?");
}

}  // namespace
}  // namespace velmar::platform::page_windows_test
