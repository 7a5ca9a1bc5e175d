// The run worker and the commands with the automation bridge running: the
// gate, the events the window receives, the agent's real tool call through
// the --mcp-stdio tool server, and cancellation.
#include <future>

#include "agents/agent_commands.hpp"
#include "agents/fake_agents.hpp"
#include "agents/image_generation.hpp"
#include "agents/process_probe.hpp"
#include "agents/run_worker.hpp"
#include "automation/fake_page.hpp"
#include "catalogue/catalogue.hpp"
#include "coding/lease.hpp"
#include "coding/selection.hpp"
#include "media/image_jobs.hpp"
#include "media/media_commands.hpp"

namespace velmar::agents {
namespace {

namespace fs = std::filesystem;

// Stands in for the desktop's terminal. The path is recorded before the refusal is decided, so a
// refused open still shows in `opened`; the sign-in test relies on this to find the folder of a
// script that was refused.
class FakeTerminal final : public TerminalLauncher {
 public:
  Result<Ok, NativeError> open(const fs::path& script) override {
    opened.push_back(script);
    if (refuse) return fail(NativeError::invalid("Terminal could not open; run the sign-in command manually"));
    return Ok{};
  }
  std::vector<fs::path> opened;
  bool refuse = false;
};

// Fixture for runs with the bridge switched on and a page that answers tool calls. Tests start a
// turn either directly with run_turn, which blocks until the turn ends, or as a command through
// `handlers`, and then look at the page's events, the agent records and the registry's active
// count.
class RunWorker : public testing::FakeAgents {
 protected:
  void SetUp() override {
    FakeAgents::SetUp();
    // The last option gives the bridge a way to cancel the runs. The tests that reload the page or
    // switch automation off expect a stalled run to end without any call to the registry.
    automation::McpState::Options options{dir / "desc" / "desktop.json", dir / "mcp" / "bridge.sock", {},
                                          [this] { cancel_all(ctx.states()); }};
    mcp = ctx.states().manage(std::make_shared<automation::McpState>(page, options));
    ai = ctx.states().manage(std::make_shared<AiState>());
    settings = std::make_shared<AgentSettings>();
    settings->services = services;
    settings->config_directory = dir / "config";
    settings->terminal = terminal;
    // The registered object and the `settings` member are the same one, so a test can change a
    // field after SetUp, such as the configuration folder or the terminal's refusal, and the
    // commands see it too.
    ctx.states().manage(settings);
    fs::create_directories(settings->config_directory);
    // Both steps are preconditions of every turn here: a run asked for while the page is not ready
    // is answered with Cancelled, so a failure at this point has to stop the test early.
    auto on = mcp->enable(true);
    ASSERT_TRUE(on) << on.error().text();
    ASSERT_TRUE(mcp->ready(true));
    register_agent_handlers(handlers);
    // The interface's part: claim each tool request and answer it.
    page->set_responder([this](const Json& request) {
      const std::string id = request["id"];
      const std::uint64_t epoch = request["epoch"];
      // Only a request that was claimed gets an answer. The text names the tool, so finding "DOC
      // BODY of velmar_read_document" in an agent's reply shows that the call went from the agent
      // through the tool server to the page and back.
      if (mcp->claim(id, epoch).value())
        (void)mcp->respond(id, epoch, Json("DOC BODY of " + request["tool"].get<std::string>()), std::nullopt);
    });
  }
  void TearDown() override {
    // The responder captures this fixture, so it is taken away first; no tool request can then
    // reach `mcp` through it while the rest is being torn down.
    page->set_responder(nullptr);
    (void)mcp->enable(false);
    FakeAgents::TearDown();
  }

  // Every input carries the same request id, "req-1". Runs made from it may follow one another but
  // not overlap, and tests cancel by that id.
  RunInput input(Provider provider) {
    RunInput in;
    in.provider = provider;
    in.prompt = R"({"message":"now?"})";
    in.request_id = "req-1";
    in.owner = owner;
    return in;
  }
  // Gives the payloads of the run events of all runs in the test so far, in the order the page
  // recorded them; nothing separates one run from the next except the sequence starting over.
  std::vector<Json> run_events() {
    std::vector<Json> out;
    for (const auto& e : page->events("ai-run-event")) out.push_back(e.payload);
    return out;
  }

