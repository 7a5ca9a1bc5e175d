// Connecting a community as the page starts it: skool_connect_begin through
// the dispatcher over a scripted sign-in window, a clock the test moves one
// poll at a time, scripted secret items and a fake community API on
// 127.0.0.1 with a test CA. The events the page would get are recorded.
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <condition_variable>
#include <deque>

#include "catalogue/dispatch_wait.hpp"
#include "cloud/cloud_fixture.hpp"
#include "skool/connect.hpp"
#include "skool/menu_state.hpp"
#include "skool/skool_commands.hpp"
#include "skool/skool_state.hpp"
#include "socials/scripted_items.hpp"

namespace velmar::test::skool_connect {
namespace {

using namespace std::chrono_literals;
using skool::CookieListing;
using skool::SiteCookie;
using skool::SkoolSession;
using socials::ScriptedItems;

const std::pair<std::string, std::string> kJson = {"Content-Type", "application/json"};
const std::string kReconnect = "Skool rejected the saved session. Reconnect your Skool community.";
const std::string kLogin = "https://www.skool.com/login";
const std::vector<SiteCookie> kSignedIn = {
    {".skool.com", "auth_token", "tok"}, {"www.skool.com", "client_id", "cid"}, {".skool.com", "theme", "dark"}};

struct Event {
  std::string name;
  Json payload;
};

// Events kept in order, waited for with a bound.
class RecordingContext : public catalogue::CommandContext {
 public:
  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return runtime_; }
  void emit(std::string_view name, Json payload, catalogue::EventTarget) override {
    std::lock_guard guard(lock_);
    events_.push_back({std::string(name), std::move(payload)});
    changed_.notify_all();
  }
  bool wait_events(std::size_t count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 10s, [&] { return events_.size() >= count; });
  }
  void clear() {
    std::lock_guard guard(lock_);
    events_.clear();
  }
  std::vector<Event> events() {
    std::lock_guard guard(lock_);
    return events_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  StateRegistry states_;
  Runtime runtime_{2, 4};
};

// A poll passes only when the test lets it; each poll moves the time by
// its wait. `run_free` lets every later poll pass at once.
class SteppedClock final : public skool::ConnectClock {
 public:
  time_point now() const override {
    std::lock_guard guard(lock_);
    return now_;
  }
  boost::asio::awaitable<void> sleep(std::chrono::milliseconds wait) override {
    {
      std::lock_guard guard(lock_);
      ++asleep_;
    }
    changed_.notify_all();
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (;;) {
      {
        std::lock_guard guard(lock_);
        if (free_ || permits_ > 0) {
          if (!free_) --permits_;
          --asleep_;
          now_ += wait;
          co_return;
        }
      }
      timer.expires_after(1ms);
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
  }
  // Lets one poll pass once a watcher waits on it.
  bool tick() {
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, 10s, [&] { return asleep_ > 0 && permits_ == 0; })) return false;
    ++permits_;
    return true;
  }
  // Whether a watcher is parked on the next poll, waiting at most 10 s.
  bool parked() {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 10s, [&] { return asleep_ > 0 && permits_ == 0; });
  }
  void run_free() {
    std::lock_guard guard(lock_);
    free_ = true;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  time_point now_{};
  int asleep_ = 0, permits_ = 0;
  bool free_ = false;
};

// The sign-in window as the watcher sees it; each look at the cookies takes
// the next scripted listing, the last one staying.
class ScriptedWindow final : public skool::LoginWindow {
 public:
  bool exists() const override { return open_.load(); }
  Result<Ok, std::string> open(const std::string& url) override {
    if (refuse) return fail(std::string("no display"));
    std::lock_guard guard(lock_);
    urls.push_back(url);
    open_ = true;
    return Ok{};
  }
  void focus() override { ++focused; }
  void close() override {
    ++closes;
    open_ = false;
  }
  void list_cookies(std::function<void(CookieListing)> done) override {
    CookieListing next = fail(std::string("unscripted"));
    {
      std::lock_guard guard(lock_);
      ++reads;
      if (!listings.empty()) {
        next = listings.front();
        if (listings.size() > 1) listings.pop_front();
      }
    }
    done(std::move(next));
  }
  void user_closes() { open_ = false; }
  void script(std::deque<CookieListing> next) {
    std::lock_guard guard(lock_);
    listings = std::move(next);
  }

