// The browser's views on a real X server with the real engine: pages served
// on 127.0.0.1, the commands as the interface sends them, the page state as
// it comes back. The interface's own view is a stand-in in the overlay.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>

#include "browser/browser_commands.hpp"
#include "browser/download_folders.hpp"
#include "browser/edit_history.hpp"
#include "browser/downloads.hpp"
#include "fs/file_dialog.hpp"
#include "browser/shared.hpp"
#include "browser/website_data.hpp"
#include "catalogue/dispatcher.hpp"
#include "platform/browser/gio_outside_apps.hpp"
#include "platform/browser/overlay_browser_host.hpp"
#include "platform/browser/page_website_data.hpp"
#include "platform/fake_desktop.hpp"
#include "platform/gtk_pump.hpp"
#include "platform/page_view_world.hpp"
#include "support/child_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace velmar::platform {
namespace {

using test::pump_until;
using test::SaveInto;

// Pages by path; "/slow" sends its start and then holds the answer open
// (at most 30 s), "/hits" counts the requests of each page, "/cookie" sets
// a cookie from its header and one from its script and may be cached. The server
// ends when its standard input closes.
constexpr const char* kServer = R"PY(
import http.server, json, sys, threading, time
PAGES = json.loads(sys.argv[1])
hits = {}
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        hits[self.path] = hits.get(self.path, 0) + 1
        if self.path == '/hits':
            body = json.dumps(hits).encode()
        elif self.path == '/slow':
            self.send_response(200); self.send_header('Content-Type', 'text/html'); self.end_headers()
            self.wfile.write(b'<title>Slow</title>' + b' ' * 4096); self.wfile.flush()
            time.sleep(30); return
        elif self.path in ('/file.bin', '/report.html'):
            body = b'<title>report</title>' * 10
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream' if self.path == '/file.bin' else 'text/html')
            if self.path == '/report.html': self.send_header('Content-Disposition', 'attachment; filename=r.html')
            self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body); return
        elif self.path == '/cookie':
            body = (b'<title>cookie</title><script>document.cookie = "scripted=1; path=/; max-age=3600";'
                    b'document.title = "cookie set";</script>' + b'<!-- kept -->' * 2000)
            self.send_response(200); self.send_header('Content-Type', 'text/html')
            self.send_header('Set-Cookie', 'served=1; Path=/; Max-Age=3600')
            self.send_header('Cache-Control', 'max-age=3600')
            self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body); return
        elif self.path in PAGES:
            body = PAGES[self.path].encode()
        else:
            self.send_response(404); self.end_headers(); return
        self.send_response(200); self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body)
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
s.daemon_threads = True
threading.Thread(target=s.serve_forever, daemon=True).start()
print(s.server_address[1], flush=True)
sys.stdin.read()
)PY";

// A page that reaches for every way into the app it could find and puts
// what it found into its title.
constexpr const char* kProbePage = R"HTML(<title>probing</title><script>
(async () => {
  const found = [];
  for (const name of Object.getOwnPropertyNames(window))
    if (/velmar|tauri|ipc|invoke|bridge/i.test(name)) found.push(name);
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers) for (const n of ['invoke', 'velmarInvoke', 'external', 'velmar'])
    try { if (handlers[n]) found.push('handler:' + n); } catch (e) {}
  for (const url of ['velmar-ipc://localhost/browser_state', 'velmar://localhost/index.html',
                     'velmar-asset://localhost/etc/passwd'])
    try { await fetch(url, {method: 'POST', body: '{}'}); found.push('fetched:' + url); } catch (e) {}
  document.title = 'probe:' + JSON.stringify(found);
})();
</script>)HTML";

// A site that tries every way it can reach to send the app a shortcut of
// its own choosing, then records which keys its own handlers see.
constexpr const char* kKeysPage = R"HTML(<title>keys</title><body style='margin:0;height:600px'><script>
const found = [];
for (const name of Object.getOwnPropertyNames(window)) if (/velmar/i.test(name)) found.push(name);
try { window.__velmarSetKeys([{combo: 'Ctrl+J', action: 'evil.pick', local: false}]); found.push('setkeys'); } catch (e) {}
const handlers = window.webkit && window.webkit.messageHandlers;
try { if (handlers && handlers.velmarPage) { handlers.velmarPage.postMessage(JSON.stringify({kind: 'key', action: 'browser.find'})); found.push('handler'); } } catch (e) {}
for (const target of [window, document, document.body])
  target.dispatchEvent(new KeyboardEvent('keydown', {key: 'k', code: 'KeyK', ctrlKey: true, bubbles: true, cancelable: true}));
window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', code: 'Escape', bubbles: true}));
for (const guess of ['velmar-escape:0123456789abcdef/key/browser.find', 'velmar-escape:'])
  try { location.href = guess; } catch (e) {}
const seen = [];
document.addEventListener('keydown', (e) => { if (e.isTrusted) { seen.push(e.code); document.title = 'seen:' + seen.join(','); } });
document.title = 'ready:' + JSON.stringify(found);
</script>)HTML";

// Escape as a site meets it: a field the site focuses, a field the user
// types in, and a dialog the site closes on Escape by removing it.
constexpr const char* kEscapePage = R"HTML(<title>esc</title><body style='margin:0;height:600px'>
<input id=box><input id=typed><div id=dialog>dialog</div><script>
window.closeDialog = false;
document.addEventListener('click', () => { window.clicked = true; });
window.presses = 0;
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') window.presses++;
  if (e.key === 'Escape' && window.closeDialog) { window.closeDialog = false; document.getElementById('dialog').remove(); }
});
</script>)HTML";

// Find's fixture: folded letters, a bold word inside a paragraph, text the
// user cannot see, and words that never meet across blocks.
constexpr const char* kFindPage = R"HTML(<meta charset=utf-8><title>find</title><body>
<h1>Alpha</h1><p>beta gamma</p>
<p>Un CAFÉ, un café, un cafe et <b>tr</b>ès bien.</p>
<p style='display:none'>cafe hidden</p>
<details><summary>sum</summary>cafe closed</details>
<input value='cafe in a field'>
<p id=gone>cafe gone</p>
</body>)HTML";

// The page menu's fixture: words to select, a link, and icons of which the
// 64-pixel one is the best.
constexpr const char* kMenuPage = R"HTML(<title>menu</title><link rel=icon href=/small.png sizes=16x16>
<link rel=apple-touch-icon href=/touch.png><link rel="shortcut icon" href=/big.png sizes=64x64>
<body style='margin:0;font:20px sans-serif'><p id=words style='margin:0;height:60px'>picked words</p>
<a id=link href='/b' style='display:block;height:60px'>  to   page b </a><div style='height:400px'></div>)HTML";

