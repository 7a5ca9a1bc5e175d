// Checks, previews and stops as the window calls them, in real bubblewrap:
// a C project's check and its receipt in the status, a check that never
// ends stopped with nothing left, a Python server previewed through the
// relay, its port held against a second preview and freed by stop, a
// check refused while an agent run holds the workspace, a stop that
// withdraws the run's automation requests, and the preview limits (never
// ready, one hour, the output budget) on a clock the test moves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <mutex>
#include <variant>
#include <thread>

#include "automation/mcp_state.hpp"
#include "automation/registry.hpp"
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

// What the host's 127.0.0.1:port answers to one GET of "/" (empty when
// nothing answers within a second).
std::string home_page(std::uint16_t port) {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const timeval limit{1, 0};
  ::setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return {};
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::send(s.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return {};
  char answer[256];
  const ssize_t n = ::recv(s.get(), answer, sizeof answer, 0);
  return n > 0 ? std::string(answer, static_cast<std::size_t>(n)) : std::string();
}

// Until the host's port answers with a status line starting `prefix`, at
// most 90 seconds of real time (a saturated machine can take tens of
// seconds to set up a sandbox).
bool answers_with(std::uint16_t port, const std::string& prefix) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < give_up) {
    if (home_page(port).rfind(prefix, 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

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
    previews->relay = fs::path(test::binary_dir()) / "velmar-sandbox-helper";
    ctx.states().manage(previews);
    previews_ = previews;
    automation::McpState::Options options{tmp / "desc" / "desktop.json", tmp / "mcp" / "bridge.sock", {}, {}};
    page = std::make_shared<automation::testing::FakePage>();
    mcp = ctx.states().manage(std::make_shared<automation::McpState>(page, options));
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
  // A Python server on $PORT, written as one line (arguments hold no
  // newlines): `before` runs first, `handler` names the request handler.
  static Json python_server(const std::string& before, const std::string& handler) {
    return {{"program", "python3"},
            {"args",
             {"-c", "import os, sys, http.server as h; " + before + "h.HTTPServer(('127.0.0.1', int(os.environ['PORT'])), " +
                        handler + ").serve_forever()"}}};
  }
  // Previews from here on run on a clock the test moves.
  std::shared_ptr<ManualClock> manual_clock() {
    auto clock = std::make_shared<ManualClock>();
    previews_->clock = clock;
    return clock;
  }
  // One supervision pass a moved second, until the preview's status is
  // `want` and its output holds `text`, at most `passes` of them (a probe
  // that a busy machine slowed past its timeouts only costs another pass).
  bool passes_until(ManualClock& clock, const std::string& want, const std::string& text, int passes) {
    for (int i = 0; i < passes; ++i) {
      clock.advance(std::chrono::seconds(1));
      moved += std::chrono::seconds(1);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < give_up) {
        const Json now = status()["preview"];
        if (now.is_object() && now["status"] == want && now["output"].get<std::string>().find(text) != std::string::npos)
          return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    ADD_FAILURE() << "preview never became " << want << " with " << text << ": " << status()["preview"].dump();
    return false;
  }
  // Until the preview's status is `want` and its output holds `text`,
  // at most 40 seconds of real time.
  Json preview_until(const std::string& want, const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    Json now;
    while (std::chrono::steady_clock::now() < give_up) {
      now = status()["preview"];
      if (now.is_object() && now["status"] == want && now["output"].get<std::string>().find(text) != std::string::npos)
        return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "preview never became " << want << " with " << text << ": " << now.dump();
    return now;
  }

  test::TempDir tmp;
  std::shared_ptr<PreviewSettings> previews_;
  std::chrono::seconds moved{0};  // how far passes_until moved the clock
  std::shared_ptr<automation::testing::FakePage> page;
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

TEST_F(RunCommands, StopWithdrawsTheRunsPendingAutomationRequestsWithOneEventEach) {
  auto run_flag = std::make_shared<std::atomic<bool>>(false);
  auto lease = reserve(*state, owner, token, run_flag);
  ASSERT_TRUE(lease);
  auto run = std::make_shared<automation::RunContext>();
  run->request_id = "run-1";
  run->stop = run_flag;
  auto other = std::make_shared<automation::RunContext>();
  other->request_id = "run-2";
  other->stop = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::shared_ptr<automation::AnswerChannel>> channels;
  ASSERT_TRUE(mcp->registry()->with([&](automation::Registry& r) {
    for (auto [id, owner_run] : {std::pair{"a", run}, std::pair{"b", run}, std::pair{"c", other}}) {
      channels.push_back(std::make_shared<automation::AnswerChannel>());
      automation::Pending pending{automation::AnswerSender(channels.back())};
      pending.epoch = r.epoch;
      pending.run = owner_run;
      r.pending.emplace(id, std::move(pending));
    }
    return true;
  }));
  std::mutex seen_lock;
  std::vector<Json> cancels;
  page->set_listener([&](const automation::testing::Event& e) {
    std::lock_guard held(seen_lock);
    if (e.name == "mcp-cancel") cancels.push_back(e.payload);
  });

  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), true);
  EXPECT_TRUE(run_flag->load());
  for (std::size_t i = 0; i < 2; ++i) {
    automation::Outcome got;
    ASSERT_EQ(channels[i]->receive(std::chrono::milliseconds(0), got), automation::AnswerChannel::Wait::Answered) << i;
    ASSERT_TRUE(std::holds_alternative<automation::RpcError>(got)) << i;
    EXPECT_EQ(std::get<automation::RpcError>(got).code, "cancelled");
    EXPECT_EQ(std::get<automation::RpcError>(got).message, "The originating AI run ended");
  }
  {
    std::lock_guard held(seen_lock);
    ASSERT_EQ(cancels.size(), 2u);
    EXPECT_EQ(cancels[0]["id"], "a");
    EXPECT_EQ(cancels[1]["id"], "b");
  }
  // Another run's request stays, and a second stop withdraws nothing more.
  EXPECT_EQ(mcp->registry()->with([](automation::Registry& r) { return r.pending.count("c"); }).value(), 1u);
  EXPECT_FALSE(other->stop->load());
  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), false);
  std::lock_guard held(seen_lock);
  EXPECT_EQ(cancels.size(), 2u);
  page->set_listener(nullptr);
}

TEST_F(RunCommands, StoppingAWorkspaceOnWhichNothingRunsSendsNoEvent) {
  std::atomic<int> events{0};
  page->set_listener([&](const automation::testing::Event& e) {
    if (e.name == "mcp-cancel") ++events;
  });
  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), false);
  EXPECT_EQ(events.load(), 0);
  page->set_listener(nullptr);
}

