// The bridge state and the interface's hand-off operations.
#include "automation/bridge_fixture.hpp"

#include <algorithm>
#include <fstream>

namespace velmar::automation::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(BridgeTest, AFreshStateIsOffAndSwitchingFollowsTheEpochRules) {
  McpState state(page_, {descriptor_path(), socket_path(), {}, [this] { ++ai_cancels_; }});
  auto fresh = state.status();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->to_json().dump(), R"({"supported":true,"enabled":false,"ready":false,"epoch":0,"protocolVersion":1})");
  ASSERT_TRUE(state.enable(true));
  auto again = state.enable(true);  // starts nothing, same epoch
  ASSERT_TRUE(again);
  EXPECT_EQ(again->epoch, 1u);
  EXPECT_EQ(again->to_json()["socketPath"], socket_path().string());
  EXPECT_EQ(page_->events("mcp-status").size(), 2u);
  ASSERT_TRUE(state.enable(false));
  auto off_again = state.enable(false);  // still advances
  ASSERT_TRUE(off_again);
  EXPECT_EQ(off_again->epoch, 3u);
  EXPECT_FALSE(off_again->to_json().contains("socketPath"));
  // Each switch-off stops AI work and tells the page, already off or not.
  EXPECT_EQ(ai_cancels_.load(), 2);
  EXPECT_EQ(page_->events("mcp-status").size(), 4u);
}

// A launch whose bridge cannot start goes on with automation off and says
// so once on the console.
TEST_F(BridgeTest, AFailingStartAtLaunchWritesOneLineAndStaysOff) {
  const fs::path blocker = dir_.path / "blocker";
  { std::ofstream(blocker) << "not a folder"; }
  McpState state(page_, {descriptor_path(), blocker / "bridge.sock", {}, nullptr});
  ::setenv("VELMAR_MCP_ENABLED", "1", 1);
  ::testing::internal::CaptureStderr();
  state.start_from_environment();
  const std::string console = ::testing::internal::GetCapturedStderr();
  ::unsetenv("VELMAR_MCP_ENABLED");
  const std::string prefix = "Velmar: local automation could not start: ";
  EXPECT_EQ(console.rfind(prefix, 0), 0u) << console;
  EXPECT_GT(console.size(), prefix.size() + 1);
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
  EXPECT_EQ(console.back(), '\n');
  auto status = state.status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->to_json().dump(), R"({"supported":true,"enabled":false,"ready":false,"epoch":0,"protocolVersion":1})");
  EXPECT_TRUE(page_->events("mcp-status").empty());
}

TEST_F(BridgeTest, ASwitchThatThrowsLeavesTheServerSlotRefusedForGood) {
  bool throw_once = true;
  McpState state(page_, {descriptor_path(), socket_path(), {}, [&] {
                           if (std::exchange(throw_once, false)) throw std::runtime_error("run registry broke");
                         }});
  ASSERT_TRUE(state.enable(true));
  EXPECT_THROW((void)state.enable(false), std::runtime_error);
  for (bool on : {true, false}) {
    auto refused = state.enable(on);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "MCP server is unavailable");
  }
  // The registry itself was not in the middle of a change: it still answers.
  auto status = state.status();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->enabled);
}

TEST_F(BridgeTest, TheEnvironmentSwitchesOnOnlyForExactlyOne) {
  for (const char* value : {"true", " 1", "01", "1\n", "1"}) {
    McpState state(page_, {descriptor_path(), socket_path(), {}, nullptr});
    ::setenv("VELMAR_MCP_ENABLED", value, 1);
    state.start_from_environment();
    EXPECT_EQ(state.status()->enabled, std::string_view(value) == "1") << '"' << value << '"';
  }
  ::unsetenv("VELMAR_MCP_ENABLED");
}

TEST_F(BridgeTest, ClaimRespondAndAttentionFollowTheirRules) {
  start();
  claim_only();
  page_->set_responder(nullptr);
  auto fd = connect_raw(socket_path());
  write_all(fd.get(), request_line("c", "velmar_get_workspace"));
  const auto request = page_->wait_for("mcp-request", 1)[0].payload;
  const std::string id = request["id"];
  const std::uint64_t epoch = request["epoch"];

  // Answer before claim: refused, the request stays.
  EXPECT_FALSE(state_->respond(id, epoch, Json(1), std::nullopt).value());
  EXPECT_FALSE(state_->request_attention(id, epoch).value());
  EXPECT_TRUE(state_->claim(id, epoch).value());
  EXPECT_FALSE(state_->claim(id, epoch).value());
  EXPECT_FALSE(state_->claim(id, epoch + 1).value());

  // Oversized or doubled answers are refused and change nothing.
  struct Bad {
    Json result;
    RpcError error;
  };
  for (const auto& bad : {Bad{nullptr, {std::string(65, 'c'), "m"}}, Bad{nullptr, {"c", std::string(2049, 'm')}},
                          Bad{Json(1), {"c", "m"}}}) {
    auto refused = state_->respond(id, epoch, bad.result, bad.error);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Invalid MCP response");
  }

  // Unfocused: the window floats until the request ends.
  EXPECT_TRUE(state_->request_attention(id, epoch).value());
  EXPECT_EQ(page_->attention_requests(), 1);
  EXPECT_EQ(page_->above_changes(), (std::vector<bool>{true}));
  EXPECT_TRUE(state_->respond(id, epoch, nullptr, RpcError{std::string(64, 'c'), std::string(2048, 'm')}).value());
  EXPECT_EQ(parse_response(read_to_end(fd.get()))["error"]["code"], std::string(64, 'c'));
  EXPECT_EQ(page_->above_changes(), (std::vector<bool>{true, false}));
}