class BrowserViewsTest : public test::PageViewWorld {
 protected:
  void SetUp() override {
    PrivateXSuite::SetUp();
    if (IsSkipped()) return;
    const Json pages = {
        {"/a", "<title>Page A</title><a id=l href='/b'>to b</a>"},
        {"/b", "<title>Page B</title>"},
        {"/probe", kProbePage},
        {"/keys", kKeysPage},
        {"/find", kFindPage},
        {"/escape", kEscapePage},
        {"/many", "<title>many</title><p>" + repeated("zq ", 1500) + "</p>"},
        {"/thousand", "<title>thousand</title><p>" + repeated("zq ", 1000) + "</p>"},
        {"/datalink",
         "<title>datalink</title><body style='margin:0'><a id=d style='display:block;height:300px' "
         "href='data:text/html,<title>Fake sign-in</title>'>sign in</a><script>document.getElementById('d')"
         ".addEventListener('click', () => { document.title = 'clicked'; });</script>"},
        {"/blank", "<title>blank</title><body style='margin:0'><a style='display:block;height:300px' "
                   "target=_blank href='/b'>b</a>"},
        {"/menu", kMenuPage},
        {"/full", "<title>full</title><body style='margin:0'><div style='height:300px' onclick=\"document"
                  ".documentElement.requestFullscreen().then(() => { document.title = 'in'; }, (e) => { "
                  "document.title = 'refused ' + e; })\">full screen</div>"},
    };
    start_world(kServer, pages);
    if (HasFatalFailure()) return;
    ctx_.states().manage<browser::PageWebsiteData>(std::make_shared<DesktopPageWebsiteData>(page_setup()));
  }
  static std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  }
  Json find(const std::string& query, const std::string& action) {
    auto a = run("browser_find", {{"query", query}, {"action", action}});
    EXPECT_TRUE(a.ok()) << query << " " << action << ": " << (a.ok() ? std::string() : a.error().dump());
    return a.ok() ? *a : Json();
  }
  // Runs a script in the site's own world and answers its text.
  std::string in_site(const std::string& script) { return in_world(nullptr, script); }
  // The same in the script world of that name.
  std::string in_world(const char* world, const std::string& script) { return evaluate(page(), script, world); }
  void click_page(int dx, int dy) {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(page())), &x, &y);
    ASSERT_TRUE(test::run_while_pumping(
        {"xdotool", "mousemove", std::to_string(x + dx), std::to_string(y + dy), "click", "1"}));
  }

  // The names of every cookie the page view's data store holds.
  std::vector<std::string> cookies() {
    WebKitCookieManager* jar =
        webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(page()));
    std::optional<std::vector<std::string>> out;
    webkit_cookie_manager_get_all_cookies(
        jar, nullptr,
        [](GObject* manager, GAsyncResult* r, gpointer data) {
          GList* all = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), r, nullptr);
          std::vector<std::string> names;
          for (GList* c = all; c; c = c->next) names.emplace_back(soup_cookie_get_name(static_cast<SoupCookie*>(c->data)));
          g_list_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          std::sort(names.begin(), names.end());
          *static_cast<std::optional<std::vector<std::string>>*>(data) = std::move(names);
        },
        &out);
    EXPECT_TRUE(pump_until([&] { return out.has_value(); })) << "the cookie list never came";
    return out.value_or(std::vector<std::string>{"no answer"});
  }
  static GtkWidget* button_labelled(GtkWidget* root, const std::string& label) {
    if (GTK_IS_BUTTON(root) && gtk_button_get_label(GTK_BUTTON(root)) && label == gtk_button_get_label(GTK_BUTTON(root)))
      return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = button_labelled(GTK_WIDGET(c->data), label);
    g_list_free(children);
    return found;
  }
  // Waits for the clear-data question and answers it with the pointer.
  void answer_clear_data(const std::string& button) {
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = dialog_saying("Clear Browsing Data?")) != nullptr; }))
        << "no question was asked";
    g_autofree char* detail = nullptr;
    g_object_get(dialog, "secondary-text", &detail, nullptr);
    EXPECT_STREQ(detail, "This removes cookies, cache and saved site data from the Browser. You'll be signed out "
                         "of every website.");
    click_button(dialog, button);
    EXPECT_TRUE(pump_until([] { return dialog_saying("Clear Browsing Data?") == nullptr; }))
        << "the question stayed after " << button;
  }
  // Clicks the dialog's button with the pointer once the dialog is in front.
  static void click_button(GtkWidget* dialog, const std::string& button) {
    GtkWidget* target = button_labelled(dialog, button);
    ASSERT_NE(target, nullptr) << button;
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(target) && gtk_window_is_active(GTK_WINDOW(dialog)); }))
        << "the question never came to the front";
    int ox = 0, oy = 0, bx = 0, by = 0;
    gdk_window_get_origin(gtk_widget_get_window(dialog), &ox, &oy);
    gtk_widget_translate_coordinates(target, dialog, 0, 0, &bx, &by);
    ASSERT_TRUE(test::run_while_pumping({"xdotool", "mousemove",
                                         std::to_string(ox + bx + gtk_widget_get_allocated_width(target) / 2),
                                         std::to_string(oy + by + gtk_widget_get_allocated_height(target) / 2),
                                         "click", "1"}));
  }
  // The items of the menu on screen (the last one mapped), or of a submenu.
  static std::vector<GtkWidget*> items_of(GtkWidget* menu) {
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c; c = c->next) items.push_back(GTK_WIDGET(c->data));
    g_list_free(children);
    return items;
  }
  static GtkWidget* menu_on_screen(GtkWidget* root = nullptr) {
    GtkWidget* found = nullptr;
    if (!root) {
      GList* all = gtk_window_list_toplevels();
      for (GList* w = all; w; w = w->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(w->data)))
          if (GtkWidget* m = menu_on_screen(GTK_WIDGET(w->data))) found = m;
      g_list_free(all);
      return found;
    }
    if (GTK_IS_MENU(root)) return root;
    if (!GTK_IS_BIN(root)) return nullptr;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(root));
    return child ? menu_on_screen(child) : nullptr;
  }
  static std::string label_of(GtkWidget* item) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "--";
    const char* l = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
    std::string text = l ? l : "";
    if (GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) text += " [on]";
    return text;
  }
  // The labels after the menu's last separator: the app's own items.
  static std::vector<std::string> own_items(GtkWidget* menu) {
    std::vector<std::string> labels;
    for (GtkWidget* item : items_of(menu)) {
      if (GTK_IS_SEPARATOR_MENU_ITEM(item)) labels.clear();
      else labels.push_back(label_of(item));
    }
    return labels;
  }
  static GtkWidget* item_labelled(GtkWidget* menu, const std::string& label) {
    for (GtkWidget* item : items_of(menu))
      if (GTK_IS_MENU_ITEM(item) && !GTK_IS_SEPARATOR_MENU_ITEM(item) && label_of(item).rfind(label, 0) == 0) return item;
    return nullptr;
  }
  // Right-clicks the page at (dx, dy) and waits for the menu.
  GtkWidget* open_menu_at(int dx, int dy) {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(page())), &x, &y);
    EXPECT_TRUE(test::run_while_pumping(test::pointer_to(x + dx, y + dy, {"click", "3"})));
    GtkWidget* menu = nullptr;
    EXPECT_TRUE(pump_until([&] { return (menu = menu_on_screen()) != nullptr && !own_items(menu).empty(); }))
        << "no menu opened";
    return menu;
  }
  // Points at an item and clicks it, as the user does.
  void click_item(GtkWidget* item, bool click = true) {
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(item) != FALSE; })) << label_of(item);
    GtkWidget* top = gtk_widget_get_toplevel(item);
    int ox = 0, oy = 0, ix = 0, iy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    gtk_widget_translate_coordinates(item, top, 0, 0, &ix, &iy);
    std::vector<std::string> then;
    if (click) then = {"click", "1"};
    ASSERT_TRUE(test::run_while_pumping(test::pointer_to(ox + ix + gtk_widget_get_allocated_width(item) / 2,
                                                        oy + iy + gtk_widget_get_allocated_height(item) / 2, then)));
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(ctx_.m);
    return std::exchange(ctx_.sent, {});
  }
  bool menu_closed() {
    return pump_until([] { return menu_on_screen() == nullptr; });
  }

  std::string cache_size() {
    auto a = run("browser_cache_size");
    return a.ok() && a->is_string() ? a->get<std::string>() : "failed";
  }

  // Runs the main loop until the last state sent matches.
  bool state_becomes(const std::function<bool(const Json&)>& want) {
    return pump_until([&] {
      auto s = ctx_.last_state();
      return s && want(*s);
    });
  }

  std::vector<std::string> signals() {
    std::lock_guard lock(ctx_.m);
    return ctx_.signals;
  }
  int activity() {
    std::lock_guard lock(ctx_.m);
    return ctx_.activity;
  }
  std::string uri() const {
    const char* u = page() ? webkit_web_view_get_uri(page()) : nullptr;
    return u ? u : "";
  }
  // Where a view lies in the overlay, as the user sees it.
  std::array<int, 4> placed(WebKitWebView* view) const {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(overlay_), 0, 0, &x, &y);
    return {x, y, gtk_widget_get_allocated_width(GTK_WIDGET(view)), gtk_widget_get_allocated_height(GTK_WIDGET(view))};
  }
  // A view's place in the overlay's stack; higher is drawn over lower.
  int stacked(WebKitWebView* view) const {
    int index = -1;
    gtk_container_child_get(GTK_CONTAINER(overlay_), GTK_WIDGET(view), "index", &index, nullptr);
    return index;
  }
  std::string title() const {
    const char* t = page() ? webkit_web_view_get_title(page()) : nullptr;
    return t ? t : "";
  }

  struct Context final : catalogue::CommandContext {
    StateRegistry& states() override { return states_; }
    Runtime& runtime() override { return runtime_; }
    void emit(std::string_view event, Json payload, catalogue::EventTarget target) override {
      std::lock_guard lock(m);
      if (event == "browser://state" && target.label == "main") state = std::move(payload);
      if (event == "browser://activity" && target.label == "browser-controls") ++activity;
      if (event == "browser://notice") notices.push_back(payload.dump() + " to " + target.label);
      if (event == "browser://clip" || event == "browser://add-resource" || event == "browser://quick-link" ||
          event == "browser://project-page")
        sent.push_back(std::string(event) + " " + payload.dump() + " to " + target.label);
      if (event == "browser://shortcut" || event == "browser://escape" || event == "browser://notice")
        signals.push_back(std::string(event) + " " + payload.dump() + " to " + target.label);
      ++events;
    }
    std::optional<Json> last_state() {
      std::lock_guard lock(m);
      return state;
    }
    std::mutex m;
    std::optional<Json> state;
    int events = 0;
    int activity = 0;
    std::vector<std::string> signals;
    std::vector<std::string> notices;
    std::vector<std::string> sent;  // what the page menu sent to the interface
    StateRegistry states_;
    Runtime runtime_{2, 2};
  };

  Context ctx_;
  catalogue::CommandContext& context() override { return ctx_; }
};

