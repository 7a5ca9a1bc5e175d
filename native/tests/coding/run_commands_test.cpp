// Checks, previews and stops as the window calls them, in real bubblewrap:
// a C project's check and its receipt in the status, a check that never
// ends stopped with nothing left, a Python server previewed through the
// relay, its port held against a second preview and freed by stop, and a
// check refused while an agent run holds the workspace.
#include <chrono>
#include <future>
#include <thread>

#include "automation/mcp_state.hpp"
#include "coding/coding_commands.hpp"
#include "coding/lease.hpp"
#include "coding/run_commands.hpp"
#include "coding/stop.hpp"
#include "coding_fixture.hpp"
#include "conversations/conversation_world.hpp"
#include "automation/fake_page.hpp"
#include "sandbox/here.hpp"
#include "support/loopback_port.hpp"
#include "test_paths.hpp"

namespace velmar::coding::testing {
namespace {

using test::free_port;
using test::port_bindable;

class RunCommands : public test::ConversationWorld {
 protected:
  void SetUp() override {
    ConversationWorld::SetUp();
    // The system's tools, not a user's shims that live in the hidden home.
    if (const char* path = std::getenv("PATH")) saved_path = path;
    ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    if (auto ok = sandbox::available(); !ok)
      GTEST_SKIP() << "bubblewrap cannot start here (missing, or user namespaces are off): " << ok.error().text();
    fs::create_directories(tmp / "config");
    ::chmod((tmp / "config").c_str(), 0700);
    state = ctx.states().manage(std::make_shared<CodingState>(tmp / "config"));
    auto previews = std::make_shared<PreviewSettings>();
    previews->relay = fs::path(test::binary_dir()) / "velmar-preview-relay";
    ctx.states().manage(previews);
    automation::McpState::Options options{tmp / "desc" / "desktop.json", tmp / "mcp" / "bridge.sock", {}, {}};
    mcp = ctx.states().manage(std::make_shared<automation::McpState>(std::make_shared<automation::testing::FakePage>(), options));
    ASSERT_TRUE(mcp->enable(true));
    ASSERT_TRUE(mcp->ready(true));
    register_coding_handlers(handlers);
    register_run_handlers(handlers);
    const auto doc = make_owner("notes");
    const auto conversation = write_conversation("notes", test::kId, test::ready_transcript());
    owner = {"owner-doc", "doc-1", test::kId, fs::canonical(doc), fs::canonical(conversation)};
    const fs::path project = tmp / "hello";
    write_file(project / "Makefile", "hello: hello.c\n\tcc -o hello hello.c\n\t./hello\nforever:\n\tsleep 1000\n"
               "gone:\n\twhile [ -e hello.c ]; do sleep 0.05; done\n");
    write_file(project / "hello.c", "#include <stdio.h>\nint main(void) { puts(\"hello from C\"); return 0; }\n");
    write_file(project / "index.html", "<p>preview page</p>\n");
    SelectionRules rules;
    rules.private_roots.push_back(tmp / "config");
    auto selected = select(*state, rules, owner, project);
    ASSERT_TRUE(selected) << selected.error().text();
    token = (*selected)["token"];
  }
  void TearDown() override {
    if (state) stop_all(ctx.states());
    if (mcp) (void)mcp->enable(false);
    ::setenv("PATH", saved_path.c_str(), 1);
    ConversationWorld::TearDown();
  }
  Result<Json, Json> call(const char* name, Json payload) {
    payload["owner"] = owner.to_json();
    payload["token"] = token;
    return dispatch_and_wait(handlers, ctx, name, std::move(payload), "main");
  }
  Json status() { return call("coding_workspace_status", Json::object()).value(); }
  // Until the preview's status is `want`, at most 40 seconds.
  Json preview_until(const std::string& want) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    Json now;
    while (std::chrono::steady_clock::now() < give_up) {
      now = status()["preview"];
      if (now.is_object() && now["status"] == want) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "preview never became " << want << ": " << now.dump();
    return now;
  }
  static Json make(std::vector<std::string> args) { return {{"program", "make"}, {"args", args}}; }