// A server whose home page answers 404 stays "starting" through 30 seconds
// and is "failed" once more have passed, with its output kept.
TEST_F(RunCommands, APreviewNeverReadyFailsAfterThirtySeconds) {
  auto clock = manual_clock();
  const std::uint16_t port = free_port();
  const Json server = python_server(
      "", "type('H', (h.BaseHTTPRequestHandler,), {'do_GET': lambda s: s.send_error(404)})");
  auto started = call("coding_workspace_preview", {{"command", server}, {"port", port}});
  ASSERT_TRUE(started) << started.error().dump();
  ASSERT_TRUE(answers_with(port, "HTTP/1.0 404")) << status().dump();
  // Passes record the server's log of that answer, and are not failed.
  ASSERT_TRUE(passes_until(*clock, "starting", "\"GET / HTTP/1.1\" 404", 20));
  clock->advance(std::chrono::seconds(29) - moved);
  moved = std::chrono::seconds(29);
  const Json waiting = preview_until("starting", "\"GET / HTTP/1.1\" 404");
  EXPECT_EQ(waiting["id"], (*started)["id"]);
  // A second at a time from 29 s on: a move made while a pass runs only
  // pushes that pass's next deadline, so stepping is what makes one follow.
  ASSERT_TRUE(passes_until(*clock, "failed", "\"GET / HTTP/1.1\" 404", 20));
  EXPECT_GT(moved, std::chrono::seconds(30)) << "failed within its first 30 seconds";
  const Json failed = status()["preview"];
  EXPECT_EQ(failed["id"], (*started)["id"]);
  EXPECT_TRUE(port_bindable(port));
  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), false);  // the slot is free
}