TEST_F(BrowserViewsTest, ShowsAtTheBoundsThenMovesThroughItsHistory) {
  const Json b = {{"x", 40}, {"y", 30}, {"width", 600}, {"height", 400}};
  ASSERT_TRUE(run("browser_show", {{"bounds", b}, {"url", base_ + "/a"}}).ok());
  ASSERT_TRUE(state_becomes([&](const Json& s) { return s["title"] == "Page A" && s["loading"] == false; }));
  EXPECT_TRUE(pump_until([&] { return placed(page()) == std::array{40, 30, 600, 400}; }))
      << placed(page())[0] << "," << placed(page())[1];
  EXPECT_TRUE(pump_until([&] { return placed(host_->controls_view()) == std::array{60, 370, 560, 44}; }));
  EXPECT_EQ(ctx_.last_state()->at("url"), base_ + "/a");

  // The pointer moving over the page, in the focused window, is activity for
  // the controls strip; the poller samples it every 100 ms.
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(window_) != FALSE; })) << "no focus for the window";
  int wx = 0, wy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(overlay_)), &wx, &wy);
  for (int step = 0; step < 60 && activity() == 0; ++step) {
    ASSERT_TRUE(test::run_while_pumping({"xdotool", "mousemove", std::to_string(wx + 100 + (step % 2) * 20),
                                         std::to_string(wy + 100)}));
    // Two ticks of the poller, at most, before the pointer moves again.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (activity() == 0 && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_GT(activity(), 0);

  ASSERT_TRUE(run("browser_navigate", {{"url", base_ + "/b"}}).ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "Page B" && s["canGoBack"] == true; }));
  // A two-finger swipe moves through the history too (the engine's own
  // gesture; a virtual X server has no touchpad to make one).
  EXPECT_TRUE(webkit_settings_get_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(page())));
  ASSERT_TRUE(run("browser_back").ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "Page A" && s["canGoForward"] == true; }));
  ASSERT_TRUE(run("browser_forward").ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "Page B" && s["canGoForward"] == false; }));
  const int before = hits("/b");
  ASSERT_TRUE(run("browser_reload").ok());
  EXPECT_TRUE(pump_until([&] { return hits("/b") == before + 1; })) << "the reload never reached the server";

  // Moving and hiding keep the page as it is.
  ASSERT_TRUE(run("browser_set_bounds", {{"bounds", {{"x", -20}, {"y", 0}, {"width", 300}, {"height", 200}}}}).ok());
  EXPECT_TRUE(pump_until([&] { return placed(page()) == std::array{-20, 0, 300, 200}; }));
  ASSERT_TRUE(run("browser_hide").ok());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(page())));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(host_->controls_view())));
  ASSERT_TRUE(run("browser_show", {{"bounds", b}}).ok());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(page())));
  EXPECT_EQ(title(), "Page B");
}

