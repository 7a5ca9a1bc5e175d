// Whole turns against the fake agent programs: what each one is started
// with, what the interface sees stream by, and the run folder's life.
#include "agents/discovery.hpp"
#include "agents/fake_agents.hpp"
#include "agents/launch_plan.hpp"
#include "agents/prompts.hpp"
#include "agents/run_directory.hpp"

namespace velmar::agents {
namespace {

using testing::FakeAgents;
namespace fs = std::filesystem;

// Joins each event into one "kind:text" string, so a test compares a whole stream in one step. The
// vector keeps arrival order, and a missing, extra or reordered event fails the comparison.
std::vector<std::string> kinds_and_texts(const std::vector<LiveEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.kind + ":" + e.text);
  return out;
}

// Runs four providers through one scenario and checks each launch against the record the fake
// agent leaves. The passes share one growing list of records, so each turn must add exactly one.
TEST_F(FakeAgents, OneShotRunsPerProvider) {
  // Versions without a live stream: every provider answers once.
  scenario({{"versions", {{"codex", "codex-cli 0.154.9"}, {"claude", "2.1.247"}}}, {"reply", "Answer"}});
  ::setenv("CODEX_THREAD_ID", "inherited", 1);
  struct Case {
    Provider provider;
    std::optional<std::string> model;
  };
  // Two cases name a model and two leave it out, so the launch is compared both with and without a
  // chosen model.
  const Case cases[] = {{Provider::OpenAi, "gpt-5"}, {Provider::Anthropic, std::nullopt},
                        {Provider::Gemini, "gemini-2.5-pro"}, {Provider::Xai, std::nullopt}};
  std::string expected_path;
  // The separator goes in front of an entry unless the string is still empty, so "/a" and "/b"
  // become "/a:/b" with no colon at either end. An empty entry in PATH would mean the current
  // directory.
  for (const auto& dir_entry : executable_directories()) expected_path += (expected_path.empty() ? "" : ":") + dir_entry.string();
  // The index serves twice: it picks the case, and below it picks the record that this pass's
  // agent wrote.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    std::vector<LiveEvent> events;
    auto request = turn(c.provider, events);
    request.model = c.model;
    auto r = generate(request, services);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->text, "Answer");
    // "history" means the agent was handed the saved conversation. A resumed provider session
    // answers "native" instead, as the Codex test further down shows.
    EXPECT_EQ(r->continuation, "history");
    EXPECT_FALSE(r->streaming);
    // One activity line and no delta: without a live stream the reply reaches the caller through
    // the returned result.
    EXPECT_EQ(kinds_and_texts(events),
              std::vector<std::string>{
                  "activity:Starting from saved history; this CLI has no live stream or native resume adapter"});

    const auto record = records().at(i);
    // The folder's name is taken from the working directory the agent recorded, because the folder
    // itself is gone by now. The same path then feeds the expected plan.
    const fs::path folder = record["cwd"].get<std::string>();
    EXPECT_EQ(folder.parent_path(), dir / "run" / "velmar" / "ai");
    EXPECT_FALSE(fs::exists(folder)) << "the run folder goes with the run";
    // The expected launch comes from plan() itself, so this proves that generate() starts the
    // agent just as planned. It does not pin down the arguments; the live Claude test spells some
    // of those out.
    auto expected = plan(c.provider, c.model, {fs::path(test::binary_dir()) / "velmar", request.socket_path, folder});
    ASSERT_TRUE(expected);
    EXPECT_EQ(record["args"].get<std::vector<std::string>>(), expected->args);
    // Contents and modes were recorded while the agent ran, since the files went away with the
    // folder. Mode 600 lets the owner read and write and gives nobody else access.
    for (const auto& [name, contents] : expected->files) {
      EXPECT_EQ(record["files"][name]["text"], contents) << name;
      EXPECT_EQ(record["files"][name]["mode"], "600") << name;
    }
    // The loop above finds the planned files; the equal count shows that no unplanned file lay
    // beside them.
    EXPECT_EQ(record["files"].size(), expected->files.size());
    EXPECT_EQ(record["stdin"], prepare_prompt(c.provider, request.prompt));
    EXPECT_EQ(record["env"]["PATH"], expected_path);
    // Both sides are booleans, so this checks presence and absence at once: the variable must be
    // there for Xai and missing for the other three.
    EXPECT_EQ(record["env"].contains("GROK_DISABLE_AUTOUPDATER"), c.provider == Provider::Xai);
    // The variable set at the start of the test must not reach the OpenAi agent, while the other
    // three still inherit it.
    EXPECT_EQ(record["env"].contains("CODEX_THREAD_ID"), c.provider != Provider::OpenAi);
  }
}