// The window floats from the first unfocused attention request until the
// last pinned request has ended.
TEST_F(BridgeTest, TwoPinnedRequestsFloatTheWindowOnceUntilBothHaveEnded) {
  start();
  // One at a time, so the events come in the order of the connections.
  std::vector<UniqueFd> fds;
  for (const char* name : {"p1", "p2"}) {
    fds.push_back(connect_raw(socket_path()));
    const timeval bound{10, 0};  // a missing answer fails instead of hanging
    ::setsockopt(fds.back().get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    write_all(fds.back().get(), request_line(name, "velmar_get_workspace"));
    ASSERT_EQ(page_->wait_for("mcp-request", fds.size()).size(), fds.size());
  }
  const auto requests = page_->events("mcp-request");
  for (const auto& request : requests) {
    ASSERT_TRUE(state_->claim(request.payload["id"], request.payload["epoch"]).value());
    EXPECT_TRUE(state_->request_attention(request.payload["id"], request.payload["epoch"]).value());
  }
  EXPECT_EQ(page_->above_changes(), (std::vector<bool>{true}));
  EXPECT_EQ(page_->attention_requests(), 2);
  // The connection unpins before it writes its answer, so reading the
  // answer to the end orders the checks.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& request = requests[i].payload;
    ASSERT_TRUE(state_->respond(request["id"], request["epoch"], Json(static_cast<int>(i)), std::nullopt).value());
    EXPECT_EQ(parse_response(read_to_end(fds[i].get()))["result"], static_cast<int>(i));
    const std::vector<bool> expected = i == 0 ? std::vector<bool>{true} : std::vector<bool>{true, false};
    EXPECT_EQ(page_->above_changes(), expected);
  }
}

TEST_F(BridgeTest, AttentionLiftsTheDeadlineOfAnOutsideToolsRequest) {
  start();
  page_->focused_ = true;
  page_->set_responder([this](const Json& request) {
    (void)state_->claim(request["id"], request["epoch"]);
    (void)state_->request_attention(request["id"], request["epoch"]);
  });
  auto fd = connect_raw(socket_path());
  write_all(fd.get(), request_line("slow", "velmar_get_workspace"));
  const auto request = page_->wait_for("mcp-request", 1)[0].payload;
  page_->wait_for("mcp-request", 2, 200ms);  // lets the page's thread finish
  const std::string id = request["id"];
  auto deadline_left = [&] {
    return state_->registry()->with([&](Registry& r) { return r.pending.at(id).deadline.has_value(); }).value();
  };
  for (int i = 0; i < 3000 && deadline_left(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(deadline_left());
  EXPECT_TRUE(state_->respond(request["id"], request["epoch"], Json("late"), std::nullopt).value());
  EXPECT_EQ(parse_response(read_to_end(fd.get()))["result"], "late");
  EXPECT_EQ(page_->attention_requests(), 0);  // focused: no pinning
  EXPECT_TRUE(page_->above_changes().empty());
}

TEST_F(BridgeTest, TheReadyGateRunsItsBodyOnlyWhileOnAndReady) {
  start(ServerLimits{}, false);
  bool ran = false;
  auto closed = state_->with_ready_epoch([&](std::uint64_t) -> Result<int, NativeError> { ran = true; return 1; });
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().code, NativeError::Code::Cancelled);
  EXPECT_FALSE(ran);
  const auto kept = state_->ready(true).value();
  auto open = state_->with_ready_epoch([&](std::uint64_t epoch) -> Result<std::uint64_t, NativeError> { return epoch; });
  EXPECT_EQ(open.value(), kept);
  // A job that kept an older epoch fails in its own body after a reload.
  ASSERT_TRUE(state_->ready(true));
  auto stale = state_->with_ready_epoch([&](std::uint64_t epoch) -> Result<int, NativeError> {
    if (epoch != kept) return fail(NativeError::cancelled());
    return 1;
  });
  EXPECT_FALSE(stale);
}

}  // namespace
}  // namespace velmar::automation::testing