TEST_F(BrowserViewsTest, StopEndsALoadThatWouldHang) {
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/slow"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return hits("/slow") == 1; }));
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["loading"] == true; }));
  ASSERT_TRUE(run("browser_stop").ok());
  EXPECT_TRUE(state_becomes([](const Json& s) { return s["loading"] == false; }));
}

TEST_F(BrowserViewsTest, APageFindsNoWayIntoTheApp) {
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/probe"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title().rfind("probe:", 0) == 0; })) << title();
  EXPECT_EQ(title(), "probe:[]");
}

TEST_F(BrowserViewsTest, APageMakesNoTopLevelDataDocumentsAndOpensNoWindows) {
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/datalink"}})
                  .ok());
  // The user follows the page's data: link with the pointer; it goes nowhere.
  ASSERT_TRUE(pump_until([&] { return title() == "datalink" && !webkit_web_view_is_loading(page()); }));
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(page())), &x, &y);
  ASSERT_TRUE(test::run_while_pumping(
      {"xdotool", "mousemove", std::to_string(x + 60), std::to_string(y + 60), "click", "1"}));
  ASSERT_TRUE(pump_until([&] { return title() == "clicked"; })) << title();
  // A script's answer comes back after everything the page sent before it,
  // the request to follow the link included.
  bool answered = false;
  webkit_web_view_evaluate_javascript(
      page(), "1", -1, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &answered);
  ASSERT_TRUE(pump_until([&] { return answered; }));
  EXPECT_FALSE(webkit_web_view_is_loading(page()));
  EXPECT_EQ(uri(), base_ + "/datalink");
  // A link with a target, followed with the pointer, opens in the page view itself.
  ASSERT_TRUE(run("browser_navigate", {{"url", base_ + "/blank"}}).ok());
  ASSERT_TRUE(pump_until([&] { return title() == "blank" && !webkit_web_view_is_loading(page()); }));
  ASSERT_TRUE(test::run_while_pumping(
      {"xdotool", "mousemove", std::to_string(x + 80), std::to_string(y + 80), "click", "1"}));
  EXPECT_TRUE(pump_until([&] { return title() == "Page B"; })) << title();
  EXPECT_EQ(uri(), base_ + "/b");
}

TEST_F(BrowserViewsTest, DownloadsGoWhereTheUserChoseAndNeverOverAFile) {
  const auto chosen = data_.path() / "chosen";
  std::filesystem::create_directories(chosen);
  auto dialogs = std::make_shared<SaveInto>(chosen);
  ctx_.states().manage<FileDialogs>(dialogs);
  ctx_.states().manage<browser::DownloadFoldersFile>(
      std::make_shared<browser::DownloadFoldersFile>(browser::DownloadFoldersFile{data_.path() / "folders.json"}));
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/b"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title() == "Page B" && !webkit_web_view_is_loading(page()); }));
  const std::vector<std::pair<const char*, const char*>> downloads = {
      {"/file.bin", "file.bin"}, {"/file.bin", "file (2).bin"}, {"/report.html", "r.html"}};
  std::size_t ended = 0;
  for (const auto& [path, saved] : downloads) {
    ASSERT_TRUE(run("browser_navigate", {{"url", base_ + path}}).ok());
    ++ended;
    ASSERT_TRUE(pump_until([&] { return signals().size() == ended; })) << saved;
    ASSERT_TRUE(std::filesystem::exists(chosen / saved)) << saved;
    EXPECT_EQ(signals().back(), std::string("browser://notice \"Downloaded ") + saved + "\" to browser-controls");
    EXPECT_EQ(std::filesystem::file_size(chosen / saved), 210u) << saved;
    EXPECT_EQ(uri(), base_ + "/b") << path;
  }
  EXPECT_EQ(dialogs->asked.load(), 3);
  EXPECT_EQ(browser::read_download_dirs(data_.path() / "folders.json"),
            (browser::DownloadDirs{{"127.0.0.1", chosen.string()}}));
}

}  // namespace
}  // namespace velmar::platform

