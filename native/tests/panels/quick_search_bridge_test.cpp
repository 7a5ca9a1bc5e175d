#include <gtest/gtest.h>

#include "catalogue/catalogue.hpp"
#include "catalogue/decode_args.hpp"
#include "catalogue/handler_table.hpp"
#include "panels/quick_search_bridge.hpp"
#include "support/states_only_context.hpp"

namespace velmar::panels {
namespace {

using catalogue::CommandId;

// Objects compared without regard to key order.
::testing::AssertionResult same_json(const Json& a, const Json& b) {
  if (nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.dump() << " differs from " << b.dump();
}

class QuickSearchRecordingPanel : public QuickSearchPanel {
 public:
  Result<Ok, std::string> post_install(QuickSearchEmit emit) override {
    ++installs;
    emit_ = std::move(emit);
    return Ok{};
  }
  Result<Ok, std::string> post_configure(std::string c) override { return record("configure", std::move(c)); }
  Result<Ok, std::string> post_results(std::string r) override { return record("results", std::move(r)); }
  Result<Ok, std::string> post_suspended(bool s) override { return record("suspended", s ? "true" : "false"); }
  Result<Ok, std::string> post_show() override { return record("show", ""); }
  Result<Ok, std::string> post_request_access() override { return record("access", ""); }
  void report(const char* kind, const char* payload) {
    if (emit_) emit_(kind, payload);
  }

  std::vector<std::pair<std::string, std::string>> calls;
  int installs = 0;
  std::optional<std::string> refuse;  // the shell's text when the main loop is gone

 private:
  Result<Ok, std::string> record(const char* what, std::string data) {
    if (refuse) return fail(*refuse);
    calls.emplace_back(what, std::move(data));
    return Ok{};
  }
  QuickSearchEmit emit_;
};

struct QuickSearchBridgeWorld {
  test::StatesOnlyContext ctx;
  catalogue::HandlerTable table;
  std::shared_ptr<QuickSearchRecordingPanel> panel = std::make_shared<QuickSearchRecordingPanel>();
  std::shared_ptr<QuickSearchStatus> status = ctx.states().manage(std::make_shared<QuickSearchStatus>());
  std::vector<QuickSearchEvent> sent;
  QuickSearchBridgeWorld() {
    register_quick_search_handlers(table);
    ctx.states().manage<QuickSearchPanel>(panel);
  }
  void install() {
    install_quick_search_bridge(*panel, status, [this](QuickSearchEvent e) { sent.push_back(std::move(e)); });
  }
  catalogue::Answer run(CommandId id, Json args = Json::object()) {
    return table.main_thread_handler(id)(ctx, catalogue::CommandArgs(std::move(args), "main"));
  }
};

TEST(QuickSearchBridgeDocuments, SizeIsCheckedBeforeTheNulByte) {
  const std::string at_limit(kMaxQuickSearchPayloadBytes, ' ');
  std::string over_with_nul = at_limit + " ";
  over_with_nul[3] = '\0';
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> error;
  } cases[] = {
      {"exactly at the limit", at_limit, std::nullopt},
      {"one byte over", at_limit + " ", "Quick Search payload is too large"},
      {"over and with a NUL reports the size", over_with_nul, "Quick Search payload is too large"},
      {"NUL at the start", std::string("\0{}", 3), "Quick Search payload contains a NUL byte"},
      {"NUL after valid JSON", std::string("{\"seq\":1}\0", 10), "Quick Search payload contains a NUL byte"},
      {"not JSON is still relayed", "not json", std::nullopt},
  };
  for (auto [id, key, call] : {std::tuple{CommandId::quick_search_configure, "config", "configure"},
                               std::tuple{CommandId::quick_search_set_results, "results", "results"}}) {
    QuickSearchBridgeWorld w;
    std::vector<std::string> relayed;
    for (const auto& c : cases) {
      auto answer = w.run(id, Json{{key, c.text}});
      if (c.error) {
        ASSERT_FALSE(answer.ok()) << key << ": " << c.name;
        EXPECT_EQ(answer.error(), Json(*c.error)) << key << ": " << c.name;
      } else {
        ASSERT_TRUE(answer.ok()) << key << ": " << c.name;
        EXPECT_TRUE(answer->is_null()) << key << ": " << c.name;
        relayed.push_back(c.text);
      }
    }
    // Only the accepted texts reached the panel, unchanged.
    ASSERT_EQ(w.panel->calls.size(), relayed.size()) << key;
    for (std::size_t i = 0; i < relayed.size(); ++i) {
      EXPECT_EQ(w.panel->calls[i].first, call);
      EXPECT_EQ(w.panel->calls[i].second, relayed[i]);
    }
  }
}

// The bridge's own limit is the one the page meets: the request that
// carries a document at the limit is not refused unread by the command
// layer, so an oversized one gets the bridge's message.
TEST(QuickSearchBridgeDocuments, TheCommandLayerLeavesTheLimitToTheBridge) {
  const std::string over(kMaxQuickSearchPayloadBytes + 1, ' ');
  for (const char* command : {"quick_search_configure", "quick_search_set_results"}) {
    const std::string key = std::string(command) == "quick_search_configure" ? "config" : "results";
    const std::size_t body = Json{{key, over}}.dump().size();
    EXPECT_FALSE(catalogue::refuse_oversized_arguments(command, body)) << command << " " << body;
  }
}

TEST(QuickSearchBridgeCommands, EachCallIsHandedToThePanel) {
  struct Case {
    CommandId id;
    Json args;
    std::pair<std::string, std::string> call;
  } cases[] = {
      {CommandId::quick_search_set_suspended, {{"suspended", true}}, {"suspended", "true"}},
      {CommandId::quick_search_set_suspended, {{"suspended", false}}, {"suspended", "false"}},
      {CommandId::quick_search_show, Json::object(), {"show", ""}},
      {CommandId::quick_search_request_access, Json::object(), {"access", ""}},
  };
  for (const auto& c : cases) {
    QuickSearchBridgeWorld w;
    auto answer = w.run(c.id, c.args);
    ASSERT_TRUE(answer.ok()) << c.call.first;
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(w.panel->calls, (std::vector<std::pair<std::string, std::string>>{c.call}));

    // When the main loop is gone the command answers the shell's text.
    QuickSearchBridgeWorld gone;
    gone.panel->refuse = "The application is quitting";
    auto refused = gone.run(c.id, c.args);
    ASSERT_FALSE(refused.ok()) << c.call.first;
    EXPECT_EQ(refused.error(), Json("The application is quitting"));
  }
}

TEST(QuickSearchBridgeEvents, ReportsBecomeEventsToMainOnlyForTheFourKinds) {
  struct Case {
    const char* kind;
    const char* payload;
    std::optional<std::string> event;
  } cases[] = {
      {"query", R"({"seq":1,"query":"pl"})", "quick-search-query"},
      {"activate", R"({"id":"doc-1"})", "quick-search-activate"},
      {"option", R"({"id":"c","checked":true})", "quick-search-option"},
      {"status", R"({"shortcuts":{},"accessibility":true})", "quick-search-status"},
      {"Query", R"({"seq":1})", std::nullopt},
      {"STATUS", R"({})", std::nullopt},
      {"open", R"({})", std::nullopt},
      {"query", "not json", std::nullopt},
      {nullptr, "{}", std::nullopt},
      {"query", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = quick_search_event(c.kind, c.payload);
    ASSERT_EQ(e.has_value(), c.event.has_value()) << (c.kind ? c.kind : "null");
    if (e) {
      EXPECT_EQ(e->name, *c.event);
      EXPECT_TRUE(same_json(e->payload, Json::parse(c.payload)));
    }
  }
}

TEST(QuickSearchBridgeStatus, TheLastStatusIsKeptWhole) {
  QuickSearchBridgeWorld w;
  // Before the install the panel's reports go nowhere.
  w.panel->report("status", R"({"early":true})");
  EXPECT_TRUE(w.run(CommandId::quick_search_status)->is_null());
  w.install();
  const Json first = {{"shortcuts", {{"Ctrl+Alt+Space", "active"}}}, {"accessibility", true}};
  const Json later = {{"shortcuts", {{"Super+K", "taken"}}}, {"accessibility", true}};
  w.panel->report("status", first.dump().c_str());
  EXPECT_TRUE(same_json(*w.run(CommandId::quick_search_status), first));
  w.panel->report("status", later.dump().c_str());
  EXPECT_TRUE(same_json(*w.run(CommandId::quick_search_status), later));
  // Neither a payload that is not JSON nor another kind touches it.
  w.panel->report("status", "{broken");
  w.panel->report("query", R"({"seq":1,"query":""})");
  EXPECT_TRUE(same_json(*w.run(CommandId::quick_search_status), later));
  ASSERT_EQ(w.sent.size(), 3u);
  EXPECT_EQ(w.sent[2].name, "quick-search-query");

  // A second install registers the callback with the panel again.
  w.install();
  EXPECT_EQ(w.panel->installs, 2);
  w.panel->report("activate", R"({"id":"x"})");
  EXPECT_EQ(w.sent.size(), 4u);
}

TEST(QuickSearchBridgeStatus, WithoutAPanelOnlyTheStatusAnswers) {
  test::StatesOnlyContext ctx;
  catalogue::HandlerTable table;
  register_quick_search_handlers(table);
  auto status = table.main_thread_handler(CommandId::quick_search_status)(ctx, catalogue::CommandArgs(Json::object(), "main"));
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status->is_null());
  auto show = table.main_thread_handler(CommandId::quick_search_show)(ctx, catalogue::CommandArgs(Json::object(), "main"));
  ASSERT_FALSE(show.ok());
  EXPECT_NE(show.error().dump().find("not available"), std::string::npos);
}

TEST(QuickSearchBridgeCommands, ArgumentsOfTheWrongTypeAreRefusedBeforeThePanel) {
  struct Case {
    const char* command;
    Json args;
  } cases[] = {
      {"quick_search_set_suspended", Json::object()},
      {"quick_search_set_suspended", {{"suspended", "yes"}}},
      {"quick_search_configure", {{"config", Json{{"accent", "#fff"}}}}},
      {"quick_search_set_results", Json::object()},
  };
  for (const auto& c : cases) {
    const auto id = catalogue::find_command(c.command);
    ASSERT_TRUE(id) << c.command;
    auto decoded = catalogue::decode_args(catalogue::command_entry(*id), catalogue::Payload{c.args, false}, "main");
    EXPECT_FALSE(decoded.ok()) << c.command << " " << c.args.dump();
  }
}

}  // namespace
}  // namespace velmar::panels
