// The hand-off commands as the interface calls them: decoded arguments
// in, the command's answer out.
#include "automation/bridge_fixture.hpp"
#include "automation/handoff_commands.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/decode_args.hpp"
#include "support/states_only_context.hpp"

namespace velmar::automation::testing {
namespace {

using catalogue::CommandArgs;
using catalogue::CommandId;

// Calls command handlers directly, without a web view. ctx_ starts with no McpState, so a test
// that needs one has to manage it first.
class HandoffCommandsTest : public BridgeTest {
 protected:
  // The members are built before this body runs, so table_ is ready to take the handlers.
  HandoffCommandsTest() { register_automation_handlers(table_); }

  // Decoded as the dispatcher decodes a request from `window`.
  catalogue::Answer call(CommandId id, nlohmann::json payload = nlohmann::json::object(),
                         std::string window = "main") {
    // Arguments go through the real decoder, so a handler sees the same types it would get from a
    // request, with the window name attached.
    auto args = catalogue::decode_args(catalogue::command_entry(id), catalogue::Payload{std::move(payload), false},
                                       std::move(window));
    // Arguments that fail to decode throw, which keeps a mistake in a test's payload apart from a
    // refusal by the handler, returned as an Answer.
    if (!args) throw std::runtime_error(args.error());
    return table_.main_thread_handler(id)(ctx_, *args);
  }