namespace velmar::platform {
namespace {

TEST_F(BrowserViewsTest, ASiteGetsNoBridgeAndSendsNoShortcutOnlyRealKeysOfTheKeymapDo) {
  // Named as the interface names keys: "Cmd" is the Control key here.
  const Json keymap = Json::array({Json{{"combo", "Cmd+K"}, {"action", "browser.find"}, {"local", false}}});
  ASSERT_TRUE(run("browser_set_keymap", {{"keymap", keymap}}).ok());
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/keys"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title().rfind("ready:", 0) == 0 && !webkit_web_view_is_loading(page()); }))
      << title();
  EXPECT_EQ(title(), "ready:[]");
  EXPECT_EQ(uri(), base_ + "/keys");
  click_page(100, 100);
  // A key the keymap does not hold reaches the site and nobody else.
  ASSERT_TRUE(test::run_while_pumping({"xdotool", "key", "ctrl+j"}));
  ASSERT_TRUE(pump_until([&] { return title() == "seen:ControlLeft,KeyJ"; })) << title();
  // One of its keys goes to the app, never to the site's handlers.
  ASSERT_TRUE(test::run_while_pumping({"xdotool", "key", "ctrl+k"}));
  ASSERT_TRUE(pump_until([&] { return !signals().empty(); }));
  EXPECT_EQ(signals(), std::vector<std::string>{R"(browser://shortcut "browser.find" to main)"});
  EXPECT_EQ(in_site("document.title"), "seen:ControlLeft,KeyJ,ControlLeft");
  // An empty keymap pushed to the document forwards nothing more.
  ASSERT_TRUE(run("browser_set_keymap", {{"keymap", Json::array()}}).ok());
  ASSERT_TRUE(test::run_while_pumping({"xdotool", "key", "ctrl+k"}));
  ASSERT_TRUE(pump_until([&] { return title() == "seen:ControlLeft,KeyJ,ControlLeft,ControlLeft,KeyK"; })) << title();
  EXPECT_EQ(signals().size(), 1u);
}

TEST_F(BrowserViewsTest, EscapeTheSiteDidNotUseReachesTheAppOnce) {
  const Json keymap = Json::array({Json{{"combo", "Cmd+K"}, {"action", "browser.find"}, {"local", false}}});
  ASSERT_TRUE(run("browser_set_keymap", {{"keymap", keymap}}).ok());
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/escape"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title() == "esc" && !webkit_web_view_is_loading(page()); }));
  click_page(250, 300);
  // The click's own change of focus is over before any field is focused.
  ASSERT_TRUE(pump_until([&] { return in_site("String(window.clicked)") == "true"; }));
  const auto told = [&](const std::string& signal) {
    const auto all = signals();
    return std::count(all.begin(), all.end(), signal);
  };
  const std::string escape = "browser://escape null to main";
  const std::string shortcut = R"(browser://shortcut "browser.find" to main)";
  const auto focused = [&] { return in_site("document.activeElement ? document.activeElement.id : ''"); };
  // Presses Escape with each of `keys` and waits until the site has seen
  // them all, so that no press lands after a later change of focus.
  int pressed = 0;
  const auto press = [&](std::vector<std::string> keys) {
    pressed += static_cast<int>(keys.size());
    keys.insert(keys.begin(), {"xdotool", "key"});
    ASSERT_TRUE(test::run_while_pumping(keys));
    ASSERT_TRUE(pump_until([&] { return in_site("String(window.presses)") == std::to_string(pressed); }))
        << "the site saw " << in_site("String(window.presses)") << " of " << pressed << " presses";
  };
  // An Escape is told when its wait ends, a shortcut at once, and the
  // page's messages arrive in order. So: Escape in a field the site
  // focused (the user typed nothing) lets the field go and is told; once
  // the site sees it let go, every earlier press's wait is over, and a
  // shortcut pressed then arrives after all they told.
  const auto settle = [&] {
    ASSERT_EQ(in_site("document.getElementById('box').focus(); document.activeElement.id"), "box");
    press({"Escape"});
    ASSERT_TRUE(pump_until([&] { return focused() == ""; })) << "the site's field kept the focus";
    const auto before = told(shortcut);
    ASSERT_TRUE(test::run_while_pumping({"xdotool", "key", "ctrl+k"}));
    ASSERT_TRUE(pump_until([&] { return told(shortcut) == before + 1; })) << "the shortcut never came";
  };
  settle();
  EXPECT_EQ(told(escape), 1);
  // After typing, the first press only leaves the field; the next is told.
  ASSERT_EQ(in_site("document.getElementById('typed').focus(); document.activeElement.id"), "typed");
  ASSERT_TRUE(test::run_while_pumping({"xdotool", "type", "ab"}));
  ASSERT_TRUE(pump_until([&] { return in_site("document.getElementById('typed').value") == "ab"; }));
  press({"Escape"});
  ASSERT_TRUE(pump_until([&] { return focused() == ""; })) << "the typed-in field kept the focus";
  press({"Escape"});
  settle();
  EXPECT_EQ(told(escape), 3);
  // A press the site answers visibly is the site's; so are presses with
  // the primary modifier (the Control key here) or Shift.
  in_site("window.closeDialog = true; 'ok'");
  press({"Escape"});
  EXPECT_EQ(in_site("String(!!document.getElementById('dialog'))"), "false");
  press({"ctrl+Escape", "shift+Escape"});
  settle();
  EXPECT_EQ(told(escape), 4);
}

TEST_F(BrowserViewsTest, TheMenusUndoAndRedoActInTheFocusedPage) {
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/escape"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title() == "esc" && !webkit_web_view_is_loading(page()); }));
  click_page(250, 300);
  ASSERT_TRUE(pump_until([&] { return in_site("String(window.clicked)") == "true"; }));
  ASSERT_EQ(in_site("document.getElementById('typed').focus(); document.activeElement.id"), "typed");
  ASSERT_TRUE(test::run_while_pumping({"xdotool", "type", "ab"}));
  const auto typed = [&] { return in_site("document.getElementById('typed').value"); };
  ASSERT_TRUE(pump_until([&] { return typed() == "ab"; }));
  browser::edit_history(ctx_, "undo");
  EXPECT_TRUE(pump_until([&] { return typed() == ""; })) << typed();
  browser::edit_history(ctx_, "redo");
  EXPECT_TRUE(pump_until([&] { return typed() == "ab"; })) << typed();
}

TEST_F(BrowserViewsTest, FindFoldsCountsVisibleTextStepsCapsAndClears) {
  EXPECT_EQ(run("browser_find", {{"query", "a"}, {"action", "search"}}).error(), Json("The browser is not open"));
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 600}, {"height", 500}}},
                                   {"url", base_ + "/find"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title() == "find" && !webkit_web_view_is_loading(page()); }));
  const auto result = [](unsigned current, unsigned total, bool capped) {
    return Json{{"current", current}, {"total", total}, {"capped", capped}};
  };
  // Case and accents fold; hidden, closed and field text is left out.
  EXPECT_EQ(find("cafe", "search"), result(1, 4, false));
  EXPECT_EQ(find("cafe", "next"), result(2, 4, false));
  EXPECT_EQ(find("cafe", "next"), result(3, 4, false));
  EXPECT_EQ(find("cafe", "next"), result(4, 4, false));
  EXPECT_EQ(find("cafe", "next"), result(1, 4, false));
  EXPECT_EQ(find("cafe", "previous"), result(4, 4, false));
  // The highlighted ranges are the page's own characters.
  EXPECT_EQ(in_site("String([...CSS.highlights.get('velmar-find')].map(String))"), "CAFÉ,café,cafe");
  EXPECT_EQ(in_site("String(CSS.highlights.get('velmar-find-current').values().next().value)"), "cafe");
  EXPECT_EQ(find("  Très   ", "search"), result(1, 1, false));
  EXPECT_EQ(find("alpha beta", "search"), result(0, 0, false));
  EXPECT_EQ(find("beta gamma", "search"), result(1, 1, false));
  EXPECT_EQ(find("   ", "search"), result(0, 0, false));
  EXPECT_EQ(find("nowhere", "next"), result(0, 0, false));
  // A match whose text the page removed is searched again, not stepped to.
  EXPECT_EQ(find("gone", "search"), result(1, 1, false));
  in_site("document.getElementById('gone').remove(); 'ok'");
  EXPECT_EQ(find("gone", "next"), result(0, 0, false));
  EXPECT_EQ(find("cafe", "search"), result(1, 3, false));
  EXPECT_EQ(in_site("String(CSS.highlights.size)"), "2");
  ASSERT_TRUE(run("browser_find_clear", {{"focusPage", true}}).ok());
  // Every world keeps its own copy of the names: the site's (which looked
  // before) and a world that looks for the first time see none left.
  EXPECT_EQ(in_site("String(CSS.highlights.size)"), "0");
  EXPECT_EQ(in_world("first-look", "String(CSS.highlights.size)"), "0");

  ASSERT_TRUE(run("browser_navigate", {{"url", base_ + "/many"}}).ok());
  ASSERT_TRUE(pump_until([&] { return title() == "many" && !webkit_web_view_is_loading(page()); }));
  EXPECT_EQ(find("ZQ", "search"), result(1, 1000, true));
  EXPECT_EQ(find("zq", "previous"), result(1000, 1000, true));
  ASSERT_TRUE(run("browser_navigate", {{"url", base_ + "/thousand"}}).ok());
  ASSERT_TRUE(pump_until([&] { return title() == "thousand" && !webkit_web_view_is_loading(page()); }));
  EXPECT_EQ(find("zq", "search"), result(1, 1000, false));
  // The site's own world sees none of find's state.
  EXPECT_EQ(in_site("typeof window.__velmarFind"), "undefined");
}