  bool refuse = false;
  std::vector<std::string> urls;
  std::atomic<int> focused{0}, closes{0}, reads{0};

 private:
  std::mutex lock_;
  std::deque<CookieListing> listings;
  std::atomic<bool> open_{false};
};

class MarkItem final : public skool::CheckMenuItem {
 public:
  void set_enabled(bool on) override { enabled = on; }
  void set_checked(bool on) override { mark = on; }
  bool checked() const override { return mark; }
  std::atomic<bool> enabled{false}, mark{false};
};
class PlainItem final : public skool::MenuItem {
 public:
  void set_enabled(bool on) override { enabled = on; }
  std::atomic<bool> enabled{false};
};

class SkoolConnect : public CloudFixture {
 protected:
  using Answer = catalogue::Answer;

  void SetUp() override {
    CloudFixture::SetUp();
    client_.emplace(http());
    sessions_ = std::make_shared<skool::SessionStore>(items_);
    ctx_.states().manage(std::make_shared<skool::SkoolState>(skool::SkoolState{
        sessions_, skool::SkoolApi{server().url(""), [this]() -> const HttpClient* { return &*client_; }},
        skool::YouTubeFeeds{server().url(""), nullptr, std::make_shared<skool::ChannelIdCache>()}}));
    connect_ = ctx_.states().manage(std::make_shared<skool::ConnectState>(window_, kLogin, clock_));
    menu_ = ctx_.states().manage(std::make_shared<skool::SkoolMenuState>());
    menu_->install(posting_, connect_item_);
    menu_->apply(true);
    skool::register_skool_handlers(table_);
  }

  Answer ask(const std::string& name, std::string body = "{}") {
    return dispatch_payload_and_wait(table_, ctx_, name, catalogue::unparsed_payload(std::move(body)));
  }
  void begin() {
    auto answer = ask("skool_connect_begin");
    ASSERT_TRUE(answer.ok()) << answer.error().dump();
    EXPECT_EQ(answer.value(), Json(nullptr));
  }
  // Begins, lets the first look find the session, and waits for the outcome.
  Event connect_once() {
    window_->script({kSignedIn});
    begin();
    EXPECT_TRUE(clock_->tick());
    EXPECT_TRUE(ctx_.wait_events(1)) << "no outcome";
    auto events = ctx_.events();
    return events.empty() ? Event{} : events.front();
  }
  // The next attempt starts with no window and nothing heard.
  void fresh() {
    window_->close();
    ctx_.clear();
  }
  // Until no watcher holds the attempts' state any more.
  bool watchers_ended() {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (connect_.use_count() > 2)
      if (std::chrono::steady_clock::now() > end) return false;
    return true;
  }

  std::shared_ptr<ScriptedItems> items_ = std::make_shared<ScriptedItems>();
  std::shared_ptr<skool::SessionStore> sessions_;
  std::optional<HttpClient> client_;
  std::shared_ptr<ScriptedWindow> window_ = std::make_shared<ScriptedWindow>();
  std::shared_ptr<SteppedClock> clock_ = std::make_shared<SteppedClock>();
  std::shared_ptr<MarkItem> posting_ = std::make_shared<MarkItem>();
  std::shared_ptr<PlainItem> connect_item_ = std::make_shared<PlainItem>();
  std::shared_ptr<skool::ConnectState> connect_;
  std::shared_ptr<skool::SkoolMenuState> menu_;
  RecordingContext ctx_;
  catalogue::HandlerTable table_;
};