// Pairs both failure texts with a live provider and a one-shot one, four runs in all. A recognised
// line on standard error must give the same message whichever way the agent was run.
TEST_F(FakeAgents, FailureTextsOfAgentsThatExitEarly) {
  struct Case {
    nlohmann::json scenario;
    std::string message;
  };
  const Case cases[] = {
      {{{"stderr", "error: unexpected argument '--restricted' found\n"}, {"exitCode", 2}},
       "The installed provider CLI does not support Velmar's launch settings. Update that CLI through its official "
       "installer, then refresh and retry."},
      {{{"stderr", "env: node: No such file or directory\n"}, {"exitCode", 127}},
       "The provider CLI requires Node.js, but it could not be found. Install the CLI's required Node.js runtime, then "
       "restart Velmar."},
  };
  for (Provider provider : {Provider::Anthropic, Provider::Gemini}) {
    for (const auto& c : cases) {
      scenario(c.scenario);
      std::vector<LiveEvent> events;
      auto r = generate(turn(provider, events), services);
      ASSERT_FALSE(r) << c.scenario.dump();
      EXPECT_EQ(r.error().message, c.message) << c.scenario.dump();
    }
  }
  // Without a recognised cause: a one-shot agent exited early, a live one
  // ended its stream without a result.
  scenario({{"exitCode", 1}});
  // The scenario now has an exit code but nothing on standard error, so the message depends on the
  // kind of run alone. Both calls may share this vector, as its contents are not checked.
  std::vector<LiveEvent> events;
  EXPECT_EQ(generate(turn(Provider::Gemini, events), services).error().message,
            "The provider CLI exited before completing the request. Inspect the selected provider in Terminal, then "
            "retry.");
  EXPECT_EQ(generate(turn(Provider::Anthropic, events), services).error().message,
            "The provider stream ended before a terminal response");
}

TEST_F(FakeAgents, LiveClaudeRunStreamsItsReply) {
  // The pieces add up to the reply, "Hel" and "lo" to "Hello", so the streamed text and the final
  // text agree.
  scenario({{"reply", "Hello"}, {"deltas", {"Hel", "lo"}}});
  std::vector<LiveEvent> events;
  auto r = generate(turn(Provider::Anthropic, events), services);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->text, "Hello");
  EXPECT_TRUE(r->streaming);
  EXPECT_EQ(r->continuation, "history");
  // The deltas come through one by one, neither merged nor repeated as a whole when the final text
  // arrives.
  EXPECT_EQ(kinds_and_texts(events),
            (std::vector<std::string>{"activity:Starting from saved history", "delta:Hel", "delta:lo"}));
  const auto args = records().at(0)["args"].get<std::vector<std::string>>();
  EXPECT_EQ(args[2], "stream-json");
  // Counted back from the end, so the check does not depend on how many arguments come before
  // these five.
  EXPECT_EQ(std::vector<std::string>(args.end() - 5, args.end()),
            (std::vector<std::string>{"--verbose", "--include-partial-messages", "--restricted", "--setting-sources", ""}));
}