TEST_F(BrowserViewsTest, ClearingBrowsingDataAsksFirstAndOnlyClearSignsTheUserOutOfEverySite) {
  const std::vector<std::string> both{"scripted", "served"};
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/cookie"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title() == "cookie set"; })) << title();
  ASSERT_EQ(cookies(), both);
  // The page left open sets no cookie of its own, so one that comes back
  // could only be the old one.
  ASSERT_TRUE(run("browser_navigate", {{"url", base_ + "/a"}}).ok());
  ASSERT_TRUE(pump_until([&] { return title() == "Page A" && !webkit_web_view_is_loading(page()); }));
  const int loads = hits("/a");

  // The command answers while the question is still open.
  auto asked = run("browser_clear_data");
  ASSERT_TRUE(asked.ok());
  EXPECT_EQ(*asked, Json());
  answer_clear_data("Cancel");
  EXPECT_EQ(cookies(), both);
  EXPECT_EQ(hits("/a"), loads);
  EXPECT_TRUE(signals().empty());

  ASSERT_TRUE(run("browser_clear_data").ok());
  answer_clear_data("Clear");
  ASSERT_TRUE(pump_until([&] { return !signals().empty(); })) << "no notice after clearing";
  EXPECT_EQ(signals(), std::vector<std::string>{R"(browser://notice "Browsing data cleared" to browser-controls)"});
  EXPECT_TRUE(pump_until([&] { return hits("/a") == loads + 1; })) << "the page was not reloaded";
  EXPECT_EQ(cookies(), std::vector<std::string>{});
  // The reload's request is in before its page has a title.
  EXPECT_TRUE(pump_until([&] { return title() == "Page A"; })) << title();
}

TEST_F(BrowserViewsTest, ClearingTheCacheEmptiesWhatItsSizeMeasures) {
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/cookie"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title() == "cookie set" && !webkit_web_view_is_loading(page()); }));
  // The engine writes the page's body to its cache a moment after the load,
  // and the small record naming it after that: a clear between the two
  // would find no record to remove, and the record would stay.
  const auto cached_files = [&] {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(data_.path() / "cache", ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path().lexically_relative(data_.path() / "cache"));
    return files;
  };
  const auto has_record = [&] {
    return std::ranges::any_of(cached_files(), [](const std::filesystem::path& p) {
      return p.parent_path().filename() == "Resource" && !p.filename().string().ends_with("-blob");
    });
  };
  // Names what outlived the clearing, should anything.
  const auto listing = [&] {
    std::string out;
    for (const auto& p : cached_files()) out += "\n  " + p.string();
    return out;
  };
  ASSERT_TRUE(pump_until([&] { return browser::cache_bytes({data_.path() / "cache"}) > 26000 && has_record(); }))
      << cache_size();
  ASSERT_TRUE(run("browser_clear_cache").ok());
  EXPECT_EQ(signals(), std::vector<std::string>{R"(browser://notice "Cache cleared" to browser-controls)"});
  EXPECT_TRUE(pump_until([&] { return cache_size() == "0 KB"; })) << cache_size() << listing();
  // Cookies are not cache.
  EXPECT_EQ(cookies(), (std::vector<std::string>{"scripted", "served"}));
}

}  // namespace
}  // namespace velmar::platform

namespace velmar::platform {
namespace {

TEST_F(BrowserViewsTest, MutesBySiteAndDressesThePageInTheChosenColours) {
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/a"}})
                  .ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "Page A" && s["loading"] == false; }));
  EXPECT_FALSE(webkit_web_view_get_is_muted(page()));
  ASSERT_TRUE(run("browser_set_muted", {{"muted", true}}).ok());
  EXPECT_TRUE(webkit_web_view_get_is_muted(page()));
  EXPECT_EQ(ctx_.last_state()->at("muted"), true);
  // Another page of the site stays silent; the same server under another
  // name is another site and plays again.
  ASSERT_TRUE(run("browser_navigate", {{"url", base_ + "/b"}}).ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "Page B"; }));
  EXPECT_TRUE(webkit_web_view_get_is_muted(page()));
  EXPECT_EQ(ctx_.last_state()->at("muted"), true);
  std::string other = base_;
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  ASSERT_TRUE(run("browser_navigate", {{"url", other + "/a"}}).ok());
  ASSERT_TRUE(state_becomes([&](const Json& s) { return s["url"] == other + "/a" && s["muted"] == false; }));
  EXPECT_FALSE(webkit_web_view_get_is_muted(page()));

  const std::string scheme = "getComputedStyle(document.documentElement).colorScheme";
  EXPECT_EQ(in_site(scheme), "normal");
  ASSERT_TRUE(run("browser_set_appearance", {{"mode", "dark"}}).ok());
  EXPECT_TRUE(pump_until([&] { return in_site(scheme) == "dark"; }));
  ASSERT_TRUE(run("browser_set_appearance", {{"mode", "light"}}).ok());
  EXPECT_TRUE(pump_until([&] { return in_site(scheme) == "light"; }));
  ASSERT_TRUE(run("browser_set_appearance", {{"mode", "system"}}).ok());
  EXPECT_TRUE(pump_until([&] { return in_site(scheme) == "normal"; }));
}

