// The shell's plugin operations, run in-process against a real event hub
// and a recording window: every wrong kind of value for each declared key
// is an error answer, never the end of the process.
#include <gtest/gtest.h>

#include "app/shell/plugin_operations.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/hostile_values.hpp"

namespace velmar::app {
namespace {

// Stands in for a real window and notes each call in order, so a test can compare the whole
// sequence. Closing or destroying it changes nothing else, and later calls are still recorded.
class RecordingWindow : public WindowControls {
 public:
  void close() override { calls.push_back("close"); }
  void destroy() override { calls.push_back("destroy"); }
  Result<Ok, std::string> start_dragging() override {
    calls.push_back("drag");
    return Ok{};
  }
  void toggle_maximize() override { calls.push_back("maximize"); }
  void request_attention(bool on) override { calls.push_back(on ? "attention" : "no attention"); }
  std::vector<std::string> calls;
};

class PluginOperationsTest : public ::testing::Test {
 protected:
  // Sends an operation as the view "main" with the recording window attached. The view name
  // matters: listeners are registered under it and permission to send an event is judged by it.
  catalogue::Answer call(std::string_view name, nlohmann::json payload) {
    return ops.handle(name, catalogue::Payload{std::move(payload), false}, "main", &window);
  }

  // Must stay declared before ops, which is constructed with it and works on this same hub; the
  // tests look here to see what an operation registered.
  EventHub events;
  std::vector<std::string> emitted;
  PluginOperations ops{events, [this](std::string_view event, const Json&, const catalogue::EventTarget&,
                                      std::string_view source) {
                         // Written as source:event, so an event e sent by main would read
                         // "main:e".
                         emitted.push_back(std::string(source) + ":" + std::string(event));
                       }};
  RecordingWindow window;
};

TEST_F(PluginOperationsTest, EveryOperationIsOneThePermissionTableKnows) {
  // An operation missing from the permission table would be implemented but refused to the main
  // view.
  for (const auto& op : plugin_operations()) EXPECT_TRUE(catalogue::command_allowed(op.name, "main")) << op.name;
}

TEST_F(PluginOperationsTest, EveryWrongKindOfValueForEachKeyIsAnError) {
  std::size_t sent = 0;
  for (const auto& op : plugin_operations()) {
    for (const auto& arg : op.args) {
      for (const auto& value : test::hostile_values()) {
        // The call is made even for values that may be accepted, since surviving every value is
        // part of the test; the error text is checked further down for the wrong kinds.
        auto answer = call(op.name, test::payload_with(op, arg.key, value));
        ++sent;
        // `target` and `payload` take any JSON; a bad target is refused by
        // its own check, anything else for them may succeed.
        if (test::same_kind(arg.type, value) || (arg.optional && value.is_null())) continue;
        ASSERT_FALSE(answer.ok()) << op.name << " " << arg.key << " " << value;
        // rfind with start position 0 can match only at the beginning, so a result of 0 means that
        // the error starts with this prefix. The rest depends on the value and is left open.
        EXPECT_EQ(answer.error().get<std::string>().rfind(
                      "invalid args `" + std::string(arg.key) + "` for command `" + std::string(op.name) + "`: ", 0),
                  0u)
            << answer.error();
      }
    }
  }
  // Guards against empty tables, with which the loops would pass without testing anything. The
  // count includes values skipped by the continue above.
  EXPECT_GT(sent, 50u);
}

TEST_F(PluginOperationsTest, AnswersForBadShapesTheDecoderLetsThrough) {
  struct Case {
    const char* name;
    nlohmann::json payload;
    const char* error;
  };
  // These values pass or sidestep the check by kind and must be caught later: an unknown directory
  // name, a target of the wrong shape, or an id of 4294967296, one more than a u32 can hold. The
  // emit_to case without a target is refused for its event name.
  const Case cases[] = {
      {"plugin:path|resolve_directory", {{"directory", 5}},
       "invalid args `directory` for command `plugin:path|resolve_directory`: invalid type: integer `5`, expected a "
       "string"},
      {"plugin:path|resolve_directory", {{"directory", "Nowhere"}},
       "invalid args `directory` for command `plugin:path|resolve_directory`: unknown variant `Nowhere`, expected "
       "`Home` or `AppConfig`"},
      {"plugin:event|listen", {{"event", "e"}, {"handler", 1}, {"target", {{"kind", 5}}}},
       "invalid args `target` for command `plugin:event|listen`: expected {kind, label}"},
      {"plugin:event|emit_to", {{"event", "e"}, {"target", "main"}},
       "invalid args `target` for command `plugin:event|emit_to`: expected {kind, label}"},
      {"plugin:event|unlisten", {{"event", "e"}, {"eventId", 4294967296ull}},
       "invalid args `eventId` for command `plugin:event|unlisten`: invalid value: integer `4294967296`, expected u32"},
      {"plugin:event|emit_to", {{"event", "update-available"}}, "The web view main may not send update-available"},
      {"plugin:no|such", nlohmann::json::object(), "Command plugin:no|such not found"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.payload);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.error);
  }
  // A refusal must come before any effect, so neither an event nor a window call may have been
  // recorded.
  EXPECT_TRUE(emitted.empty());
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(PluginOperationsTest, WellFormedCallsReachTheHubAndTheWindow) {
  auto id = call("plugin:event|listen", {{"event", "e"}, {"handler", 7}});
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_TRUE(events.has_listener("main", "e"));
  // The id answered by listen is what unlisten needs to find the same listener again.
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "e"}, {"eventId", id.value()}}).ok());
  EXPECT_FALSE(events.has_listener("main", "e"));

  auto home = call("plugin:path|resolve_directory", {{"directory", "Home"}});
  ASSERT_TRUE(home.ok());
  EXPECT_TRUE(home.value().is_string());

  // request_user_attention without a value counts as off and is recorded as "no attention"; the
  // later call with value 1 turns it on.
  for (const char* op : {"close", "start_dragging", "toggle_maximize", "request_user_attention", "destroy"})
    ASSERT_TRUE(call(std::string("plugin:window|") + op, nlohmann::json::object()).ok()) << op;
  ASSERT_TRUE(call("plugin:window|request_user_attention", {{"value", 1}}).ok());
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"close", "drag", "maximize", "no attention", "destroy", "attention"}));

  // A view without a window can still use the event and path operations.
  auto answer = ops.handle("plugin:window|close", catalogue::Payload{nlohmann::json::object(), false}, "x", nullptr);
  EXPECT_EQ(answer.error(), "window not found");
}

}  // namespace
}  // namespace velmar::app