TEST_F(FakeAgents, ClaudeTurnWithChatImages) {
  // Both ids are UUIDs in lower case. The refusal test below uses the first one in capitals and
  // expects it to be rejected.
  const std::string a = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c", b = "9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f";
  images = {{a, "PNG-A"}, {b, "PNG-B"}};
  std::vector<LiveEvent> events;
  auto request = turn(Provider::Anthropic, events);
  // The raw string is closed and reopened around the ids, which gives "imageInputs":["<a>","<b>"].
  // The order of the ids matters for the standard input check at the end.
  request.prompt = R"({"message":"look","imageInputs":[")" + a + R"(",")" + b + R"("]})";
  auto r = generate(request, services);
  ASSERT_TRUE(r) << r.error().text();
  const auto record = records().at(0);
  // Each image lands in the run folder as its id plus ".png". One image is checked for its
  // contents and the other for its mode.
  EXPECT_EQ(record["files"][a + ".png"]["text"], "PNG-A");
  EXPECT_EQ(record["files"][b + ".png"]["mode"], "600");
  const auto args = record["args"].get<std::vector<std::string>>();
  EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()),
            (std::vector<std::string>{"--input-format", "stream-json"}));
  // With images, standard input carries a wrapped message in place of the bare prompt. The images
  // go in as Base64 in the order of the ids; five bytes make eight characters, the last one
  // padding.
  EXPECT_EQ(record["stdin"], claude_image_input(prepare_prompt(Provider::Anthropic, request.prompt), {"UE5HLUE=", "UE5HLUI="}));
}

TEST_F(FakeAgents, LiveCodexRunThroughTheAppServer) {
  // The agent's own configuration lists a tool server named "mine", which the check at the end
  // expects to find switched off for this thread.
  scenario({{"reply", "Done"}, {"deltas", {"Do", "ne"}}, {"mcpServers", {{"mine", {{"url", "http://x"}}}}}});
  std::vector<LiveEvent> events;
  auto request = turn(Provider::OpenAi, events);
  request.effort = Effort::High;
  auto r = generate(request, services);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->text, "Done");
  EXPECT_EQ(kinds_and_texts(events),
            (std::vector<std::string>{"activity:Starting from saved history", "activity:Connecting Velmar tools",
                                      "delta:Do", "delta:ne"}));
  // The order is part of the contract: the configuration is read before the thread starts, because
  // thread/start has to name the servers it disables, and the turn comes last, after the tool
  // servers' status was asked for.
  EXPECT_EQ(rpc_methods(), (std::vector<std::string>{"initialize", "initialized", "config/read", "thread/start",
                                                     "model/list", "mcpServerStatus/list", "turn/start"}));
  // Positions in this log follow the list above: the last entry is turn/start and index 3 is
  // thread/start. A new handshake message before the thread starts would shift that index.
  const auto sent = testing::json_lines(log_path().string() + ".rpc");
  EXPECT_EQ(sent.back()["params"]["effort"], "high");
  EXPECT_EQ(sent[3]["params"]["config"]["mcp_servers"]["mine"]["enabled"], false);
  // The session is remembered for the conversation's next turn.
  EXPECT_FALSE(fs::is_empty(dir / "config" / conversations::kMappingFolder));
}