TEST_F(BrowserViewsTest, TheStripHidesWhenIdleComesBackForANoticeAndFullScreenCoversTheWindow) {
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 20}, {"y", 10}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/full"}})
                  .ok());
  ASSERT_TRUE(pump_until([&] { return title() == "full" && !webkit_web_view_is_loading(page()); }));
  GtkWidget* strip = GTK_WIDGET(host_->controls_view());
  EXPECT_TRUE(gtk_widget_get_visible(strip));
  EXPECT_EQ(gtk_widget_get_opacity(strip), 1.0);
  // Nobody moves the pointer: the idle time runs out and the strip goes.
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(strip); }));
  EXPECT_EQ(gtk_widget_get_opacity(strip), 0.0);
  // A notice brings it back (the interface holds it while the notice shows).
  ASSERT_TRUE(run("browser_controls_hold", {{"hold", true}}).ok());
  ASSERT_TRUE(run("browser_controls_notice", {{"message", "Saved to Downloads"}}).ok());
  EXPECT_TRUE(gtk_widget_get_visible(strip));
  EXPECT_EQ(gtk_widget_get_opacity(strip), 1.0);
  EXPECT_EQ(ctx_.notices, std::vector<std::string>{R"("Saved to Downloads" to browser-controls)"});
  ASSERT_TRUE(run("browser_controls_hold", {{"hold", false}}).ok());

  // The user asks for full screen with a click: the page covers the window's
  // content, and new bounds wait until it leaves.
  click_page(100, 100);
  ASSERT_TRUE(pump_until([&] { return title() != "full"; }));
  ASSERT_EQ(title(), "in");
  // The window may itself go full screen meanwhile: the overlay's size is read afresh each time.
  GtkAllocation all;
  EXPECT_TRUE(pump_until([&] {
    gtk_widget_get_allocation(GTK_WIDGET(overlay_), &all);
    return placed(page()) == std::array{0, 0, all.width, all.height};
  }));
  EXPECT_TRUE(pump_until([] { return browser::SHARED().fullscreen.load(); }));
  EXPECT_GT(stacked(page()), stacked(host_->controls_view())) << "the strip floats over the full-screen page";
  ASSERT_TRUE(run("browser_set_bounds", {{"bounds", {{"x", 30}, {"y", 40}, {"width", 300}, {"height", 200}}}}).ok());
  gtk_widget_get_allocation(GTK_WIDGET(overlay_), &all);
  EXPECT_EQ(placed(page()), (std::array{0, 0, all.width, all.height}));
  in_site("document.exitFullscreen(); 'ok'");
  EXPECT_TRUE(pump_until([&] { return placed(page()) == std::array{30, 40, 300, 200}; }))
      << placed(page())[0] << "," << placed(page())[1] << "," << placed(page())[2];
  EXPECT_TRUE(pump_until([] { return !browser::SHARED().fullscreen.load(); }));
  EXPECT_LT(stacked(page()), stacked(host_->controls_view()));
}

}  // namespace
}  // namespace velmar::platform

namespace velmar::platform {
namespace {

TEST_F(BrowserViewsTest, TheRightClickMenuSendsClipsLinksQuickLinksAndProjectPages) {
  const Json b = {{"x", 0}, {"y", 0}, {"width", 700}, {"height", 500}};
  ASSERT_TRUE(run("browser_show", {{"bounds", b}, {"url", base_ + "/menu"}}).ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "menu" && s["loading"] == false; }));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(page())) && gtk_window_is_active(window_); }));

  // Words selected: the clip items come first.
  EXPECT_EQ(in_site("const r = document.createRange(); r.selectNodeContents(document.getElementById('words'));"
                    "getSelection().removeAllRanges(); getSelection().addRange(r); String(getSelection())"),
            "picked words");
  GtkWidget* menu = open_menu_at(30, 20);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(own_items(menu), (std::vector<std::string>{"Add to Tasks", "Add to Notes", "Add to Document",
                                                       "Add Page to Resources", "Add to Quick Links"}));
  click_item(item_labelled(menu, "Add to Tasks"));
  ASSERT_TRUE(menu_closed());
  std::vector<std::string> got;
  ASSERT_TRUE(pump_until([&] { for (auto& e : sent()) got.push_back(e); return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{R"(browser://clip {"target":"task","text":"picked words","url":")" + base_ +
                                          R"(/menu","title":"menu"} to main)"});

  // On the link: its address and its text go to the resources.
  in_site("getSelection().removeAllRanges(); ''");
  menu = open_menu_at(30, 90);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(own_items(menu), (std::vector<std::string>{"Add Link to Resources", "Add Page to Resources",
                                                       "Add to Quick Links"}));
  click_item(item_labelled(menu, "Add Link to Resources"));
  ASSERT_TRUE(menu_closed());
  got.clear();
  ASSERT_TRUE(pump_until([&] { for (auto& e : sent()) got.push_back(e); return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{R"(browser://add-resource {"url":")" + base_ + R"(/b","title":"to page b",)"
                                          R"("canGoBack":false,"canGoForward":false,"loading":false,"muted":false} to main)"});

  // Pinned as a quick link with its best icon; the next menu shows the mark.
  const Json projects = Json::array({Json{{"id", "w"}, {"name", "Work"}, {"keys", Json::array()}}});
  ASSERT_TRUE(run("browser_set_projects", {{"projects", projects}}).ok());
  menu = open_menu_at(30, 300);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(own_items(menu), (std::vector<std::string>{"Add Page to Resources", "Add to Quick Links",
                                                       "Connect Webpage to Project"}));
  click_item(item_labelled(menu, "Add to Quick Links"));
  ASSERT_TRUE(menu_closed());
  got.clear();
  ASSERT_TRUE(pump_until([&] { for (auto& e : sent()) got.push_back(e); return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{R"(browser://quick-link {"url":")" + base_ + R"(/menu","title":"menu","icon":")" +
                                          base_ + R"(/big.png","keep":true} to main)"});

  // Connected to a project through the submenu.
  menu = open_menu_at(30, 300);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(own_items(menu), (std::vector<std::string>{"Add Page to Resources", "Add to Quick Links [on]",
                                                       "Connect Webpage to Project"}));
  GtkWidget* holder = item_labelled(menu, "Connect Webpage to Project");
  ASSERT_NE(holder, nullptr);
  click_item(holder, false);
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(holder));
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(sub) != FALSE; })) << "the submenu never opened";
  EXPECT_EQ(own_items(sub), std::vector<std::string>{"Work"});
  click_item(item_labelled(sub, "Work"));
  ASSERT_TRUE(menu_closed());
  got.clear();
  ASSERT_TRUE(pump_until([&] { for (auto& e : sent()) got.push_back(e); return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{R"(browser://project-page {"projectId":"w","url":")" + base_ +
                                          R"(/menu","title":"menu","keep":true} to main)"});
  // Hidden, so that the poller ends before the window does.
  ASSERT_TRUE(run("browser_hide").ok());
}

