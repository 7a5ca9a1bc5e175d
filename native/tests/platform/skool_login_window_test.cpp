// Connecting a community through the real sign-in window: WebKitGTK on a
// private X display, its own website data seeded with the site's cookies
// (no network), the account checked against a fake service on 127.0.0.1
// with a test CA, and the session saved in a real gnome-keyring, where
// secret-tool reads it back.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>

#include "cloud/fake_cloud.hpp"
#include "cloud/test_pki.hpp"
#include "keyring_session.hpp"
#include "platform/desktop_secret_items.hpp"
#include "platform/private_x_session.hpp"
#include "platform/skool_login_window.hpp"
#include "skool/connect.hpp"
#include "skool/menu_state.hpp"
#include "skool/skool_state.hpp"
#include "support/http_client.hpp"
#include "support/tls.hpp"

namespace velmar {
namespace skool_login_window {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using keyring_test::in_keyring_child;

// What the Connects case must leave behind. The two known cookies fill auth_token and client_id,
// the numeric id 42 becomes the text "42", first and last name are joined, and the site's
// remaining cookies go into extra, theme before region.
const std::string kStored =
    R"({"auth_token":"tok-9","client_id":"cid","user_id":"42","user_name":"Ada Lovelace","extra":[["theme","dark"],["region","eu"]]})";

class SkoolLoginWindow : public keyring_test::KeyringSession {
 protected:
  void run_window_child(const std::string& name) { run_in_child(name, "SkoolLoginInWindow"); }
};

TEST_F(SkoolLoginWindow, ASignedInSiteIsCheckedAndItsSessionSavedInTheKeyring) {
  start_keyring();
  run_window_child("Connects");
  EXPECT_EQ(secret_tool_lookup("skool-session"), kStored);
}

// Both children use the same keyring, so the one lookup at the end covers the refused account and
// the closed window alike.
TEST_F(SkoolLoginWindow, ARefusedAccountOrAClosedWindowSavesNothing) {
  start_keyring();
  run_window_child("RefusedAccount");
  run_window_child("ClosedByTheUser");
  EXPECT_EQ(secret_tool_lookup("skool-session"), "");
}

// A menu item with no menu behind it: it remembers its check mark and ignores being enabled or
// disabled.
class MarkItem final : public skool::CheckMenuItem {
 public:
  void set_enabled(bool) override {}
  void set_checked(bool on) override { mark = on; }
  bool checked() const override { return mark; }
  bool mark = false;
};

// The command context the connect runs in, recording emitted events instead of sending them to a
// page. Work on the runtime may emit while the test's thread polls, so lock_ guards the events and
// heard() hands out a copy.
class Context final : public catalogue::CommandContext {
 public:
  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return runtime_; }
  void emit(std::string_view name, Json payload, catalogue::EventTarget) override {
    std::lock_guard guard(lock_);
    events.push_back({std::string(name), std::move(payload)});
  }
  std::vector<std::pair<std::string, Json>> heard() {
    std::lock_guard guard(lock_);
    return events;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::string, Json>> events;
  StateRegistry states_;
  // Declared last, so it is destroyed first, while the lock, events and states its tasks use still
  // exist.
  Runtime runtime_{2, 4};
};

// Runs the main loop on the calling thread until done() holds, and answers false once the limit
// has passed. The window and its cookie callbacks need this loop, so a plain blocking wait in a
// test would stall what it waits for.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The iteration does not block, so done() is looked at again even when no source is ready; the
    // 2 ms sleep keeps an idle loop from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

class SkoolLoginInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_keyring_child()) GTEST_SKIP() << "run by the SkoolLoginWindow cases, on their private bus";
    ASSERT_TRUE(x_.error().empty()) << x_.error();
    // GTK opens the display here, so the private X session has to be up first. The check form
    // answers false where gtk_init would end the process.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_TRUE(pki_.ready());
    auto trusting = tls::client_config_trusting(pki_.ca_pem());
    ASSERT_TRUE(trusting.ok());
    tls_ = std::move(trusting).value();
    server_ = std::make_unique<test::FakeCloud>(pki_.server());
    auto built = HttpClientBuilder(*tls_).user_agent("Velmar/0.3.1").overall_timeout(Millis(10'000)).build();
    ASSERT_TRUE(built.ok());
    client_.emplace(std::move(built).value());
    fs::create_directories(scratch_);
    window_ = GtkSkoolLoginWindow::create(scratch_ / "data", scratch_ / "cache");
    sessions_ = std::make_shared<skool::SessionStore>(
        std::make_shared<DesktopSecretItems>(SecretItemsUser::Socials, std::chrono::seconds(30)));
    // The API asks for its client through the callback at each use, and the pointer leads into
    // client_, so client_ must be filled before a connect and outlive ctx_. The feeds get no
    // client at all.
    ctx_.states().manage(std::make_shared<skool::SkoolState>(skool::SkoolState{
        sessions_, skool::SkoolApi{server_->url(""), [this]() -> const HttpClient* { return &*client_; }},
        skool::YouTubeFeeds{server_->url(""), nullptr, std::make_shared<skool::ChannelIdCache>()}}));
    ctx_.states().manage(std::make_shared<skool::ConnectState>(window_, "https://www.skool.com/login"));
    auto menu = ctx_.states().manage(std::make_shared<skool::SkoolMenuState>());
    menu->install(std::make_shared<MarkItem>(), nullptr);
    menu->apply(true);
  }
  void TearDown() override {
    // gtest calls TearDown even when SetUp skipped or failed part way, and then there may be no
    // window yet.
    if (!window_) return;
    window_->close();
    // Closing finishes on the main loop, so it is pumped until the window is gone, before the
    // members it uses are destroyed.
    EXPECT_TRUE(pump_until([&] { return !window_->exists(); }));
  }

  // Adds a cookie to the window's own website data, as the site would.
  void seed(const char* domain, const char* name, const char* value) {
    // A leading dot in the domain makes a cookie for the site and its subdomains; without one it
    // belongs to that host alone. The age of -1 makes it a session cookie.
    SoupCookie* cookie = soup_cookie_new(name, value, domain, "/", -1);
    bool done = false;
    webkit_cookie_manager_add_cookie(
        webkit_website_data_manager_get_cookie_manager(window_->data_manager()), cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer flag) {
          EXPECT_TRUE(webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr));
          *static_cast<bool*>(flag) = true;
        },
        &done);
    soup_cookie_free(cookie);
    // Waiting here means each cookie is in place before the next step, so a connect started
    // afterwards sees them all.
    ASSERT_TRUE(pump_until([&] { return done; }));
  }

  // Starts the connect as the page does and runs the window until it ends.
  std::pair<std::string, Json> connect() {
    // Set on a runtime thread and read on this one, hence atomic.
    std::atomic<bool> begun{false};
    ctx_.runtime().spawn([this, &begun]() -> boost::asio::awaitable<void> {
      auto begin = skool::skool_connect_begin(ctx_);
      auto opened = co_await std::move(begin);
      EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().text());
      begun = true;
    });
    // Pumped rather than awaited, since the window lives on this thread's main loop. Both
    // conditions count: the command has answered and the window is really there.
    EXPECT_TRUE(pump_until([&] { return begun.load() && window_->exists(); }));
    return wait_outcome();
  }
  std::pair<std::string, Json> wait_outcome() {
    EXPECT_TRUE(pump_until([&] { return !ctx_.heard().empty(); })) << "the connect never ended";
    auto heard = ctx_.heard();
    // EXPECT lets the function go on after a timeout, so an empty list needs its own answer;
    // front() on it would be undefined.
    return heard.empty() ? std::pair<std::string, Json>{} : heard.front();
  }

  test::PrivateXSession x_{"1280x1024x24"};
  test::TestPki pki_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::unique_ptr<test::FakeCloud> server_;
  std::optional<HttpClient> client_;
  fs::path scratch_ = fs::path(::getenv("HOME") ? ::getenv("HOME") : "/tmp") / "skool-login";
  std::shared_ptr<GtkSkoolLoginWindow> window_;
  std::shared_ptr<skool::SessionStore> sessions_;
  // Last, so destroyed first: its states and tasks reach back into client_ and the window above.
  Context ctx_;
};