TEST_F(FakeAgents, RefusalsBeforeAnythingStarts) {
  // A Codex without a live stream: effort and coding need one.
  scenario({{"versions", {{"codex", "codex-cli 0.154.9"}, {"claude", "2.1.248"}}}});
  // Each change spoils a Gemini request that is otherwise valid, so the refusal comes from the
  // changed fields. Cases that need another provider set it themselves.
  struct Case {
    std::function<void(TurnRequest&)> change;
    std::string message;
  };
  // Five images are refused for their number although "A" to "E" are no valid ids either, so the
  // count is checked before the ids. The last case sets the cancel flag before the call and
  // expects an error with an empty message.
  const Case cases[] = {
      {[](TurnRequest& r) { r.provider = Provider::Anthropic, r.model = "claude-sonnet-4-5", r.effort = Effort::Low; },
       "This Claude model does not support the selected effort. Choose Automatic or an effort listed for a versioned "
       "model."},
      {[](TurnRequest& r) { r.prompt = R"({"imageInputs":["A","B","C","D","E"]})"; }, "Attach up to four images"},
      {[](TurnRequest& r) { r.workspace = "/tmp", r.provider = Provider::Anthropic; },
       "Coding requires a supported Codex App Server; document assistance remains available"},
      {[](TurnRequest& r) { r.workspace = "/tmp", r.provider = Provider::OpenAi; },
       "Coding requires a supported Codex App Server; document assistance remains available"},
      {[](TurnRequest& r) { r.provider = Provider::OpenAi, r.effort = Effort::High; },
       "Effort selection requires a supported provider CLI. Update the CLI or choose Automatic."},
      {[](TurnRequest& r) { r.prompt = R"({"imageInputs":["0B7C3A52-8D1E-4F6A-9B2C-1D2E3F4A5B6C"]})"; },
       "Invalid chat image ID"},
      {[](TurnRequest& r) { r.cancel->store(true); }, ""},
  };
  for (const auto& c : cases) {
    std::vector<LiveEvent> events;
    auto request = turn(Provider::Gemini, events);
    c.change(request);
    auto r = generate(request, services);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
  }
  // Cancelled while its chat images load: the agent is never started.
  {
    std::vector<LiveEvent> events;
    auto request = turn(Provider::Anthropic, events);
    const std::string id = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c";
    request.prompt = R"({"message":"look","imageInputs":[")" + id + R"("]})";
    // Works on a copy, so the fixture's own services keep their image loader for the turn at the
    // end of the test.
    RunServices cancelling = services;
    // The loader sets the flag and still succeeds. The Cancelled answer therefore has to come from
    // a look at the flag after loading, not from a failed load.
    cancelling.chat_image = [&request](const std::string&, const std::string&) -> Result<std::string, NativeError> {
      request.cancel->store(true);
      return std::string("PNG");
    };
    auto r = generate(request, cancelling);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, NativeError::Code::Cancelled);
  }
  // Covers the table and the cancelled load together, since nothing has started an agent since the
  // test began.
  EXPECT_TRUE(records().empty()) << "no agent was started";
  // A refusal may come before the parent folder is created or after, so a missing folder and an
  // empty one both pass.
  const fs::path runs = dir / "run" / "velmar" / "ai";
  EXPECT_TRUE(!fs::exists(runs) || fs::is_empty(runs)) << "every run folder goes with its refusal";
  ::setenv("PATH", "/nowhere", 1);
  ::setenv("HOME", "/nowhere", 1);
  // PATH and HOME now lead nowhere, and they hold for the whole process. This check has to stay
  // last: any turn after it would find no agent either.
  std::vector<LiveEvent> events;
  EXPECT_EQ(generate(turn(Provider::Xai, events), services).error().message,
            "Install grok and sign in before sending a message");
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

using testing::FakeAgents;