TEST_F(BrowserViewsTest, TheSnapshotIsAJpegOfThePagesVisibleArea) {
  EXPECT_EQ(run("browser_snapshot").error(), Json("The browser is not open"));
  const Json b = {{"x", 20}, {"y", 10}, {"width", 640}, {"height", 360}};
  ASSERT_TRUE(run("browser_show", {{"bounds", b}, {"url", base_ + "/a"}}).ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "Page A" && s["loading"] == false; }));
  ASSERT_TRUE(pump_until([&] { return placed(page()) == std::array{20, 10, 640, 360}; }));
  auto a = run("browser_snapshot");
  ASSERT_TRUE(a.ok()) << a.error().dump();
  ASSERT_TRUE(a->is_array());
  std::string jpeg;
  for (const auto& v : *a) jpeg.push_back(static_cast<char>(v.get<int>()));
  ASSERT_GT(jpeg.size(), 2u);
  EXPECT_EQ(jpeg.substr(0, 2), std::string("\xFF\xD8", 2));
  // Decoded by the image library a user's viewer would use.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(image, nullptr);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(page()));
  EXPECT_EQ(gdk_pixbuf_get_width(image), 640 * scale);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 360 * scale);
  g_object_unref(loader);
  ASSERT_TRUE(run("browser_hide").ok());
}

// The desktop's applications with the mail handler named outright: GTK,
// started first, has fixed GLib's application folders before a case can
// point them at its own. The question and the launch are the desktop's.
class NamedMailHandler final : public browser::OutsideApps {
 public:
  NamedMailHandler(std::shared_ptr<browser::OutsideApps> desktop, std::filesystem::path entry)
      : desktop_(std::move(desktop)), entry_(std::move(entry)) {}
  std::optional<browser::DesktopApp> default_for(const std::string& url) override {
    if (url.rfind("mailto:", 0) != 0) return std::nullopt;
    return browser::DesktopApp{"velmar-test-fox.desktop", entry_.string(), "Fox"};
  }
  std::vector<browser::DesktopApp> all_for(const std::string&) override { return {}; }
  Result<Ok, std::string> launch(const browser::DesktopApp& app, const std::string& url) override {
    return desktop_->launch(app, url);
  }
  void ask(const browser::DesktopApp& app, std::function<void(browser::AppLinkAnswer)> answered) override {
    desktop_->ask(app, std::move(answered));
  }

 private:
  std::shared_ptr<browser::OutsideApps> desktop_;
  std::filesystem::path entry_;
};

TEST_F(BrowserViewsTest, AnAppLinkAsksFirstAndOnlyAlwaysOpenTrustsItsApplication) {
  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/b"}})
                  .ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "Page B" && s["loading"] == false; }));
  // The mail handler is a desktop entry of ours that records what it is
  // handed, made once the page's engine has started in the real desktop.
  const auto home = test::fake_applications_home();
  test::TempDir logs;
  const auto log = logs / "opened.log";
  test::ScopedEnv log_env{"VELMAR_TEST_OPEN_LOG", log.string()};
  ctx_.states().manage<browser::OutsideApps>(
      std::make_shared<NamedMailHandler>(make_gio_outside_apps(), home / "data" / "applications" / "velmar-test-fox.desktop"));
  const auto launches = [&] {
    std::stringstream read;
    read << std::ifstream(log).rdbuf();
    return read.str();
  };
  const std::string handed = (home / "fox").string() + ":mailto:someone@example.com\n";

  ASSERT_TRUE(run("browser_show", {{"bounds", {{"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}},
                                   {"url", base_ + "/b"}})
                  .ok());
  ASSERT_TRUE(state_becomes([](const Json& s) { return s["title"] == "Page B" && s["loading"] == false; }));
  in_site("document.body.innerHTML = \"<a href='mailto:someone@example.com' style='display:block;height:300px'>"
          "mail</a>\"; document.body.style.margin = '0'; ''");
  const auto follow_link_to_prompt = [&] {
    click_page(60, 60);
    GtkWidget* dialog = nullptr;
    EXPECT_TRUE(pump_until([&] { return (dialog = dialog_saying("Open \u201cFox\u201d?")) != nullptr; }))
        << "no question was asked";
    if (!dialog) return dialog;
    g_autofree char* detail = nullptr;
    g_object_get(dialog, "secondary-text", &detail, nullptr);
    EXPECT_STREQ(detail, "This page wants to open Fox.");
    for (const char* label : {"Open Fox", "Always Open", "Cancel"})
      EXPECT_NE(button_labelled(dialog, label), nullptr) << label;
    return dialog;
  };

  // Closing the question with Escape opens nothing and trusts nothing.
  GtkWidget* dialog = follow_link_to_prompt();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)) != FALSE; }));
  ASSERT_TRUE(test::run_while_pumping({"xdotool", "key", "Escape"}));
  ASSERT_TRUE(pump_until([] { return dialog_saying("Open \u201cFox\u201d?") == nullptr; }));
  EXPECT_TRUE(browser::copy_of(browser::SHARED().trusted_apps).empty());
  EXPECT_EQ(uri(), base_ + "/b");

  // Asked again: "Open Fox" opens the link once, still without trust.
  dialog = follow_link_to_prompt();
  ASSERT_NE(dialog, nullptr);
  click_button(dialog, "Open Fox");
  ASSERT_TRUE(pump_until([&] { return launches() == handed; })) << launches();
  EXPECT_TRUE(browser::copy_of(browser::SHARED().trusted_apps).empty());

  // "Always Open" opens it and trusts the application at once.
  dialog = follow_link_to_prompt();
  ASSERT_NE(dialog, nullptr);
  click_button(dialog, "Always Open");
  ASSERT_TRUE(pump_until([&] { return launches() == handed + handed; })) << launches();
  EXPECT_EQ(browser::copy_of(browser::SHARED().trusted_apps), std::set<std::string>{"velmar-test-fox.desktop"});

  // Trusted: the next click opens it with no question.
  click_page(60, 60);
  ASSERT_TRUE(pump_until([&] { return launches() == handed + handed + handed; })) << launches();
  EXPECT_EQ(dialog_saying("Open \u201cFox\u201d?"), nullptr);
  EXPECT_EQ(uri(), base_ + "/b");
  ASSERT_TRUE(run("browser_hide").ok());
}

}  // namespace
}  // namespace velmar::platform