// A server that writes more than the output budget keeps running and
// becomes ready; its output holds the first 65,536 bytes; after an hour it
// is "stopped" with nothing of it left and its port free.
TEST_F(RunCommands, ATalkativePreviewKeepsItsFirst64KiBAndStopsAfterAnHour) {
  auto clock = manual_clock();
  const std::uint16_t port = free_port();
  const Json server = python_server("sys.stdout.write('x' * 70000); sys.stdout.flush(); ",
                                    "h.SimpleHTTPRequestHandler");
  auto started = call("coding_workspace_preview", {{"command", server}, {"port", port}});
  ASSERT_TRUE(started) << started.error().dump();
  ASSERT_TRUE(answers_with(port, "HTTP/1.0 200")) << status().dump();
  ASSERT_TRUE(passes_until(*clock, "ready", "", 20));
  EXPECT_EQ(status()["preview"]["output"], std::string(65536, 'x'));
  clock->advance(std::chrono::seconds(3600) - moved);
  // Stepped on: the hour's move may have come while a pass was running.
  ASSERT_TRUE(passes_until(*clock, "stopped", "", 20));
  const Json stopped = status()["preview"];
  EXPECT_EQ(stopped["id"], (*started)["id"]);
  EXPECT_EQ(stopped["output"], std::string(65536, 'x'));
  EXPECT_TRUE(port_bindable(port));
  EXPECT_EQ(test::processes_holding("sys.stdout.write('x' * 70000)"), 0);
}

TEST_F(RunCommands, AServerThatExitsByItselfFailsWithItsOutputKept) {
  const std::uint16_t port = free_port();
  const Json server{{"program", "python3"}, {"args", {"-c", "print('leaving early')"}}};
  auto started = call("coding_workspace_preview", {{"command", server}, {"port", port}});
  ASSERT_TRUE(started) << started.error().dump();
  const Json failed = preview_until("failed", "leaving early");
  EXPECT_EQ(failed["id"], (*started)["id"]);
  EXPECT_TRUE(port_bindable(port));
}

// Once ready, a server that stops answering shows "starting" again, and the
// 30-second limit no longer ends it. The test moves on only by what the
// server wrote: a pass is seen to have happened once the receipt holds the
// line that its probe made the server print.
TEST_F(RunCommands, AReadyServerThatStopsAnsweringIsStartingAgainAndNotFailed) {
  auto clock = manual_clock();
  const std::uint16_t port = free_port();
  // Named on its command line so that only this server is counted at the end.
  const std::string mark = "velmar-quiet-" + std::to_string(::getpid()) + "-" + std::to_string(port);
  // Serves until the file "quiet" exists in the copy; from then on it
  // accepts each connection, prints a line (ending in "late" once the file
  // "late" exists) and closes it without an answer.
  const Json quiet_server{
      {"program", "python3"},
      {"args",
       {"-c",
        "import os, http.server as h; "
        "s = h.HTTPServer(('127.0.0.1', int(os.environ['PORT'])), h.SimpleHTTPRequestHandler); "
        "[s.handle_request() for _ in iter(lambda: os.path.exists('quiet'), True)]; "
        "[(print('unanswered' + (' late' if os.path.exists('late') else ''), flush=True), c.close()) "
        "for c in iter(lambda: s.socket.accept()[0], None)]",
        mark}}};
  auto started = call("coding_workspace_preview", {{"command", quiet_server}, {"port", port}});
  ASSERT_TRUE(started) << started.error().dump();
  ASSERT_TRUE(answers_with(port, "HTTP/1.0 200")) << status().dump();
  ASSERT_TRUE(passes_until(*clock, "ready", "", 20));
  const fs::path copy = tmp / "config" / "coding-workspaces" / token / "project";
  // The passes' own probes are the requests that let the server see the file.
  write_file(copy / "quiet", "");
  ASSERT_TRUE(passes_until(*clock, "starting", "unanswered", 20));
  clock->advance(std::chrono::seconds(40));
  // A probe that finds this file belongs to a pass that judges the
  // preview's age after the move.
  write_file(copy / "late", "");
  ASSERT_TRUE(passes_until(*clock, "starting", "unanswered late", 20));
  EXPECT_EQ(status()["preview"]["id"], (*started)["id"]);
  EXPECT_EQ(call("coding_workspace_stop", Json::object()).value(), true);
  preview_until("stopped", "unanswered late");
  EXPECT_EQ(test::processes_holding(mark), 0);
}

}  // namespace
}  // namespace velmar::coding::testing