  test::TempDir tmp;
  std::shared_ptr<CodingState> state;
  std::shared_ptr<automation::McpState> mcp;
  RunOwner owner;
  std::string token;
  std::string saved_path;
};

TEST_F(RunCommands, ACheckOfACProjectPassesAndItsReceiptIsInTheStatus) {
  auto receipt = call("coding_workspace_check", {{"command", make({"hello"})}});
  ASSERT_TRUE(receipt) << receipt.error().dump();
  EXPECT_EQ((*receipt)["status"], "passed") << (*receipt)["output"];
  EXPECT_EQ((*receipt)["exitCode"], 0);
  EXPECT_NE((*receipt)["output"].get<std::string>().find("hello from C"), std::string::npos);
  EXPECT_EQ((*receipt)["command"], make({"hello"}));
  EXPECT_EQ(status()["check"], *receipt);
  EXPECT_TRUE(fs::exists(tmp / "config" / "coding-workspaces" / token / "project" / "hello"));
}

TEST_F(RunCommands, StopEndsACheckThatRunsForEverWithNothingLeft) {
  // A sleep whose length no other process on the machine names.
  const std::string secs = "7" + std::to_string(::getpid()) + ".25";
  auto pending = std::async(std::launch::async,
                            [&] { return call("coding_workspace_check", {{"command", make({"forever", "SECS=" + secs})}}); });
  // Wait until the check holds the workspace and its sleep runs.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up && test::processes_holding(secs) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(test::processes_holding(secs), 0) << "the check never started";
  auto stopped = call("coding_workspace_stop", Json::object());
  ASSERT_TRUE(stopped) << stopped.error().dump();
  EXPECT_EQ(*stopped, true);
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto receipt = pending.get();
  ASSERT_TRUE(receipt) << receipt.error().dump();
  EXPECT_EQ((*receipt)["status"], "cancelled");
  EXPECT_TRUE((*receipt)["exitCode"].is_null());
  EXPECT_EQ(test::processes_holding(secs), 0);
  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), false);  // nothing runs now
}

TEST_F(RunCommands, AWorkspaceRemovedWhileItsCheckRunsIsReportedAndSelectingAgainCopiesAfresh) {
  const std::string mark = "MARK=gone-" + std::to_string(::getpid());
  auto pending = std::async(std::launch::async,
                            [&] { return call("coding_workspace_check", {{"command", make({"gone", mark})}}); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up && test::processes_holding(mark) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(test::processes_holding(mark), 0) << "the check never started";
  const fs::path workspace = tmp / "config" / "coding-workspaces" / token;
  fs::remove_all(workspace);
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto answer = pending.get();
  ASSERT_FALSE(answer) << "reported as " << answer->dump();
  EXPECT_EQ(answer.error()["code"], "io_error") << answer.error().dump();
  EXPECT_EQ(answer.error()["operation"], "Inspect coding project") << answer.error().dump();
  EXPECT_TRUE(fs::exists(tmp / "hello" / "hello.c")) << "the user's project is untouched";
  EXPECT_FALSE(call("coding_workspace_status", Json::object())) << "the removed copy is not handed out";

  auto again = select(*state, SelectionRules{}, owner, tmp / "hello");
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_NE((*again)["token"], token);
  EXPECT_TRUE(fs::exists(fs::path((*again)["workspacePath"].get<std::string>()) / "hello.c"));
}

TEST_F(RunCommands, APreviewAnswersThroughTheRelayHoldsItsPortAndStopFreesIt) {
  const std::uint16_t port = free_port();
  const Json server{{"program", "python3"}, {"args", {"-m", "http.server", std::to_string(port), "--bind", "127.0.0.1"}}};
  auto started = call("coding_workspace_preview", {{"command", server}, {"port", port}});
  ASSERT_TRUE(started) << started.error().dump();
  EXPECT_EQ((*started)["status"], "starting");
  EXPECT_EQ((*started)["url"], "http://127.0.0.1:" + std::to_string(port));
  const Json ready = preview_until("ready");
  EXPECT_EQ(ready["id"], (*started)["id"]);
  EXPECT_FALSE(port_bindable(port));

  auto second = call("coding_workspace_preview", {{"command", server}, {"port", port}});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error()["code"], "busy") << second.error().dump();

  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), true);
  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), false);
  preview_until("stopped");
  EXPECT_TRUE(port_bindable(port));
  EXPECT_EQ(test::processes_holding(std::string("http.server\0", 12) + std::to_string(port)), 0);
}

TEST_F(RunCommands, PortsOutsideTheRuleAreRefused) {
  for (std::uint64_t port : {1023u, 1420u}) {
    auto r = call("coding_workspace_preview", {{"command", make({})}, {"port", port}});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().dump().find("excluding Velmar's port 1420"), std::string::npos) << port;
  }
  EXPECT_TRUE(status()["preview"].is_null());
}

TEST_F(RunCommands, ACheckWhileAnAgentRunHoldsTheWorkspaceIsBusy) {
  auto run_flag = std::make_shared<std::atomic<bool>>(false);
  auto lease = reserve(*state, owner, token, run_flag);
  ASSERT_TRUE(lease);
  auto r = call("coding_workspace_check", {{"command", make({"hello"})}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()["code"], "busy");
  EXPECT_NE(r.error().dump().find("This isolated coding workspace"), std::string::npos) << r.error().dump();
  // Stop reaches the agent run through its own flag.
  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), true);
  EXPECT_TRUE(run_flag->load());
}

}  // namespace
}  // namespace velmar::coding::testing