  // Built with the fixture rather than in SetUp, because SetUp passes it to the bridge's state;
  // the same goes for the terminal below.
  std::shared_ptr<automation::testing::FakePage> page = std::make_shared<automation::testing::FakePage>();
  std::shared_ptr<automation::McpState> mcp;
  std::shared_ptr<AiState> ai;
  std::shared_ptr<AgentSettings> settings;
  std::shared_ptr<FakeTerminal> terminal = std::make_shared<FakeTerminal>();
};

TEST_F(RunWorker, TheAgentCallsAWorkspaceToolAndTheWindowSeesTheRun) {
  for (Provider provider : {Provider::OpenAi, Provider::Anthropic}) {
    // The fake agent is told to call the tool as well as reply, so its text should hold the tool's
    // answer. The second provider reuses the request id, which works only if the first run has
    // given its slot back.
    scenario({{"reply", "Read it"}, {"callTool", "velmar_read_document"}});
    auto r = run_turn(*mcp, *ai, *settings, input(provider));
    ASSERT_TRUE(r) << r.error().text();
    const std::string text = (*r)["text"];
    EXPECT_NE(text.find("DOC BODY of velmar_read_document"), std::string::npos) << text;
    EXPECT_EQ((*r)["provider"], conversations::provider_name(provider));
    EXPECT_EQ((*r)["streaming"], true);
  }
  const auto events = run_events();
  ASSERT_FALSE(events.empty());
  // Sequences start at 1 and rise by one within a run. With events 1, 2, 3, 1, 2 the expected
  // value is 4 at the fourth event and is set back to 1; a gap such as 1, 2, 4 still fails.
  std::uint64_t expected = 1;
  for (const auto& e : events) {
    if (e["sequence"] == 1 && expected > 1) expected = 1;  // the second run counts anew
    EXPECT_EQ(e["sequence"], expected++);
    EXPECT_EQ(e["requestId"], "req-1");
    EXPECT_EQ(e["owner"], owner.to_json());
  }
  EXPECT_EQ(ai->active_count(), 0u);
  // The folder itself must still be there, since is_empty throws for a missing path; what has to
  // be gone is whatever the runs put inside it.
  EXPECT_TRUE(fs::is_empty(dir / "run" / "velmar" / "ai"));
}

TEST_F(RunWorker, CancellingARunEndsItsProcessGroup) {
  scenario({{"stall", true}});
  // The turn blocks its caller until it ends, so it needs a thread of its own while this one finds
  // the agent and cancels it.
  auto run = std::async(std::launch::async, [&] { return run_turn(*mcp, *ai, *settings, input(Provider::Anthropic)); });
  // The agent's pid doubles as the id of its process group, which is why the check at the end can
  // ask about the whole group and would also notice a child left behind.
  const pid_t pid = first_agent_pid();
  ASSERT_GT(pid, 0);
  const auto asked = std::chrono::steady_clock::now();
  // True means that the command found a run with this id to cancel.
  EXPECT_EQ(*dispatch_and_wait(handlers, ctx, "ai_cli_cancel", {{"requestId", "req-1"}}), true);
  auto r = run.get();
  // Bounded far above the second it takes, far below a stalled run's life.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
  EXPECT_EQ(r.error().code, NativeError::Code::Cancelled);
  EXPECT_TRUE(testing::gone_soon([&] { return testing::group_alive(pid); }));
}

// A Canvas image job for the turn's run: Codex's image reaches the owner's
// Images folder; cancelling the run ends the job and its Codex.
TEST_F(RunWorker, ACanvasImageJobRunsCodexForTheTurnsRun) {
  constexpr const char* kPng =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
  media::register_media_handlers(handlers);
  ctx.states().manage(std::make_shared<media::ImageState>());
  ctx.states().manage(image_generation(ctx.states(), services));
  // Takes the run's slot without starting a turn. `reserved` holds it to the end of the test, so
  // "req-1" counts as a live run that image jobs can attach to.
  auto reserved = reserve_run(*mcp, *ai, "req-1", owner);
  ASSERT_TRUE(reserved) << reserved.error().text();
  // Gives back the command's answer to the start, not the finished image; the job goes on
  // afterwards and is followed by its id through the status command.
  auto start = [&](const std::string& job, const std::string& request) {
    return dispatch_and_wait(handlers, ctx, "creator_generate_image",
                             {{"owner", owner.to_json()}, {"requestId", request}, {"jobId", job},
                              {"prompt", "A fox"}, {"referenceImageIds", Json::array()}});
  };
  // Polls until the job has left "running" or 30 seconds have passed. An error answer does not end
  // the wait at once, and at the deadline the last answer comes back whatever it is, so callers
  // check ok() before they read the state.
  auto settled = [&](const std::string& job) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      auto a = dispatch_and_wait(handlers, ctx, "creator_image_status", {{"owner", owner.to_json()}, {"jobId", job}});
      if ((a.ok() && a.value()["state"] != "running") || std::chrono::steady_clock::now() > deadline) return a;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  const std::string done = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", stopped = "2c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

  // Nothing reserved "req-2", so the job is refused. The same job id is accepted right after with
  // "req-1", which shows that a refused start does not use the id up.
  EXPECT_EQ(start(done, "req-2").error()["code"], "cancelled") << "no such run";
  scenario({{"image", kPng}});
  ASSERT_TRUE(start(done, "req-1").ok());
  auto completed = settled(done);
  ASSERT_TRUE(completed.ok());
  EXPECT_EQ(completed.value()["state"], "completed") << completed.value().dump();
  // The file is named after the job id, in the Images folder under `notes` beside the owner's
  // document. The cancelled job further down is looked for in the same folder under its own id.
  const fs::path image = fs::path(owner.owner_path).parent_path() / "notes" / "Images" / (done + ".png");
  EXPECT_EQ(completed.value()["asset"]["path"], image.string());
  EXPECT_TRUE(fs::is_regular_file(image));

  scenario({{"stall", true}});
  // The finished job has already left a record, so the new agent is the first one past this count:
  // with one record before, its entry is log[1].
  const auto before = records().size();
  ASSERT_TRUE(start(stopped, "req-1").ok());
  pid_t pid = 0;
  // Up to 3000 tries of 10 ms, about 30 seconds. The pid stays 0 until the new record appears.
  for (int i = 0; i < 3000 && !pid; ++i) {
    if (auto log = records(); log.size() > before) pid = log[before]["pid"];
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(pid, 0) << "Codex never started";
  // The cancel names the run, not the job. The reserved run has no agent of its own here, so the
  // process that must end is the one the image job started.
  EXPECT_EQ(*dispatch_and_wait(handlers, ctx, "ai_cli_cancel", {{"requestId", "req-1"}}), true);
  auto cancelled = settled(stopped);
  ASSERT_TRUE(cancelled.ok()) << cancelled.error().dump();
  // A job that was cancelled after it started is a normal status answer with its own state, unlike
  // a start without a run, which is an error.
  EXPECT_EQ(cancelled.value()["state"], "cancelled");
  EXPECT_TRUE(testing::gone_soon([&] { return testing::group_alive(pid); }));
  EXPECT_FALSE(fs::exists(image.parent_path() / (stopped + ".png")));
}

TEST_F(RunWorker, ANewPageCancelsTheRunAndAutomationOffRefusesNewOnes) {
  scenario({{"stall", true}});
  auto run = std::async(std::launch::async, [&] { return run_turn(*mcp, *ai, *settings, input(Provider::Gemini)); });
  ASSERT_GT(first_agent_pid(), 0);
  // Ends the stalled run and also closes the gate: the next run_turn returns Cancelled at once,
  // although the scenario would still make an agent stall. The single record shows that it never
  // got as far as starting one.
  ASSERT_TRUE(mcp->ready(false));  // the page reloads
  EXPECT_EQ(run.get().error().code, NativeError::Code::Cancelled);
  EXPECT_EQ(run_turn(*mcp, *ai, *settings, input(Provider::Gemini)).error().code, NativeError::Code::Cancelled);
  EXPECT_EQ(records().size(), 1u) << "no agent started while the page is not ready";
}

TEST_F(RunWorker, SwitchingAutomationOffEndsAWaitingRun) {
  scenario({{"stall", true}});
  auto run = std::async(std::launch::async, [&] { return run_turn(*mcp, *ai, *settings, input(Provider::Anthropic)); });
  const pid_t pid = first_agent_pid();
  ASSERT_GT(pid, 0);
  // No cancel command is sent; turning the bridge off must by itself end the run, its process
  // group and its registry entry.
  ASSERT_TRUE(mcp->enable(false));
  EXPECT_EQ(run.get().error().code, NativeError::Code::Cancelled);
  EXPECT_TRUE(testing::gone_soon([&] { return testing::group_alive(pid); }));
  EXPECT_EQ(ai->active_count(), 0u);
}

// A coding turn works in its conversation's leased copy, never in the
// project, and gives the workspace back when it ends; a workspace another
// holder leases refuses the turn before anything starts.
TEST_F(RunWorker, ACodingTurnWorksInItsLeasedWorkspace) {
  const fs::path project = dir / "project";
  fs::create_directories(project);
  std::ofstream(project / "Makefile") << "all:\n";
  ::chmod(settings->config_directory.c_str(), 0700);
  auto coding = ctx.states().manage(std::make_shared<coding::CodingState>(settings->config_directory));
  // Selecting the project yields two things the test needs: the token that a turn passes to use
  // the workspace, and the path of the copy in which its agent has to work.
  auto selected = coding::select(*coding, {}, owner, project);
  ASSERT_TRUE(selected) << selected.error().text();
  const std::string token = (*selected)["token"];
  const std::string copy = (*selected)["workspacePath"];

  RunInput in = input(Provider::OpenAi);
  in.project_token = token;
  scenario({{"reply", "Changed it"}});
  auto r = run_turn(*mcp, *ai, *settings, in);
  ASSERT_TRUE(r) << r.error().text();
  // Collects the working folder of each thread the agent was asked to start. Comparing with a list
  // of one checks both that there was a single thread and that it ran in the copy, not in
  // `project`.
  std::vector<std::string> cwds;
  for (const auto& m : testing::json_lines(log_path().string() + ".rpc"))
    if (m.value("method", "") == "thread/start") cwds.push_back(m["params"]["cwd"]);
  EXPECT_EQ(cwds, std::vector<std::string>{copy});
  // This succeeds only if the turn has let go of the workspace. `after` then stays alive and
  // becomes the other holder that makes the next turn busy, so it must not be dropped or narrowed
  // in scope.
  auto after = coding::reserve(*coding, owner, token, std::make_shared<std::atomic<bool>>(false));
  ASSERT_TRUE(after) << "the turn gave the workspace back";

  const auto started = records().size();
  auto busy = run_turn(*mcp, *ai, *settings, in);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, NativeError::Code::Busy);
  // The operation tells the two kinds of busy apart: a workspace held elsewhere is named here,
  // while a request id already in use is reported as "AI conversation".
  EXPECT_EQ(busy.error().operation, "This isolated coding workspace");
  EXPECT_EQ(records().size(), started) << "no agent started";
  EXPECT_EQ(ai->active_count(), 0u) << "the registry slot is free";

  // A token that no selection handed out gets its own message asking for a new selection, not the
  // busy answer, even though the real workspace is still held by `after`.
  in.project_token = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(run_turn(*mcp, *ai, *settings, in).error().message,
            "Select the coding project again; this local handle is no longer authorized");
}

TEST_F(RunWorker, RunCommandChecksItsArguments) {
  const Json good_owner = owner.to_json();
  auto base = [&] {
    return Json{{"provider", "gemini"}, {"prompt", "hi"}, {"requestId", "r"}, {"owner", good_owner}};
  };
  // One broken argument set: `change` spoils a copy of the valid arguments, and `message` is the
  // exact text the command must answer with.
  struct Case {
    std::function<void(Json&)> change;
    std::string message;
  };
  const std::string coding =
      "Coding requires Codex and an explicitly selected local project; document assistance does not use project grants";
  const std::string size = "The AI conversation must contain between 1 byte and 64 KiB";
  // The coding rows cover a provider other than Codex, an empty token, and a token without the
  // coding profile. The size rows show that a prompt of nothing but white space, Unicode spaces
  // included, counts as empty, and that 65537 bytes is one over the limit.
  const Case cases[] = {
      {[](Json& a) { a["effort"] = "high"; }, "Effort selection is available for Codex and Claude only."},
      {[](Json& a) { a["profile"] = "coding", a["projectToken"] = "t"; }, coding},
      {[](Json& a) { a["provider"] = "openai", a["profile"] = "coding", a["projectToken"] = ""; }, coding},
      {[](Json& a) { a["projectToken"] = "t"; }, coding},
      {[](Json& a) { a["prompt"] = " \n\n "; }, size},
      {[](Json& a) { a["prompt"] = "\u00a0\u3000\t\u2029"; }, size},
      {[](Json& a) { a["prompt"] = std::string(65537, 'p'); }, size},
  };
  for (const auto& c : cases) {
    Json args = base();
    c.change(args);
    auto answer = dispatch_and_wait(handlers, ctx, "ai_cli_run", args);
    ASSERT_FALSE(answer) << args.dump().substr(0, 200);
    EXPECT_EQ(answer.error()["message"], c.message);
  }
  EXPECT_TRUE(records().empty());
  // Refused by the argument decoder, as a text, before the body looks at anything.
  for (const Json& provider : {Json{{"anthropic", nullptr}, {"openai", nullptr}}, Json("mistral"), Json(false)}) {
    // A provider must be one known name, so an object with two names, an unknown name and a
    // boolean all fail to decode.
    Json args = base();
    args["provider"] = provider;
    auto answer = dispatch_and_wait(handlers, ctx, "ai_cli_run", args);
    ASSERT_FALSE(answer) << provider.dump();
    // Decoder errors are a bare string, whereas refusals by the command body are objects with a
    // message. The rfind from position 0 below is a prefix test, leaving the rest of the text free
    // to depend on the value.
    ASSERT_TRUE(answer.error().is_string()) << answer.error().dump();
    EXPECT_EQ(answer.error().get<std::string>().rfind("invalid args `provider` for command `ai_cli_run`: ", 0), 0u)
        << answer.error();
  }
  // The accepting side of the limits: 65536 bytes is exactly 64 KiB, "auto" is allowed for Gemini
  // although "high" is not, and an object with a single name and null means the same as the plain
  // string.
  Json exact = base();
  exact["prompt"] = std::string(65536, 'p');
  exact["effort"] = "auto";
  exact["provider"] = Json{{"gemini", nullptr}};
  auto answer = dispatch_and_wait(handlers, ctx, "ai_cli_run", exact);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ((*answer)["provider"], "gemini");
  EXPECT_EQ((*answer)["continuation"], "history");
}

// The decoder admits only the catalogue's names, so each must be one that
// the run reads.
TEST(AgentRunNames, CatalogueNamesAreTheRunsOwn) {
  std::size_t enums = 0;
  for (const auto& arg : catalogue::command_entry(catalogue::CommandId::ai_cli_run).args) {
    if (arg.type != catalogue::ArgType::Enum) continue;
    ++enums;
    for (std::string_view name : arg.values) {
      // Any enum argument that is neither provider nor effort is read as a profile. The count of
      // three at the end guards this choice, and also keeps the test from passing with no enum
      // arguments at all.
      const bool read = arg.key == "provider" ? read_provider(name).ok()
                        : arg.key == "effort" ? read_effort(name).ok()
                                              : read_profile(name).ok();
      EXPECT_TRUE(read) << arg.key << " " << name;
    }
    // The loop above shows that each listed name can be read; comparing the sizes covers the other
    // direction, a provider the run knows but the catalogue leaves out.
    if (arg.key == "provider") {
      EXPECT_EQ(arg.values.size(), std::size(kProviders));
    }
  }
  EXPECT_EQ(enums, 3u);
}

TEST_F(RunWorker, OnlyTheMainWindowControlsAgentRuns) {
  // Gives the cancel call a real run to hit, so the unset flag at the end shows that the refusal
  // came before any effect.
  auto lease = ai->reserve("req-1", owner, 0);
  ASSERT_TRUE(lease);
  Json run = {{"provider", "gemini"}, {"prompt", "hi"}, {"requestId", "req-2"}, {"owner", owner.to_json()}};
  // The payloads are well formed, so what gets each call refused is the window it comes from,
  // passed as the last argument of the dispatch.
  const std::pair<const char*, Json> calls[] = {
      {"ai_cli_cancel", {{"requestId", "req-1"}}},
      {"ai_cli_login", {{"provider", "anthropic"}}},
      {"ai_cli_run", run},
      {"ai_cli_status", Json::object()},
  };
  for (const auto& [name, payload] : calls) {
    auto answer = dispatch_and_wait(handlers, ctx, name, payload, "browser-controls");
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error()["code"], "invalid_argument") << name;
    EXPECT_EQ(answer.error()["message"], "AI controls belong to the main webview") << name;
  }
  EXPECT_FALSE(lease->flag()->load()) << "the run goes on";
  EXPECT_TRUE(terminal->opened.empty());
  EXPECT_TRUE(records().empty()) << "no agent started";
}

TEST_F(RunWorker, StatusAndSignIn) {
  auto status = dispatch_and_wait(handlers, ctx, "ai_cli_status", Json::object());
  ASSERT_TRUE(status);
  // The records are checked by position, so their order is part of what is tested: Codex first,
  // Claude second.
  const auto& providers = (*status)["providers"];
  ASSERT_EQ(providers.size(), 4u);
  EXPECT_EQ(providers[0]["executable"], (dir / "bin" / "codex").string());
  EXPECT_EQ(providers[0]["capabilities"], (Json{{"streaming", true}, {"nativeResume", true}}));
  EXPECT_EQ(providers[1]["loginCommand"], "claude auth login");
  EXPECT_EQ(providers[2]["capabilities"]["streaming"], false);
  EXPECT_TRUE(providers[3]["modelCatalogueNote"].is_null());
  EXPECT_EQ((*status)["supported"], true);

  auto login = dispatch_and_wait(handlers, ctx, "ai_cli_login", {{"provider", "anthropic"}});
  ASSERT_TRUE(login) << login.error().dump();
  ASSERT_EQ(terminal->opened.size(), 1u);
  const fs::path script = terminal->opened[0];
  std::ifstream in(script);
  std::stringstream text;
  text << in.rdbuf();
  // Each word is quoted on its own, so the shell takes the program's path as one name whatever it
  // contains, and exec puts the sign-in program in the shell's place.
  EXPECT_EQ(text.str(), "#!/bin/sh\nexec '" + (dir / "bin" / "claude").string() + "' 'auth' 'login'\n");
  // Mode 0700: the terminal can run the script, and no other user can read or change it.
  EXPECT_EQ(fs::status(script).permissions(), fs::perms::owner_all);
  // No run is active, so a limit of zero is enough. The script's folder had to outlive the
  // command, because the terminal may read the script later; shutdown is what removes it.
  shutdown(ctx.states(), std::chrono::milliseconds(0));
  EXPECT_FALSE(fs::exists(script.parent_path())) << "kept until the application ends";

  terminal->refuse = true;
  auto refused = dispatch_and_wait(handlers, ctx, "ai_cli_login", {{"provider", "xai"}});
  EXPECT_EQ(refused.error()["message"], "Terminal could not open; run the sign-in command manually");
  // When the terminal refuses, nothing will ever read the script, so its folder goes at once
  // instead of waiting for shutdown.
  EXPECT_FALSE(fs::exists(terminal->opened.back().parent_path()));

  ::setenv("PATH", "/nowhere", 1);
  EXPECT_EQ(dispatch_and_wait(handlers, ctx, "ai_cli_login", {{"provider", "gemini"}}).error()["message"],
            "Install gemini before signing in");
  // Nothing installed: full records all the same.
  ::setenv("HOME", "/nowhere", 1);
  auto none = dispatch_and_wait(handlers, ctx, "ai_cli_status", Json::object());
  ASSERT_TRUE(none);
  for (const auto& p : (*none)["providers"]) {
    if (fs::exists(fs::path("/usr/bin") / (p["provider"] == "openai" ? "codex" : "claude"))) continue;
    EXPECT_EQ(p["installed"], false);
    // For a program that was not found the key is left out altogether, not set to null.
    EXPECT_FALSE(p.contains("executable"));
    EXPECT_EQ(p["capabilities"], (Json{{"streaming", false}, {"nativeResume", false}}));
  }
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

TEST_F(RunWorker, ShutdownWaitsForRunsToLetGo) {
  auto lease = ai->reserve("held", owner, 1);
  ASSERT_TRUE(lease);
  // The lease moves into the task, which plays a worker. Shutdown has to raise the flag first, as
  // the loop has no other way out.
  auto releaser = std::async(std::launch::async, [&, l = std::move(*lease)]() mutable {
    // The worker notices its flag, cleans up, and lets go of its slot.
    while (!l.flag()->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Moved into a local so that the slot is freed when the body ends; left in the closure, the
    // lease could live on with the task's stored state.
    Lease gone = std::move(l);
  });
  const auto started = std::chrono::steady_clock::now();
  shutdown(ctx.states(), std::chrono::seconds(60));
  releaser.get();
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::seconds(60)) << "it waited for the slot, not for its limit";
  EXPECT_EQ(ai->active_count(), 0u);
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

TEST_F(RunWorker, ARunPastItsEventBudgetIsCancelled) {
  // 16400 pieces of one character, 16 more than the 16384 events a run may send. The window gets
  // exactly 16384, and since sequences start at 1 the last one carries the same number.
  std::vector<std::string> deltas(16400, "x");
  scenario({{"reply", std::string(16400, 'x')}, {"deltas", deltas}});
  auto r = run_turn(*mcp, *ai, *settings, input(Provider::Anthropic));
  EXPECT_EQ(r.error().code, NativeError::Code::Cancelled);
  const auto events = run_events();
  ASSERT_EQ(events.size(), 16384u);
  EXPECT_EQ(events.back()["sequence"], 16384);
}

TEST_F(RunWorker, DesktopTerminalsGetTheScriptAsOneArgument) {
  const auto marker = dir / "ran";
  // The space in the name is the point: if the path were split, the terminal would get ".../sign"
  // as its second argument and the marker would not be written.
  const auto script = dir / "sign in.sh";
  std::ofstream(script) << "#!/bin/sh\necho signed > '" << marker.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  // Empties the folder and makes it the whole PATH, so one fake terminal at a time can be found.
  // The scripts name /bin/sh in full and use shell built-ins, so they run under this PATH.
  auto terminal_named = [&](const std::string& program, const std::string& body) {
    fs::remove_all(dir / "terms");
    fs::create_directories(dir / "terms");
    std::ofstream(dir / "terms" / program) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir / "terms" / program, fs::perms::owner_all);
    ::setenv("PATH", (dir / "terms").c_str(), 1);
  };
  // One launcher serves all three cases while PATH changes under it, so the lookup has to happen
  // in open, not when the launcher is made.
  auto launcher = desktop_terminal_launcher();
  terminal_named("gnome-terminal", "[ \"$1\" = -- ] && exec \"$2\"");
  ASSERT_TRUE(launcher->open(script));
  EXPECT_TRUE(fs::exists(marker));
  // A terminal that is found but exits with 1 gives the advice to sign in manually; with no
  // terminal it recognises, the launcher fails with a different error that names the operation.
  terminal_named("xterm", "exit 1");
  EXPECT_EQ(launcher->open(script).error().message, "Terminal could not open; run the sign-in command manually");
  terminal_named("nothing-known", "exit 0");
  EXPECT_EQ(launcher->open(script).error().operation, "Open CLI sign in");
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

TEST_F(RunWorker, JobsStartedByARunShareItsCancellation) {
  auto reserved = reserve_run(*mcp, *ai, "req-9", owner);
  ASSERT_TRUE(reserved);
  auto lent = lend_run_token(*mcp, *ai, "req-9", owner);
  ASSERT_TRUE(lent);
  // The very same flag, not a copy of its value, which is how a cancel of the run reaches a job
  // that borrowed it.
  EXPECT_EQ(lent->first, reserved->second.flag());
  EXPECT_EQ(lent->second, reserved->first);
  RunOwner other = owner;
  // The request id alone is not enough to borrow the flag: with another document as owner the
  // answer is Cancelled, as if the run did not exist.
  other.document_id = "doc-2";
  EXPECT_EQ(lend_run_token(*mcp, *ai, "req-9", other).error().code, NativeError::Code::Cancelled);
  EXPECT_EQ(*dispatch_and_wait(handlers, ctx, "ai_cli_cancel", {{"requestId", "req-9"}}), true);
  EXPECT_TRUE(lent->first->load());
  // `reserved` still holds the slot, yet nothing more is lent: once a run is cancelled, no new job
  // can join it.
  EXPECT_EQ(lend_run_token(*mcp, *ai, "req-9", owner).error().code, NativeError::Code::Cancelled);
}

TEST_F(RunWorker, AnEventWithoutAWindowCancelsTheRun) {
  // With no window to take the events, the first one cannot be delivered, and the run ends as
  // cancelled although the agent would have replied.
  page->set_window(false);
  scenario({{"reply", "Hello"}});
  auto r = run_turn(*mcp, *ai, *settings, input(Provider::Anthropic));
  EXPECT_EQ(r.error().code, NativeError::Code::Cancelled);
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

TEST_F(RunWorker, AnUnknownConfigurationFolderFailsBeforeTheAgentStarts) {
  // Unlike a closed page, this is reported as InvalidArgument, so the user is told what is wrong
  // instead of seeing a cancelled run.
  settings->config_directory.clear();
  auto r = run_turn(*mcp, *ai, *settings, input(Provider::Anthropic));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, NativeError::Code::InvalidArgument);
  EXPECT_EQ(r.error().message, "Locate AI runtime state: the configuration folder is unknown");
  EXPECT_TRUE(records().empty()) << "no agent started";
  EXPECT_EQ(ai->active_count(), 0u) << "the slot is given back";
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

// The application may live at any path the user chose. Every provider's
// agent must get that path as one program name, the same text in its
// arguments and in its configuration files, so that the tool server it
// starts is this application and nothing a shell would make of the name.
TEST_F(RunWorker, AnyExecutablePathReachesEveryAgentAsItsToolServer) {
  // A file that appears only if some shell runs the commands written into the folder name below.
  const std::string canary = (dir / "pwned").string();
  // The name packs both quote marks, both forms of command substitution, a semicolon, a backslash,
  // a star, spaces and a non-ASCII letter. The slashes inside `canary` split it into several
  // nested folders, hence create_directories on the parent.
  const fs::path odd = dir / ("it's \"odd\" $(touch " + canary + ") `touch " + canary + "`; \\ \u00e9 *") / "velmar";
  fs::create_directories(odd.parent_path());
  // The odd path leads to the real program, so the agent's tool call can succeed only if the path
  // arrived unchanged.
  fs::create_symlink(fs::path(test::binary_dir()) / "velmar", odd);
  settings->services.own_executable = [odd] { return Result<fs::path, NativeError>(odd); };
  struct Case {
    Provider provider;
    const char* codex_version;  // one-shot Codex below 0.155
  };
  // Codex appears twice, on either side of 0.155, to cover both ways of running it. In the other
  // rows its version is only filler for the scenario.
  const Case cases[] = {{Provider::OpenAi, "codex-cli 0.155.0"}, {Provider::OpenAi, "codex-cli 0.154.9"},
                        {Provider::Anthropic, "codex-cli 0.155.0"}, {Provider::Gemini, "codex-cli 0.155.0"},
                        {Provider::Xai, "codex-cli 0.155.0"}};
  for (const auto& c : cases) {
    const std::string what = std::string(program_name(c.provider)) + " " + c.codex_version;
    scenario({{"reply", "Read it"},
              {"callTool", "velmar_read_document"},
              {"versions", {{"codex", c.codex_version}, {"claude", "2.1.248 (Claude Code)"}}}});
    auto r = run_turn(*mcp, *ai, *settings, input(c.provider));
    ASSERT_TRUE(r) << what << ": " << r.error().text();
    const std::string text = (*r)["text"];
    EXPECT_NE(text.find("DOC BODY of velmar_read_document"), std::string::npos) << what << ": " << text;
    EXPECT_EQ((*r)["provider"], conversations::provider_name(c.provider)) << what;
  }
  EXPECT_EQ(records().size(), std::size(cases));
  EXPECT_FALSE(fs::exists(canary));
  EXPECT_FALSE(fs::exists(dir / "run" / "velmar" / "ai" / "pwned"));
}

TEST_F(RunWorker, ASecondRunWithTheSameRequestIdIsBusyWhileTheFirstRuns) {
  scenario({{"stall", true}});
  auto first = std::async(std::launch::async, [&] { return run_turn(*mcp, *ai, *settings, input(Provider::Anthropic)); });
  // gone_soon waits for its condition to turn false, so here it waits until the first record
  // exists. Without this the second request could come first and take the id.
  ASSERT_TRUE(testing::gone_soon([&] { return records().empty(); })) << "the first agent never started";
  // The provider and prompt differ from the first run's; the request id alone makes the two
  // collide.
  Json again = {{"provider", "gemini"}, {"prompt", "hi"}, {"requestId", "req-1"}, {"owner", owner.to_json()}};
  auto answer = dispatch_and_wait(handlers, ctx, "ai_cli_run", again);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error()["code"], "busy");
  EXPECT_EQ(answer.error()["operation"], "AI conversation");
  EXPECT_EQ(records().size(), 1u) << "no second agent";
  EXPECT_TRUE(ai->cancel(std::string("req-1")));
  EXPECT_EQ(first.get().error().code, NativeError::Code::Cancelled);
  EXPECT_EQ(ai->active_count(), 0u);
}

// Cancelled once the last piece of the answer has been shown: whether the
// agent has finished by then or not, the turn answers cancelled, never text.
TEST_F(RunWorker, ARunCancelledAtItsLastEventAnswersCancelled) {
  scenario({{"reply", "Done"}, {"deltas", {"Do", "ne"}}});
  // Cancels from within the delivery of "ne", the last piece of "Done", the latest moment at which
  // the window can still see an event with text.
  page->set_listener([this](const automation::testing::Event& e) {
    if (e.name == "ai-run-event" && e.payload["text"] == "ne") (void)ai->cancel(std::string("req-1"));
  });
  auto r = run_turn(*mcp, *ai, *settings, input(Provider::Anthropic));
  // The listener captures the fixture, and TearDown clears only the responder, so it is removed
  // here.
  page->set_listener(nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, NativeError::Code::Cancelled);
  EXPECT_EQ(ai->active_count(), 0u);
}

}  // namespace
}  // namespace velmar::agents
