/*
 * Tests the bubble bridge in both directions: commands that reach the bubble through the handler
 * table, and events the bubble sends back. Feed and read commands run directly as main-thread
 * handlers, while the switch command is a coroutine spawned on a running context and waited for
 * through a future. Handlers find the settings store and the panel in the context's managed
 * states, so a test registers what it needs there before it runs a command. Events skip the table:
 * the bridge hands the panel an emit function, and the test calls it as the bubble would.
 */
#include <gtest/gtest.h>

#include "catalogue/handler_table.hpp"
#include "panels/bubble_bridge.hpp"
#include "panels/bubble_settings.hpp"
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "support/running_context.hpp"
#include "support/states_only_context.hpp"
#include "support/temp_dir.hpp"

namespace velmar::panels {
namespace {

// Plays the bubble's side: it keeps each feed as received, and report() sends through the emit
// function from post_install(), so the bridge must be installed before report() is called.
class RecordingPanel : public BubblePanel {
 public:
  void post_install(BubbleEmit emit) override { emit_ = std::move(emit); }
  void post_feed(std::string feed) override { feeds.push_back(std::move(feed)); }
  void report(const char* kind, const char* payload) { emit_(kind, payload); }

  std::vector<std::string> feeds;

 private:
  BubbleEmit emit_;
};

struct BridgeWorld {
  test::TempDir dir;
  test::StatesOnlyContext ctx;
  catalogue::HandlerTable table;
  // Initialised from ctx and dir, so it has to stay declared after both.
  std::shared_ptr<PanelSettings> store = ctx.states().manage(std::make_shared<PanelSettings>(dir.path()));
  BridgeWorld() { register_bubble_handlers(table); }
  catalogue::Answer run(catalogue::CommandId id, Json args) {
    return table.main_thread_handler(id)(ctx, catalogue::CommandArgs(std::move(args), "main"));
  }
};

TEST(BubbleBridgeFeed, ChecksSizeBeforeTheNulByte) {
  BridgeWorld w;
  auto panel = std::make_shared<RecordingPanel>();
  // Registered under the base type, while the test's own pointer still reads the recorded feeds.
  w.ctx.states().manage<BubblePanel>(panel);
  std::string at_limit(kMaxBubbleFeedBytes, ' ');
  std::string over = at_limit + " ";
  std::string over_with_nul = over;
  // Overwrites a byte, so the length stays one over the limit and the feed breaks both rules; the
  // message then shows which check ran first.
  over_with_nul[10] = '\0';
  // The NUL is appended separately because building a string from a literal stops at the first
  // NUL.
  std::string nul_after_json = std::string("{\"inbox\":[]}") + '\0';
  struct Case {
    const char* name;
    std::string feed;
    std::optional<std::string> error;
  } cases[] = {
      {"exactly at the limit", at_limit, std::nullopt},
      {"one byte over", over, "Bubble feed is too large"},
      {"over and with a NUL reports the size", over_with_nul, "Bubble feed is too large"},
      {"NUL after valid JSON", nul_after_json, "Bubble feed contains a NUL byte"},
      {"not JSON still answers null", "not json", std::nullopt},
  };
  std::vector<std::size_t> passed;
  for (const auto& c : cases) {
    auto answer = w.run(catalogue::CommandId::bubble_set_feed, Json{{"feed", c.feed}});
    if (c.error) {
      ASSERT_FALSE(answer.ok()) << c.name;
      EXPECT_EQ(answer.error(), Json(*c.error)) << c.name;
    } else {
      ASSERT_TRUE(answer.ok()) << c.name;
      EXPECT_TRUE(answer->is_null()) << c.name;
      passed.push_back(c.feed.size());
    }
  }
  // Only the accepted feeds reached the bubble, unchanged.
  ASSERT_EQ(panel->feeds.size(), passed.size());
  EXPECT_EQ(panel->feeds[0].size(), passed[0]);
  // Text that isn't JSON is passed on as it came; the handler checks only size and NUL here.
  EXPECT_EQ(panel->feeds[1], "not json");
}

// The switch answers once it is on disk, from a real store whose folder a
// case may take away so that the write fails.
struct SwitchWorld {
  test::TempDir dir;
  test::RunningContext ctx;
  catalogue::HandlerTable table;
  // A folder inside the temporary one, so a case can remove it and leave dir itself in place.
  std::filesystem::path config = dir / "config";
  std::shared_ptr<PanelSettings> store;
  SwitchWorld() {
    std::filesystem::create_directory(config);
    store = ctx.states().manage(std::make_shared<PanelSettings>(config));
    register_bubble_handlers(table);
  }
  catalogue::Answer run_switch(bool on) {
    catalogue::CommandArgs args(Json{{"enabled", on}}, "main");
    auto holder = [&]() -> boost::asio::awaitable<std::optional<catalogue::Answer>> {
      co_return co_await table.task_handler(catalogue::CommandId::bubble_set_enabled)(ctx, args);
    };
    auto pending = boost::asio::co_spawn(ctx.runtime().tasks(), holder, boost::asio::use_future);
    // A late answer only records a failure. get() below still blocks until the coroutine ends,
    // which keeps args and the other things it holds by reference alive.
    if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) ADD_FAILURE() << "no answer";
    return *pending.get();
  }
  bool enabled() {
    return *table.main_thread_handler(catalogue::CommandId::bubble_enabled)(ctx, catalogue::CommandArgs(Json::object(), "main"));
  }
};

TEST(BubbleBridgeEnabled, AnswersOnceTheSwitchIsOnDiskAndReportsAFailedWrite) {
  struct Case {
    const char* name;
    bool folder_gone;
    bool answered_ok;
  } cases[] = {
      {"the folder is there", false, true},
      {"the folder was taken away", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchWorld w;
    // Nothing has been stored yet, so on is the default, and switching to false is a real change.
    EXPECT_TRUE(w.enabled());
    // Removed only after the store was built and read, so the write is what meets the missing
    // folder.
    if (c.folder_gone) std::filesystem::remove_all(w.config);
    auto answer = w.run_switch(false);
    ASSERT_EQ(answer.ok(), c.answered_ok) << (answer.ok() ? std::string("ok") : answer.error().dump());
    if (answer.ok()) {
      EXPECT_TRUE(answer->is_null());
      // Already on disk when answered: a fresh store reads it.
      EXPECT_FALSE(BubbleSettings(*std::make_shared<PanelSettings>(w.config)).enabled());
    }
    // Either way the running process follows the switch.
    EXPECT_FALSE(w.enabled());
  }
}

TEST(BubbleBridgeEnabled, WithoutAStoreTheSwitchIsNotAvailable) {
  test::RunningContext ctx;
  catalogue::HandlerTable table;
  register_bubble_handlers(table);
  catalogue::CommandArgs args(Json{{"enabled", true}}, "main");
  auto holder = [&]() -> boost::asio::awaitable<std::optional<catalogue::Answer>> {
    co_return co_await table.task_handler(catalogue::CommandId::bubble_set_enabled)(ctx, args);
  };
  auto answer = *boost::asio::co_spawn(ctx.runtime().tasks(), holder, boost::asio::use_future).get();
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().dump().find("not available"), std::string::npos) << answer.error().dump();
  // Reading needs no store: it falls back to on, although setting the switch fails.
  EXPECT_TRUE(*table.main_thread_handler(catalogue::CommandId::bubble_enabled)(ctx, catalogue::CommandArgs(Json::object(), "main")));
}

// Kinds match exactly, so a different case or an extra letter is dropped. The payload must parse
// to its end, so a missing brace or trailing text drops the event, while a bare null is delivered.
// An invalid UTF-8 byte doesn't drop it: 0xFF arrives as U+FFFD, the bytes EF BF BD.
TEST(BubbleBridgeEvents, MapsTheFourKindsAndDropsEverythingElse) {
  RecordingPanel panel;
  std::vector<BubbleEvent> sent;
  install_bubble_bridge(panel, [&](BubbleEvent e) { sent.push_back(std::move(e)); });
  struct Case {
    const char* kind;
    const char* payload;
    std::optional<std::string> event;
    Json value;
  } cases[] = {
      {"open-file", R"({"path":"/a.md"})", "bubble-open-file", Json{{"path", "/a.md"}}},
      {"open-view", "null", "bubble-open-view", nullptr},
      {"create-file", R"({"name":"x","open":false})", "bubble-create-file", Json{{"name", "x"}, {"open", false}}},
      {"enabled-changed", R"({"enabled":true})", "bubble-enabled-changed", Json{{"enabled", true}}},
      {"open-view", R"({"view":"planner")", std::nullopt, nullptr},
      {"Open-File", R"({"path":"/a.md"})", std::nullopt, nullptr},
      {"open-files", R"({"path":"/a.md"})", std::nullopt, nullptr},
      {"open-file", "\"/a.md\" trailing", std::nullopt, nullptr},
      {"open-file", "{\"path\":\"a\xff.md\"}", "bubble-open-file", Json{{"path", "a\xEF\xBF\xBD.md"}}},
  };
  for (const auto& c : cases) {
    sent.clear();
    panel.report(c.kind, c.payload);
    if (!c.event) {
      EXPECT_TRUE(sent.empty()) << c.kind << " " << c.payload;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << c.kind;
    EXPECT_EQ(sent[0].name, *c.event);
    EXPECT_EQ(sent[0].payload, c.value) << c.kind;
  }
  sent.clear();
  // Each call pairs one null with an otherwise valid argument, so the null alone accounts for the
  // drop.
  panel.report(nullptr, "{}");
  panel.report("open-file", nullptr);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace velmar::panels