TEST_F(FakeAgents, ImageRunsReturnTheGeneratedImage) {
  scenario({{"image", "iVBORw0KGgo="}});
  // One flag serves the calls below. It stays false until the final call, which needs it set.
  const CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  // The brief holds quotes and a line break, characters that JSON must escape. Parsing the sent
  // prompt further down shows that they survive unchanged.
  auto r = generate_image("a \"quoted\"\nbrief", cancel, {"REF-0", "REF-1"}, services);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, "iVBORw0KGgo=");
  const auto record = records().at(0);
  EXPECT_EQ(record["files"]["reference-0.png"]["text"], "REF-0");
  EXPECT_EQ(record["files"]["reference-1.png"]["mode"], "600");
  const auto sent = testing::json_lines(log_path().string() + ".rpc");
  const auto& turn = sent.back();
  ASSERT_EQ(turn["method"], "turn/start");
  // The first input's text is itself a JSON document inside the message, so it needs a second
  // parse.
  const auto prompt = nlohmann::json::parse(turn["params"]["input"][0]["text"].get<std::string>());
  EXPECT_EQ(prompt["brief"], "a \"quoted\"\nbrief");
  // The prompt names a reference by its full path in the run folder. The images also follow the
  // text as inputs, so index 2 is the second of the two references.
  EXPECT_EQ(prompt["referenceImages"][1], record["cwd"].get<std::string>() + "/reference-1.png");
  EXPECT_EQ(turn["params"]["input"][2]["type"], "localImage");
  EXPECT_EQ(sent[3]["params"]["config"]["features"]["image_generation"], true);

  // A turn that ends without an image is refused, never filled in.
  scenario({{"reply", "Here is some CSS instead"}});
  // The run itself succeeds and has a text reply, yet it must end as an error: a reply without an
  // image is not a result here.
  EXPECT_EQ(generate_image("c", cancel, {}, services).error().message,
            "Codex returned no generated image. Its configured account or model may not support image generation; no "
            "CSS substitute was saved.");

  // An older program takes its place: probed again at once, not after 60 s.
  scenario({{"versions", {{"codex", "codex-cli 0.154.9"}}}});
  // Appending a line changes the program file, while the comment it adds leaves the script's
  // behaviour alone. The older version number comes from the scenario set just above.
  std::ofstream(dir / "bin" / "codex", std::ios::app) << "# replaced\n";
  EXPECT_EQ(generate_image("b", cancel, {}, services).error().message,
            "Image generation requires an installed, supported Codex CLI signed in through its official client");
  // Taken before the program is removed, so the check near the end covers both the missing program
  // and the cancelled run.
  const auto started = records().size();
  fs::remove(dir / "bin" / "codex");
  EXPECT_EQ(generate_image("b", cancel, {}, services).error().message,
            "Image generation requires an installed, supported Codex CLI signed in through its official client");
  // The program is still missing, so Cancelled rather than the install message shows that
  // cancellation takes precedence.
  cancel->store(true);
  EXPECT_EQ(generate_image("b", cancel, {"REF"}, services).error().code, NativeError::Code::Cancelled);
  EXPECT_EQ(records().size(), started) << "no Codex was started";
  EXPECT_TRUE(fs::is_empty(dir / "run" / "velmar" / "ai")) << "every run folder goes with its run";
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

// Plays two turns of one conversation. The first starts a thread, and the second must resume it
// and send the new message without repeating the history.
TEST_F(FakeAgents, TheNextTurnResumesTheCodexThreadWithTheNewMessageOnly) {
  scenario({{"reply", "Done"}, {"knownThread", "thr_1"}});
  std::vector<LiveEvent> events;
  auto first = generate(turn(Provider::OpenAi, events), services);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->continuation, "history");
  // The interface saves the reply and sends the next turn.
  write_conversation("notes", test::kId,
                     test::transcript(test::kId, {{"user", "earlier"}, {"assistant", "answer"}, {"user", "now?"},
                                                  {"assistant", "Done"}, {"user", "next?"}, {"assistant", "", "pending"}}));
  // Drops the first turn's events, so that front() below is the first event of the second turn.
  events.clear();
  auto request = turn(Provider::OpenAi, events);
  // Carries both the old conversation and the new message. The last check expects the
  // "conversation" part to be gone from what is sent.
  request.prompt = R"({"conversation":["long history"],"message":"next?"})";
  auto second = generate(request, services);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(second->continuation, "native");
  EXPECT_EQ(events.front(), LiveEvent::activity("Continuing native provider session"));
  // The log holds the messages of both runs, which is why the threads and turns are filtered out
  // of it below.
  const auto sent = testing::json_lines(log_path().string() + ".rpc");
  std::vector<nlohmann::json> threads, turns;
  for (const auto& m : sent) {
    // rfind with position 0 tests for a prefix, so it matches both thread/start and thread/resume.
    // The empty default covers messages that have no method.
    if (m.value("method", "").rfind("thread/", 0) == 0) threads.push_back(m);
    if (m.value("method", "") == "turn/start") turns.push_back(m);
  }
  // Two in total: the first run's start and the second run's resume. A resume that fell back to a
  // fresh thread would add a third.
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads[1]["method"], "thread/resume");
  EXPECT_EQ(threads[1]["params"]["threadId"], "thr_1");
  EXPECT_EQ(turns.back()["params"]["input"][0]["text"], std::string(kPromptPreamble) + R"({"message":"next?"})");
}

}  // namespace
}  // namespace velmar::agents