  catalogue::HandlerTable table_;
  test::StatesOnlyContext ctx_;
};

// Nothing is managed in ctx_ here, so the handlers have no McpState to find and must answer with
// an error.
TEST_F(HandoffCommandsTest, WithoutTheBridgeStateEveryCommandSaysSo) {
  for (auto id : {CommandId::mcp_status, CommandId::mcp_set_ready}) {
    auto answer = call(id, {{"ready", true}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error()["message"], "MCP registry is unavailable");
  }
}

// The bridge is driven by the interface alone: another web view, such as
// the browser's control strip, changes nothing and learns nothing.
TEST_F(HandoffCommandsTest, EveryCommandBelongsToTheMainWebview) {
  // Enabled but not ready, so that either switch below would show if it got through:
  // mcp_set_enabled would turn enabled off and mcp_set_ready would turn ready on.
  start(ServerLimits{}, false);
  // The fixture's unique_ptr stays the owner. The empty deleter keeps the shared_ptr from
  // destroying the state a second time.
  ctx_.states().manage(std::shared_ptr<McpState>(state_.get(), [](McpState*) {}));
  const auto before = state_->status().value().to_json();
  const std::vector<std::pair<CommandId, nlohmann::json>> calls{
      {CommandId::mcp_status, nlohmann::json::object()},
      {CommandId::mcp_connection, nlohmann::json::object()},
      {CommandId::mcp_set_enabled, {{"enabled", false}}},
      {CommandId::mcp_set_ready, {{"ready", true}}},
      {CommandId::mcp_claim_request, {{"id", "1-1"}, {"epoch", 1}}},
      {CommandId::mcp_request_attention, {{"id", "1-1"}, {"epoch", 1}}},
      {CommandId::mcp_respond, {{"id", "1-1"}, {"epoch", 1}}},
      // The window is checked before the answer's shape.
      {CommandId::mcp_respond, {{"id", "1-1"}, {"epoch", 1}, {"error", {{"code", 1}}}}},
  };
  for (const auto& [id, payload] : calls) {
    // An empty window name is tried as well as a foreign one: having no name must not count as
    // being the main webview.
    for (const char* window : {"browser-controls", ""}) {
      auto answer = call(id, payload, window);
      ASSERT_FALSE(answer) << catalogue::command_entry(id).name << " from \"" << window << '"';
      EXPECT_EQ(answer.error()["message"], "MCP controls belong to the main webview");
    }
  }
  // Comparing the whole status catches a change to any reported field, including the epoch, even
  // though each call returned an error.
  EXPECT_EQ(state_->status().value().to_json(), before);
  EXPECT_TRUE(page_->events("mcp-cancel").empty());
}

TEST_F(HandoffCommandsTest, AWholeRequestThroughTheCommands) {
  start();
  ctx_.states().manage(std::shared_ptr<McpState>(state_.get(), [](McpState*) {}));
  EXPECT_EQ(call(CommandId::mcp_status).value()["enabled"], true);
  // start() has already marked the page ready once, and marking it again moves the epoch on. The
  // commands below must therefore use the epoch returned here, not an earlier one.
  const std::uint64_t epoch = call(CommandId::mcp_set_ready, {{"ready", true}}).value();

  auto fd = connect_raw(socket_path());
  write_all(fd.get(), request_line("q", "velmar_get_workspace"));
  // No responder is set, so the request waits while the test plays the interface. The commands
  // take the id from the event, not the "q" that the client sent.
  const std::string id = page_->wait_for("mcp-request", 1)[0].payload["id"];
  EXPECT_EQ(call(CommandId::mcp_claim_request, {{"id", id}, {"epoch", epoch}}).value(), true);
  EXPECT_EQ(call(CommandId::mcp_request_attention, {{"id", id}, {"epoch", epoch}}).value(), true);
  // An error that is not an object of two texts is refused; the request stays.
  for (const auto& bad : {nlohmann::json{{"code", "x"}}, nlohmann::json{{"code", 1}, {"message", "m"}}}) {
    // The first error has no message and the second has a number as its code. Both are refused
    // after the claim, and the valid answer below still succeeds, which shows that the refusals
    // did not use up the request.
    auto refused = call(CommandId::mcp_respond, {{"id", id}, {"epoch", epoch}, {"error", bad}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error()["message"], "Invalid MCP response");
  }
  // A null result beside an error counts as no result, so this is accepted. A real result together
  // with an error would be refused as a doubled answer.
  EXPECT_EQ(call(CommandId::mcp_respond,
                 {{"id", id}, {"epoch", epoch}, {"result", nullptr}, {"error", {{"code", "denied"}, {"message", "No"}}}})
                .value(),
            true);
  // Reading to the end waits for the server to write its line and close, so no extra
  // synchronisation is needed.
  EXPECT_EQ(parse_response(read_to_end(fd.get()))["error"], (RpcError{"denied", "No"}.to_json()));
  EXPECT_EQ(call(CommandId::mcp_set_enabled, {{"enabled", false}}).value()["enabled"], false);
}

// A tool's result is carried to the caller value for value: every kind of
// number, text beyond ASCII, empty and nested containers, and nulls inside.
TEST_F(HandoffCommandsTest, AResultOfEveryKindReachesTheCallerUnchanged) {
  start();
  ctx_.states().manage(std::shared_ptr<McpState>(state_.get(), [](McpState*) {}));
  const std::uint64_t epoch = call(CommandId::mcp_set_ready, {{"ready", true}}).value();
  const auto result = nlohmann::json::parse(R"({
    "body": "# Plan\n\nCaf\u00e9 \u2014 \ud83d\ude80", "version": "r-17",
    "counts": {"big": 18446744073709551615, "negative": -9007199254740993, "ratio": 0.1, "zero": 0},
    "items": [[], {}, [null, true, false], {"z": 1, "a": {"m": [1.5e300, -0.0]}}],
    "missing": null
  })");
  auto fd = connect_raw(socket_path());
  write_all(fd.get(), request_line("q", "velmar_read_document"));
  const std::string id = page_->wait_for("mcp-request", 1)[0].payload["id"];
  ASSERT_EQ(call(CommandId::mcp_claim_request, {{"id", id}, {"epoch", epoch}}).value(), true);
  ASSERT_EQ(call(CommandId::mcp_respond, {{"id", id}, {"epoch", epoch}, {"result", result}}).value(), true);
  // Both sides are nlohmann::json, which sorts object keys, so this compares values and not the
  // order of the keys.
  EXPECT_EQ(nlohmann::json::parse(read_to_end(fd.get()))["result"], result);
  (void)state_->enable(false);
}

// The command line an outside client is told to run is the one the stdio
// mode accepts, known before automation is switched on and unchanged after.
TEST_F(HandoffCommandsTest, TheConnectionNamesThisExecutableInItsStdioModeOnTheSharedSocket) {
  // Built by hand instead of through start(), because own_executable has to be set before the
  // state is made and the first call must come while the bridge is still off.
  McpState::Options options{descriptor_path(), socket_path(), {}, [] {}};
  // The folder name contains a space, which must arrive unquoted and unescaped in the command
  // field.
  options.own_executable = [] { return Result<fs::path, NativeError>(fs::path("/opt/Velmar Tools/velmar")); };
  auto state = std::make_shared<McpState>(page_, options);
  ctx_.states().manage(state);
  const Json expected{{"command", "/opt/Velmar Tools/velmar"},
                      {"args", {"--mcp-stdio", "--socket", socket_path().string()}},
                      {"socketPath", socket_path().string()}};
  // Asked before enable(true), so the socket path must come from the options and not from a
  // running server.
  EXPECT_EQ(call(CommandId::mcp_connection).value(), expected);
  ASSERT_TRUE(state->enable(true));
  EXPECT_EQ(call(CommandId::mcp_connection).value(), expected);
  EXPECT_EQ(call(CommandId::mcp_status).value()["socketPath"], expected["socketPath"]);
  (void)state->enable(false);
}

TEST_F(HandoffCommandsTest, AnExecutableThatCannotBeResolvedFailsTheConnectionWithItsError) {
  McpState::Options options{descriptor_path(), socket_path(), {}, [] {}};
  options.own_executable = [] {
    return Result<fs::path, NativeError>(fail(NativeError::invalid("no executable here")));
  };
  // The bridge is never enabled here. The error comes from own_executable alone and must reach the
  // caller with its text intact.
  ctx_.states().manage(std::make_shared<McpState>(page_, options));
  auto answer = call(CommandId::mcp_connection);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error()["message"], "no executable here");
}

}  // namespace
}  // namespace velmar::automation::testing