TEST(SkoolCapture, TheSiteCookiesBecomeASession) {
  struct Case {
    const char* what;
    CookieListing listing;
    std::optional<SkoolSession> session;  // none: nothing yet
  };
  const std::vector<Case> cases = {
      {"capitals and a leading dot, a subdomain",
       std::vector<SiteCookie>{{".SKOOL.COM", "auth_token", "t"}, {"api.skool.com", "client_id", "c"}},
       SkoolSession{"t", "c", "", "", {}}},
      {"a look-alike domain and a cookie without one are not the site's",
       std::vector<SiteCookie>{{"evilskool.com", "auth_token", "x"}, {std::nullopt, "client_id", "y"},
                               {"skool.com", "auth_token", "t"}},
       SkoolSession{"t", "", "", "", {}}},
      {"another letter case is an extra cookie; later names replace, extras keep duplicates",
       std::vector<SiteCookie>{{"skool.com", "Auth_Token", "a"}, {"skool.com", "auth_token", "t1"},
                               {"skool.com", "auth_token", "t2"}, {"skool.com", "p", "1"}, {"skool.com", "p", "2"}},
       SkoolSession{"t2", "", "", "", {{"Auth_Token", "a"}, {"p", "1"}, {"p", "2"}}}},
      {"an empty token is nothing yet", std::vector<SiteCookie>{{"skool.com", "auth_token", ""}}, std::nullopt},
      {"no token at all", std::vector<SiteCookie>{{"skool.com", "client_id", "c"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto captured = skool::capture_session(c.listing);
    if (c.session) {
      ASSERT_TRUE(std::holds_alternative<SkoolSession>(captured)) << c.what;
      EXPECT_EQ(std::get<SkoolSession>(captured), *c.session) << c.what;
    } else {
      EXPECT_TRUE(std::holds_alternative<skool::NothingYet>(captured)) << c.what;
    }
  }
  auto failed = skool::capture_session(fail(std::string("store gone")));
  ASSERT_TRUE(std::holds_alternative<std::string>(failed));
  EXPECT_EQ(std::get<std::string>(failed), "Could not read the Skool sign-in cookies: store gone");
}

TEST_F(SkoolConnect, TheAccountCheckDecidesWhatIsStoredAndWhatThePageHears) {
  struct Case {
    const char* what;
    std::string reply;
    std::string event;
    std::string said;                  // userName, or the failure message
    std::optional<std::string> user;   // the stored user_id; none: nothing stored
  };
  const std::vector<Case> cases = {
      {"a numeric id and both names", http_reply(200, {kJson}, R"({"id":123,"first_name":"Ada","last_name":"Lovelace"})"),
       "skool-connected", "Ada Lovelace", "123"},
      {"only a first name, no trailing space", http_reply(200, {kJson}, R"({"id":"u_1","first_name":" Ada "})"),
       "skool-connected", "Ada", "u_1"},
      {"no names", http_reply(200, {kJson}, R"({"id":"u2","first_name":7})"), "skool-connected", "", "u2"},
      {"an id with a space", http_reply(200, {kJson}, R"({"id":"a b"})"), "skool-connect-failed",
       "Skool did not return an account id", std::nullopt},
      {"refused as unauthorised", http_reply(401, {kJson}, "{}"), "skool-connect-failed", kReconnect, std::nullopt},
      {"a phrase before the status", http_reply(403, {kJson}, R"({"error":"Must be admin or level 3"})"),
       "skool-connect-failed", "You do not have permission to post in that community.", std::nullopt},
      {"an unrecognised server error", http_reply(500, {kJson}, R"({"error":"boom"})"), "skool-connect-failed",
       "Skool rejected the session with HTTP 500", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    items_->items.clear();
    sessions_->cache_session(std::nullopt);
    fresh();
    server().script({c.reply});
    const std::size_t seen_before = server().seen().size();
    const Event told = connect_once();
    EXPECT_EQ(told.name, c.event);
    EXPECT_TRUE(watchers_ended());
    const char* key = c.event == "skool-connected" ? "userName" : "message";
    EXPECT_EQ(told.payload.dump(), Json({{key, c.said}}).dump());
    const auto seen = server().seen();
    ASSERT_EQ(seen.size(), seen_before + 1);
    EXPECT_EQ(seen.back().method, "GET");
    EXPECT_EQ(seen.back().target, "/self");
    EXPECT_EQ(seen.back().headers.at("cookie"), "auth_token=tok; client_id=cid; theme=dark");
    EXPECT_FALSE(window_->exists()) << "the window is closed either way";
    if (c.user) {
      const SkoolSession stored{"tok", "cid", *c.user, c.said, {{"theme", "dark"}}};
      EXPECT_EQ(items_->items.at("skool-session"), skool::session_text(stored));
      EXPECT_EQ(sessions_->load_session(), stored) << "cached too";
    } else {
      EXPECT_EQ(items_->items.count("skool-session"), 0u);
    }
  }
}

TEST_F(SkoolConnect, UnsafeCookiesNeverReachTheWireAndAFailedStoreKeepsTheOldSession) {
  // A token with CR/LF: the one header check refuses the request.
  window_->script({std::vector<SiteCookie>{{"skool.com", "auth_token", "tok\r\nx-evil: 1"}}});
  const std::size_t before = server().seen().size();
  begin();
  ASSERT_TRUE(clock_->tick());
  ASSERT_TRUE(ctx_.wait_events(1));
  EXPECT_EQ(ctx_.events()[0].name, "skool-connect-failed");
  EXPECT_EQ(ctx_.events()[0].payload.at("message").get<std::string>().rfind("Skool request failed: ", 0), 0u)
      << ctx_.events()[0].payload.dump();
  EXPECT_EQ(server().seen().size(), before);

  // An extra cookie with a line break is left out of the header; the store fails.
  fresh();
  const SkoolSession earlier{"old", "c", "u0", "Old", {}};
  items_->items["skool-session"] = skool::session_text(earlier);
  items_->store_fault = secret_items::SecretItemFault{secret_items::SecretItemFault::Kind::Failed, "locked"};
  server().script({http_reply(200, {kJson}, R"({"id":"u1"})")});
  window_->script({std::vector<SiteCookie>{{"skool.com", "auth_token", "tok"}, {"skool.com", "bad", "a\nb"},
                                           {"skool.com", "ok", "1"}}});
  begin();
  ASSERT_TRUE(clock_->tick());
  ASSERT_TRUE(ctx_.wait_events(1));
  EXPECT_EQ(server().seen().back().headers.at("cookie"), "auth_token=tok; client_id=; ok=1");
  EXPECT_EQ(ctx_.events()[0].payload.dump(), R"({"message":"Store Skool session failed: locked"})");
  EXPECT_EQ(items_->items.at("skool-session"), skool::session_text(earlier));
}

TEST_F(SkoolConnect, BeginIsRefusedWhilePostingIsOffAndOpensOneWindow) {
  menu_->apply(false);
  auto off = ask("skool_connect_begin");
  ASSERT_FALSE(off.ok());
  EXPECT_EQ(off.error(), NativeError::invalid("Skool posting is disabled.").to_json());
  EXPECT_TRUE(window_->urls.empty());

  menu_->apply(true);
  window_->refuse = true;
  auto refused = ask("skool_connect_begin");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().dump(),
            R"({"code":"io_error","message":"no display","operation":"Open Skool login window","path":null})");
  EXPECT_EQ(connect_->generation(), 0u) << "no window, no new attempt";

  window_->refuse = false;
  begin();
  begin();
  EXPECT_EQ(window_->urls, std::vector<std::string>{kLogin});
  EXPECT_EQ(window_->focused.load(), 1);
  EXPECT_EQ(connect_->generation(), 1u);
}

TEST_F(SkoolConnect, TheUserClosingTheWindowCancelsAtTheNextPoll) {
  window_->script({std::vector<SiteCookie>{}});
  begin();
  ASSERT_TRUE(clock_->tick());
  ASSERT_TRUE(clock_->parked());
  EXPECT_TRUE(ctx_.events().empty());
  window_->user_closes();
  ASSERT_TRUE(clock_->tick());
  ASSERT_TRUE(ctx_.wait_events(1));
  EXPECT_EQ(ctx_.events()[0].name, "skool-connect-cancelled");
  EXPECT_EQ(ctx_.events()[0].payload, Json(nullptr));
  EXPECT_EQ(window_->reads.load(), 1);
}

TEST_F(SkoolConnect, SwitchingPostingOffRetiresTheAttemptAndTellsOnce) {
  window_->script({std::vector<SiteCookie>{}});
  begin();
  ASSERT_TRUE(clock_->parked());
  auto off = ask("skool_set_menu_state", R"({"enabled":false})");
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(posting_->mark);
  EXPECT_TRUE(posting_->enabled) << "the posting item stays enabled once applied";
  EXPECT_FALSE(connect_item_->enabled);
  EXPECT_FALSE(window_->exists());
  ASSERT_EQ(ctx_.events().size(), 1u);
  EXPECT_EQ(ctx_.events()[0].name, "skool-connect-cancelled");

  // The retired watcher finds its generation gone: no read, no event.
  window_->script({kSignedIn});
  ASSERT_TRUE(clock_->tick());
  ASSERT_TRUE(watchers_ended());
  // Off again with no window: the generation moves, nothing is told.
  ASSERT_TRUE(ask("skool_set_menu_state", R"({"enabled":false})").ok());
  EXPECT_EQ(connect_->generation(), 3u);
  EXPECT_EQ(ctx_.events().size(), 1u);
  EXPECT_EQ(window_->reads.load(), 0);
  EXPECT_EQ(window_->closes.load(), 1);

  ASSERT_TRUE(ask("skool_set_menu_state", R"({"enabled":true})").ok());
  ASSERT_TRUE(ask("skool_set_menu_state", R"({"enabled":true})").ok());
  EXPECT_TRUE(posting_->mark && posting_->enabled && connect_item_->enabled);
  EXPECT_EQ(connect_->generation(), 3u) << "switching on raises nothing";
}

TEST_F(SkoolConnect, SevenFailedReadsAreToleratedTheEighthEndsTheAttempt) {
  const CookieListing broken = fail(std::string("network process gone"));
  std::deque<CookieListing> script(7, broken);
  script.push_back(std::vector<SiteCookie>{});
  for (int i = 0; i < 8; ++i) script.push_back(broken);
  window_->script(std::move(script));
  begin();
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(clock_->tick()) << i;
    ASSERT_TRUE(clock_->parked()) << i;
  }
  EXPECT_TRUE(ctx_.events().empty()) << "a good read in between reset the count";
  ASSERT_TRUE(clock_->tick());
  ASSERT_TRUE(ctx_.wait_events(1));
  EXPECT_EQ(ctx_.events()[0].payload.dump(),
            R"({"message":"Could not read the Skool sign-in cookies: network process gone"})");
  EXPECT_EQ(window_->reads.load(), 16);
  EXPECT_FALSE(window_->exists());
}

TEST_F(SkoolConnect, NoSignInWithinTenMinutesGivesUp) {
  window_->script({std::vector<SiteCookie>{}});
  begin();
  clock_->run_free();
  ASSERT_TRUE(ctx_.wait_events(1));
  EXPECT_EQ(ctx_.events()[0].payload.dump(), R"({"message":"Timed out waiting for a Skool sign-in."})");
  // 600 s at 750 ms: the look at 600 s still happens, the one after it does not.
  EXPECT_EQ(window_->reads.load(), 800);
  EXPECT_FALSE(window_->exists());
}

}  // namespace
}  // namespace velmar::test::skool_connect