TEST_F(SkoolLoginInWindow, Connects) {
  seed(".skool.com", "auth_token", "tok-9");
  seed("www.skool.com", "client_id", "cid");
  seed(".skool.com", "theme", "dark");
  // Same cookie name on a foreign domain: it must neither replace the site's token nor be sent
  // along.
  seed(".elsewhere.test", "auth_token", "not-ours");
  // Host-only on a sibling of the sign-in host: the sign-in page is never
  // sent it, but it is the site's all the same.
  seed("api.skool.com", "region", "eu");
  server_->script({test::http_reply(200, {{"Content-Type", "application/json"}},
                                    R"({"id":42,"first_name":"Ada","last_name":"Lovelace"})")});
  const auto [event, payload] = connect();
  EXPECT_EQ(event, "skool-connected");
  EXPECT_EQ(payload.dump(), R"({"userName":"Ada Lovelace"})");
  ASSERT_EQ(server_->seen().size(), 1u);
  EXPECT_EQ(server_->seen()[0].target, "/self");
  const std::string cookie = server_->seen()[0].headers.at("cookie");
  // The token and client id lead in a fixed order. The others are only searched for here; their
  // order is pinned by kStored, which the parent compares with the saved item.
  EXPECT_EQ(cookie.rfind("auth_token=tok-9; client_id=cid; ", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("theme=dark"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("region=eu"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("not-ours"), std::string::npos) << cookie;
  EXPECT_TRUE(pump_until([&] { return !window_->exists(); })) << "the window closes after connecting";
}

TEST_F(SkoolLoginInWindow, RefusedAccount) {
  seed(".skool.com", "auth_token", "tok-9");
  // The token is present, so the connect gets as far as the account check, and it is the 401 that
  // ends it.
  server_->script({test::http_reply(401, {{"Content-Type", "application/json"}}, "{}")});
  const auto [event, payload] = connect();
  EXPECT_EQ(event, "skool-connect-failed");
  EXPECT_EQ(payload.dump(), R"({"message":"Skool rejected the saved session. Reconnect your Skool community."})");
  EXPECT_EQ(sessions_->load_session_from_storage(), std::nullopt);
}

TEST_F(SkoolLoginInWindow, ClosedByTheUser) {
  // Signed in nowhere: the watcher keeps looking until the window goes.
  seed(".skool.com", "client_id", "cid");
  std::atomic<bool> begun{false};
  ctx_.runtime().spawn([this, &begun]() -> boost::asio::awaitable<void> {
    auto begin = skool::skool_connect_begin(ctx_);
    co_await std::move(begin);
    begun = true;
  });
  // connect() would not do here: it waits for an outcome, and none comes until the window is
  // closed below.
  ASSERT_TRUE(pump_until([&] { return begun.load(); }));
  GtkWindow* shown = nullptr;
  ASSERT_TRUE(pump_until([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
      if (std::string(gtk_widget_get_name(GTK_WIDGET(w->data))) == skool::kLoginWindowLabel) shown = GTK_WINDOW(w->data);
    // The list belongs to the caller but the windows in it do not, so only the list is freed.
    g_list_free(all);
    return shown != nullptr;
  }));
  EXPECT_STREQ(gtk_window_get_title(shown), "Connect Skool");
  // Nothing may have been reported yet, so the event that follows can only come from the close.
  EXPECT_TRUE(ctx_.heard().empty());
  gtk_window_close(shown);  // what the window manager's close button asks
  const auto [event, payload] = wait_outcome();
  EXPECT_EQ(event, "skool-connect-cancelled");
  EXPECT_EQ(payload, Json(nullptr));
  EXPECT_TRUE(server_->seen().empty());
}

}  // namespace skool_login_window
}  // namespace velmar
