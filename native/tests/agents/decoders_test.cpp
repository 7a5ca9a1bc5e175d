// The live decoders, line by line: the reply stream, Claude's stream-json
// records and a whole Codex app-server conversation.
#include <gtest/gtest.h>

#include "agents/decoder.hpp"
#include "agents/reply_stream.hpp"

namespace velmar::agents {
namespace {

// Flattens each event to "kind:text", so a whole sequence can be compared at once, order included.
std::vector<std::string> texts(const std::vector<LiveEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.kind + ":" + e.text);
  return out;
}

// The message id decides what is new. For m1 the stream already holds "Hello", so the completion
// adds " there"; m2 starts a new message and is parted from the first by a blank line.
TEST(ReplyStreams, DeltasCompletionsAndTheBudget) {
  ReplyStream reply;
  std::vector<LiveEvent> events;
  ASSERT_TRUE(reply.delta("m1", "Hel", events));
  ASSERT_TRUE(reply.delta("m1", "lo", events));
  ASSERT_TRUE(reply.complete("m1", "Hello there", events));  // only the missing tail
  ASSERT_TRUE(reply.complete("m2", "Second", events));       // never streamed: all of it
  EXPECT_EQ(texts(events), (std::vector<std::string>{"delta:Hel", "delta:lo", "delta: there", "delta:\n\nSecond"}));

  ReplyStream big;
  std::vector<LiveEvent> sink;
  // 1 MiB is 1048576 bytes: 1048575 and one more fill it exactly and still pass, and the next byte
  // goes over.
  ASSERT_TRUE(big.delta("x", std::string(1048575, 'a'), sink));
  ASSERT_TRUE(big.delta("x", "b", sink));
  auto over = big.delta("x", "c", sink);
  EXPECT_EQ(over.error().limit, "AI reply exceeded 1 MiB");
}

// start has three outcomes: true for a tool now waited for, false for an id that is passed over,
// and an error when too many are open. progress and complete answer with true or false alone.
TEST(ToolWaitsTest, IdsBoundsAndProgress) {
  ToolWaits tools;
  // An id of 129 characters and one with a space are passed over without an error, so an odd id
  // does not end the run.
  EXPECT_FALSE(*tools.start(std::string(129, 'a'), "claude"));
  EXPECT_FALSE(*tools.start(std::string("a b"), "claude"));
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(*tools.start("t" + std::to_string(i), "mcp"));
  // t0 is still open, so its repeat is answered with false even though 256 tools are waiting; t256
  // is new and meets the limit.
  EXPECT_FALSE(*tools.start(std::string("t0"), "mcp"));
  EXPECT_EQ(tools.start(std::string("t256"), "mcp").error().message, "The provider started too many concurrent tools");
  EXPECT_TRUE(tools.progress(std::string("t1"), std::string("half")));
  // The same text again is no progress, and neither is one of 4097 characters.
  EXPECT_FALSE(tools.progress(std::string("t1"), std::string("half")));
  EXPECT_FALSE(tools.progress(std::string("t1"), std::string(4097, 'p')));
  EXPECT_TRUE(tools.complete(std::string("t1")));
  // The first completion closed t1, so a second one finds nothing to close.
  EXPECT_FALSE(tools.complete(std::string("t1")));
}

// Feeds lines and gathers every event and request.
struct Fed {
  std::vector<std::string> events;
  std::vector<nlohmann::json> requests;
};

// Runs the lines through one decoder in order. A refused line is recorded as a test failure and
// ends the feeding, so tests that expect a refusal call line() themselves.
Fed feed(Decoder& d, const std::vector<std::string>& lines) {
  Fed out;
  for (const auto& line : lines) {
    auto u = d.line(line);
    EXPECT_TRUE(u) << line << ": " << (u ? "" : u.error().text());
    if (!u) break;
    for (const auto& e : texts(u->events)) out.events.push_back(e);
    for (const auto& r : u->requests) out.requests.push_back(r);
  }
  return out;
}

TEST(ClaudeDecoding, StreamedReplyToolsSessionAndResult) {
  // The argument says that an earlier session is being continued; it decides the first activity
  // text and, with an accepted session id, the resumed flag at the end.
  auto d = Decoder::claude(true);
  // This decoder has no opening request to send, unlike the Codex one, which begins with
  // "initialize".
  EXPECT_FALSE(d.initial());
  auto fed = feed(d, {
      R"({"type":"system","subtype":"init","session_id":"sess_1"})",
      R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})",
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Hel"}}})",
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"lo"}}})",
      R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"tool_use","id":"tool_1"}}})",
      R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"Hello"},{"type":"tool_use","id":"tool_1"}]}})",
      R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"tool_1"}]}})",
      R"({"type":"stream_event","event":{"type":"message_stop"}})",
      R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m2"}}})",
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"More"}}})",
      R"({"type":"result","subtype":"success","is_error":false,"result":"Hello\n\nMore"})",
      R"({"type":"result","subtype":"success","is_error":false,"result":"ignored"})",
  });
  // Twelve lines give five events. The assistant record repeats text already streamed and a tool
  // already announced, the tool result and the stop record show nothing, and the first result
  // matches what was streamed. The second result is ignored.
  EXPECT_EQ(fed.events, (std::vector<std::string>{"activity:Continuing native provider session", "delta:Hel",
                                                  "delta:lo", "activity:Using Velmar tools", "delta:\n\nMore"}));
  EXPECT_TRUE(fed.requests.empty());
  auto out = d.finish();
  ASSERT_TRUE(out);
  // The two messages are joined by the same blank line that was streamed before "More".
  EXPECT_EQ(out->text, "Hello\n\nMore");
  EXPECT_EQ(out->session_id, "sess_1");
  EXPECT_TRUE(out->resumed);
}

TEST(ClaudeDecoding, FailuresAndUnsafeSessions) {
  auto d = Decoder::claude(false);
  // Both lines are accepted, or feed would report them: the oversized session id is no error, and
  // the provider's error is kept until finish() gives it out.
  feed(d, {R"({"type":"system","subtype":"init","session_id":")" + std::string(129, 's') + R"("})",
           R"({"type":"error","error":{"type":"rate_limit_error"}})"});
  auto out = d.finish();
  EXPECT_EQ(out.error().message, "The provider is rate limiting requests. Wait a little, then try again.");
  auto bad = Decoder::claude(false);
  // Text that is not JSON is refused by line() itself. The same decoder then takes a further line,
  // which is valid JSON but carries a number where text belongs.
  EXPECT_EQ(bad.line("{oops").error().message, "The provider returned a malformed stream event");
  EXPECT_EQ(bad.line(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":3}}})")
                .error()
                .message,
            "Invalid assistant text event");
  // Without a result record there is no answer to hand out, so finish() fails even though no line
  // was refused.
  EXPECT_EQ(Decoder::claude(false).finish().error().message, "The provider stream ended before a terminal response");
}

// One Codex conversation: each agent line and the client's answer to it.
class CodexConversation : public ::testing::Test {
 protected:
  // The last argument names a thread to resume. There is none here, so the turn sends "PROMPT" and
  // not "FOLLOWUP".
  Decoder d = Decoder::codex("gpt-test", "/run/r1", {{"command", "/v"}}, "PROMPT", "FOLLOWUP", std::nullopt);
  Fed say(const nlohmann::json& line) { return feed(d, {line.dump()}); }
  std::vector<std::string> methods(const Fed& f) {
    std::vector<std::string> out;
    // A request without a method is the client's answer to something the agent asked, and is
    // listed as "reply".
    for (const auto& r : f.requests) out.push_back(r.value("method", "reply"));
    return out;
  }
  // A server list that passes the checks once the status is "connected": the own server with its
  // four tools, and a user's server that is disabled. Tests change one part of it to provoke a
  // refusal.
  nlohmann::json listing(const std::string& status = "connected") {
    nlohmann::json tools;
    for (auto n : {"velmar_read_document", "velmar_read_design", "velmar_read_design_sources", "velmar_save_design"})
      tools[n] = {{"name", n}};
    return {{"id", 3},
            {"result",
             {{"data",
               {{{"name", "velmar"}, {"runtimeStatus", status}, {"tools", tools}, {"toolsError", nullptr}},
                {{"name", "user"}, {"runtimeStatus", "disabled"}, {"tools", nlohmann::json::object()}}}},
              {"nextCursor", nullptr}}}};
  }
  // Plays the handshake up to the thread request. The ids belong to the kind of request and not to
  // its place in the order: 0 is initialize, 4 config/read, 1 the thread, 5 the model list, 3 the
  // server list and 2 the turn.
  void to_thread() {
    EXPECT_EQ(d.initial()->at("method"), "initialize");
    EXPECT_EQ(methods(say({{"id", 0}, {"result", nlohmann::json::object()}})),
              (std::vector<std::string>{"initialized", "config/read"}));
    // The agent's configuration names two servers of the user, one reached by URL and one started
    // by command, because each kind is switched off in its own way.
    auto thread = say({{"id", 4},
                       {"result", {{"config", {{"mcp_servers", {{"user", {{"url", "http://x"}}}, {"local", {{"command", "x"}}}}}}}}}});
    // The lines below index the first request, so the helper stops here if it is absent.
    ASSERT_EQ(methods(thread), std::vector<std::string>{"thread/start"});
    const auto& servers = thread.requests[0]["params"]["config"]["mcp_servers"];
    // Besides enabled being false, the URL is replaced by a loopback address, and below the
    // command by another name, so the user's own values do not reach the new thread. The own
    // server keeps the command it was given.
    EXPECT_EQ(servers["user"], (nlohmann::json{{"enabled", false}, {"url", "http://127.0.0.1:9"}}));
    EXPECT_EQ(servers["local"], (nlohmann::json{{"command", "velmar-disabled-tool"}, {"enabled", false}}));
    EXPECT_EQ(servers["velmar"], (nlohmann::json{{"command", "/v"}, {"enabled", true}}));
    EXPECT_EQ(thread.requests[0]["params"]["ephemeral"], false);
  }
};

TEST_F(CodexConversation, HandshakeChecksAndOneTurn) {
  // Setting an effort puts a model/list step between the thread response and the server list;
  // without one the server list comes next.
  d.set_effort(Effort::Auto);
  to_thread();
  auto thread = say({{"id", 1}, {"result", {{"thread", {{"id", "thr_1"}}}, {"model", "gpt-test"}}}});
  EXPECT_EQ(thread.events, (std::vector<std::string>{"activity:Starting from saved history",
                                                     "activity:Connecting Velmar tools"}));
  EXPECT_EQ(methods(thread), std::vector<std::string>{"model/list"});
  // The first page does not list gpt-test, so its cursor c2 is sent back to get the second page,
  // which does.
  auto page1 = say({{"id", 5}, {"result", {{"data", {{{"model", "other"}}}}, {"nextCursor", "c2"}}}});
  EXPECT_EQ(page1.requests[0]["params"]["cursor"], "c2");
  auto page2 = say(nlohmann::json::parse(R"({"id":5,"result":{"data":[{"model":"gpt-test",
      "supportedReasoningEfforts":[{"reasoningEffort":"low"},{"reasoningEffort":"high"}],
      "defaultReasoningEffort":"high"}]}})"));
  EXPECT_EQ(methods(page2), std::vector<std::string>{"mcpServerStatus/list"});
  // An approval request from the agent is refused and is no reason to stop.
  auto asked = say({{"id", 77}, {"method", "item/commandExecution/requestApproval"}});
  // -32601 is JSON-RPC's code for "method not found"; the answer is an error, not a silent drop,
  // so the agent is not left waiting.
  EXPECT_EQ(asked.requests[0]["error"]["code"], -32601);
  // The server list is still accepted after the refused approval, which shows that the
  // conversation went on.
  auto turn = say(listing());
  ASSERT_EQ(methods(turn), std::vector<std::string>{"turn/start"});
  // The model lists low and high but no medium, so Auto takes the default, high.
  EXPECT_EQ(turn.requests[0]["params"]["effort"], "high");
  EXPECT_EQ(turn.requests[0]["params"]["input"][0]["text"], "PROMPT");
  EXPECT_EQ(turn.requests[0]["params"]["sandboxPolicy"]["type"], "readOnly");
  // From here on the turn is known as turn_1, and notices are matched against that id and the
  // thread's.
  say({{"id", 2}, {"result", {{"turn", {{"id", "turn_1"}}}}}});
  const nlohmann::json p = {{"threadId", "thr_1"}, {"turnId", "turn_1"}};
  auto streamed = feed(d, {
      nlohmann::json{{"method", "item/started"}, {"params", {{"threadId", "thr_1"}, {"turnId", "turn_1"}, {"item", {{"id", "a1"}, {"type", "agentMessage"}}}}}}.dump(),
      nlohmann::json{{"method", "item/agentMessage/delta"}, {"params", {{"threadId", "thr_1"}, {"turnId", "turn_1"}, {"itemId", "a1"}, {"delta", "Hi"}}}}.dump(),
      nlohmann::json{{"method", "item/agentMessage/delta"}, {"params", {{"threadId", "other"}, {"turnId", "turn_1"}, {"itemId", "a1"}, {"delta", "XX"}}}}.dump(),
      nlohmann::json{{"method", "item/started"}, {"params", {{"threadId", "thr_1"}, {"turnId", "turn_1"}, {"item", {{"id", "tool1"}, {"type", "mcpToolCall"}}}}}}.dump(),
      nlohmann::json{{"method", "item/completed"}, {"params", {{"threadId", "thr_1"}, {"turnId", "turn_1"}, {"item", {{"id", "tool1"}, {"type", "mcpToolCall"}}}}}}.dump(),
      nlohmann::json{{"method", "error"}, {"params", {{"threadId", "thr_1"}, {"turnId", "turn_1"}, {"willRetry", true}}}}.dump(),
      nlohmann::json{{"method", "thread/tokenUsage/updated"}, {"params", {{"threadId", "thr_1"}, {"turnId", "turn_1"}, {"tokenUsage", {{"last", {{"inputTokens", 321}}}}}}}}.dump(),
      nlohmann::json{{"method", "turn/completed"}, {"params", {{"threadId", "thr_1"}, {"turn", {{"id", "turn_1"}, {"status", "completed"}, {"items", {{{"id", "a1"}, {"type", "agentMessage"}, {"text", "Hi there"}}}}}}}}}.dump(),
  });
  // Eight notices give three events. The delta "XX" belongs to another thread and is dropped, the
  // tool shows up at its start and again at its end, and the error that will be retried and the
  // token count show nothing.
  EXPECT_EQ(streamed.events, (std::vector<std::string>{"delta:Hi", "activity:Using Velmar tools",
                                                       "activity:Using Velmar tools"}));
  // The completed turn, not the last delta, makes the reply final.
  ASSERT_TRUE(d.has_final());
  auto out = d.finish();
  ASSERT_TRUE(out);
  // The text comes from the items of the completed turn. Its tail " there" was never streamed, and
  // no event was sent for it.
  EXPECT_EQ(out->text, "Hi there");
  EXPECT_EQ(out->session_id, "thr_1");
  EXPECT_EQ(out->context_tokens, 321u);
  EXPECT_FALSE(out->resumed);
}

// Each listing fails before a turn is started, so the user's message is not sent to a model while
// the tool servers are in a wrong state.
TEST_F(CodexConversation, ToolServerChecksRefuseAnUnsafeConfiguration) {
  struct Case {
    nlohmann::json listing;
    std::string message;
  };
  const std::string connect =
      "Codex could not connect to Velmar's local document and Canvas tools. Restart Velmar and try again. No AI "
      "request was sent.";
  const std::string isolation =
      "Codex could not prepare an isolated Velmar tool connection. Restart Velmar and try again. No AI request was "
      "sent.";
  // A user's server that is not disabled breaks the isolation and has its own message; the other
  // cases concern the own server and share the connection message.
  auto still_on = listing();
  still_on["result"]["data"][1]["runtimeStatus"] = "starting";
  auto missing_tool = listing();
  missing_tool["result"]["data"][0]["tools"].erase("velmar_save_design");
  auto none = listing();
  none["result"]["data"].erase(0);
  // The last case is an error answer to the list request itself, which is treated like an absent
  // own server.
  const Case cases[] = {{still_on, isolation},
                        {missing_tool, connect},
                        {none, connect},
                        {{{"id", 3}, {"error", {{"message", "x"}}}}, connect}};
  for (const auto& c : cases) {
    // The checks need a decoder at the start of its conversation, so a new one is moved into d,
    // where to_thread and say find it.
    Decoder fresh = Decoder::codex(std::nullopt, "/run/r1", {{"command", "/v"}}, "P", "F", std::nullopt);
    d = std::move(fresh);
    to_thread();
    // No model is named here or in the constructor, which is accepted because no effort has to be
    // looked up.
    say({{"id", 1}, {"result", {{"thread", {{"id", "thr_1"}}}}}});
    // Called directly, since say would turn the expected refusal into a test failure.
    auto r = d.line(c.listing.dump());
    ASSERT_FALSE(r) << c.listing.dump();
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST_F(CodexConversation, StartingServerWaitsForReadyAndRechecksAtMostThreeTimes) {
  to_thread();
  say({{"id", 1}, {"result", {{"thread", {{"id", "thr_1"}}}}}});
  const nlohmann::json ready = {{"method", "mcpServerStatus/updated"},
                                {"params", {{"name", "velmar"}, {"threadId", "thr_1"}, {"status", "ready"}}}};
  // Three rounds of a "starting" list followed by a ready notice each lead to a new list request,
  // and the list alone asks for nothing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(say(listing("starting")).requests.empty());  // waits for a ready notice
    EXPECT_EQ(methods(say(ready)), std::vector<std::string>{"mcpServerStatus/list"});
  }
  // The fourth "starting" list is itself accepted; it is the ready notice after it that fails,
  // since no recheck is left.
  say(listing("starting"));
  EXPECT_FALSE(d.line(ready.dump()));
}

TEST_F(CodexConversation, ResumeFallsBackToANewThread) {
  // The last argument asks to resume thread "old". The fixture's decoder has none, so it is
  // replaced before the handshake.
  Decoder resumed = Decoder::codex(std::nullopt, "/run/r1", {{"command", "/v"}}, "P", "F", std::string("old"));
  d = std::move(resumed);
  EXPECT_EQ(methods(say({{"id", 0}, {"result", nlohmann::json::object()}})),
            (std::vector<std::string>{"initialized", "config/read"}));
  auto thread = say({{"id", 4}, {"result", {{"config", {{"mcp_servers", nlohmann::json::object()}}}}}});
  EXPECT_EQ(thread.requests[0]["method"], "thread/resume");
  EXPECT_EQ(thread.requests[0]["params"]["threadId"], "old");
  // The refused resume does not end the run: the error answer to request 1 leads to thread/start,
  // which is answered under id 1 again.
  auto fallback = say({{"id", 1}, {"error", {{"message", "unknown thread"}}}});
  EXPECT_EQ(fallback.events,
            std::vector<std::string>{"activity:Native session unavailable; starting from saved history"});
  EXPECT_EQ(fallback.requests[0]["method"], "thread/start");
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

// The resumed flag needs both a wish to resume and an accepted session id at the end; either one
// alone leaves it false.
TEST(ClaudeDecoding, SessionIdsAndResumption) {
  struct Case {
    std::string name;
    bool resume;
    std::vector<std::string> init_ids;
    std::optional<std::string> session;
    bool resumed;
  };
  // In the second row s1 is accepted first and then cleared by the oversized id, so the run ends
  // with no session instead of the stale one. The id with a dot is refused in the same way, by its
  // characters and not its length.
  const Case cases[] = {
      {"resumed", true, {"s1"}, "s1", true},
      {"an id of 129 characters clears the earlier one", true, {"s1", std::string(129, 's')}, std::nullopt, false},
      {"an id with a dot", true, {"s.1"}, std::nullopt, false},
      {"from saved history", false, {"s1"}, "s1", false},
      {"no init record", true, {}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto d = Decoder::claude(c.resume);
    std::vector<std::string> lines;
    for (const auto& id : c.init_ids)
      lines.push_back(nlohmann::json{{"type", "system"}, {"subtype", "init"}, {"session_id", id}}.dump());
    lines.push_back(R"({"type":"result","subtype":"success","is_error":false,"result":"ok"})");
    auto fed = feed(d, lines);
    const std::string activity =
        c.resume ? "activity:Continuing native provider session" : "activity:Starting from saved history";
    // One activity comes with each init record, whatever its id: two in the second row and none in
    // the last.
    EXPECT_EQ(fed.events, std::vector<std::string>(c.init_ids.size(), activity)) << c.name;
    auto out = d.finish();
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->session_id, c.session) << c.name;
    EXPECT_EQ(out->resumed, c.resumed) << c.name;
  }
}

// What each line leaves for the watchdog and the interface.
TEST(ClaudeDecoding, ProgressWithoutEvents) {
  struct Case {
    std::string line;
    // Whether the line counts as a sign of work, apart from whether it shows anything.
    bool active;
  };
  // Thinking text and partial tool input count as work although they are not shown. Empty
  // thinking, a result for a tool that was never opened, an unknown record type and JSON that is
  // not an object are accepted but count for nothing.
  const Case cases[] = {
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"hm"}}})", true},
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":""}}})", false},
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}}})", true},
      {R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"unknown"}]}})", false},
      {R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1"}]}})", true},
      {R"({"type":"something_new","event":{}})", false},
      {R"([1,2,3])", false},
  };
  for (const auto& c : cases) {
    auto d = Decoder::claude(false);
    // Opens tool t1, so that the two tool results differ: one closes a tool that is waited for,
    // the other names a tool that is not.
    ASSERT_TRUE(d.line(R"({"type":"assistant","message":{"id":"m","content":[{"type":"tool_use","id":"t1"}]}})"));
    auto u = d.line(c.line);
    ASSERT_TRUE(u) << c.line;
    EXPECT_EQ(u->active, c.active) << c.line;
    EXPECT_TRUE(u->events.empty()) << c.line;
  }
}

// A Codex session of any profile, driven to its thread response.
struct CodexRun {
  Decoder d;
  Fed say(const nlohmann::json& line) { return feed(d, {line.dump()}); }
  // Answers initialize, config/read and the thread request in turn, and returns what the thread
  // response sets off. The default result names a thread and a model; the configuration in between
  // holds no servers of the user.
  Fed thread(const nlohmann::json& result = {{"thread", {{"id", "thr_1"}}}, {"model", "gpt-test"}}) {
    say({{"id", 0}, {"result", nlohmann::json::object()}});
    // Kept for the profile tests, which check the parameters of this request after the run has
    // moved on.
    thread_request = say({{"id", 4}, {"result", {{"config", {{"mcp_servers", nlohmann::json::object()}}}}}}).requests.at(0);
    return say({{"id", 1}, {"result", result}});
  }
  nlohmann::json thread_request;
};

// Adds the ids that make a notice belong to the running turn. The parameters are taken by value,
// so the caller's object stays as it was and can be reused for a variant.
nlohmann::json ours(nlohmann::json params) {
  params["threadId"] = "thr_1";
  params["turnId"] = "turn_1";
  return params;
}

// A coding run must be able to write and to use a shell, which widens the sandbox; the test pins
// down how far.
TEST(CodexProfiles, CodingRunsWriteOnlyInTheirWorkspace) {
  CodexRun run{Decoder::coding_codex("gpt-test", "/ws/p1", {{"command", "/v"}}, "BUILD")};
  run.thread();
  const auto& params = run.thread_request["params"];
  EXPECT_EQ(run.thread_request["method"], "thread/start");
  // The mode is stated twice, here in the request and below in the configuration, and both have to
  // agree.
  EXPECT_EQ(params["sandbox"], "workspace-write");
  // Coding threads are ephemeral, while chat threads are not, since a chat may be resumed later.
  EXPECT_EQ(params["ephemeral"], true);
  EXPECT_EQ(params["config"]["sandbox_mode"], "workspace-write");
  // The path given to the decoder is the sole writable root. The usual temporary folders are left
  // out of it, and the network is off.
  EXPECT_EQ(params["config"]["sandbox_workspace_write"],
            nlohmann::json::parse(R"({"exclude_slash_tmp":true,"exclude_tmpdir_env_var":true,"network_access":false,
                                      "writable_roots":["/ws/p1"]})"));
  EXPECT_EQ(params["config"]["features"]["shell_tool"], true);
  EXPECT_EQ(params["config"]["features"]["unified_exec"], true);
  EXPECT_EQ(params["config"]["features"]["apps"], false);
}

// An image run needs neither the model list nor the server list, so the thread response leads
// directly to the turn.
TEST(CodexProfiles, ImageRunsGoStraightToTheTurnAndKeepOneImage) {
  CodexRun run{Decoder::image_codex("/run/i1", "BRIEF", {"/run/i1/reference-0.png"})};
  auto thread = run.thread({{"thread", {{"id", "thr_1"}}}});
  const auto& params = run.thread_request["params"];
  EXPECT_EQ(params["ephemeral"], true);
  // Even the own tool server is switched off here, by the same means as a user's server started by
  // command.
  EXPECT_EQ(params["config"]["mcp_servers"]["velmar"],
            (nlohmann::json{{"command", "velmar-disabled-tool"}, {"enabled", false}}));
  EXPECT_EQ(params["config"]["features"]["image_generation"], true);
  EXPECT_TRUE(thread.events.empty()) << "no session or tool-connection activity";
  ASSERT_EQ(thread.requests.size(), 1u);
  const auto& turn = thread.requests[0];
  EXPECT_EQ(turn["method"], "turn/start");
  // The reference picture follows the first input entry and is passed as a path, not as data.
  EXPECT_EQ(turn["params"]["input"][1], (nlohmann::json{{"path", "/run/i1/reference-0.png"}, {"type", "localImage"}}));
  EXPECT_FALSE(turn["params"].contains("effort"));
  run.say({{"id", 2}, {"result", {{"turn", {{"id", "turn_1"}}}}}});
  const nlohmann::json image = {{"id", "img_1"}, {"type", "imageGeneration"}, {"status", "completed"},
                                {"result", "QUJD"}, {"failure", nullptr}};
  auto started = run.say({{"method", "item/started"}, {"params", ours({{"item", {{"id", "img_1"}, {"type", "imageGeneration"}}}})}});
  // The activity comes with the start of the item, before there is any image data.
  EXPECT_EQ(started.events, std::vector<std::string>{"activity:Generating artwork"});
  run.say({{"method", "item/completed"}, {"params", ours({{"item", image}})}});
  // The same item id with other image data counts as a second image and is refused, so the first
  // one is not silently replaced.
  auto other = image;
  other["result"] = "WFla";
  auto second = run.d.line(nlohmann::json{{"method", "item/completed"}, {"params", ours({{"item", other}})}}.dump());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "Generate one image per request");
}

// The image arrives here only inside the completed turn, with no item notice before it, so these
// checks must also work on the turn's own items.
TEST(CodexProfiles, ImageFailuresAndAnImageWithoutText) {
  struct Case {
    nlohmann::json item;
    std::string failure;  // empty: the turn succeeds with the image
  };
  const nlohmann::json good = {{"id", "img_1"}, {"type", "imageGeneration"}, {"status", "completed"},
                               {"result", "QUJD"}, {"failure", nullptr}};
  // Each variant spoils one field of the good item, so the message can be traced to that field.
  auto failed = good;
  failed["failure"] = "blocked";
  auto running = good;
  running["status"] = "inProgress";
  auto empty = good;
  empty["result"] = "";
  // A stated failure and an unfinished status give the same message although both carry image
  // data; empty data on a completed item has a message of its own.
  const Case cases[] = {
      {good, ""},
      {failed, "Image generation did not complete. Check Codex account access and usage limits; no substitute artwork "
               "was saved."},
      {running, "Image generation did not complete. Check Codex account access and usage limits; no substitute "
                "artwork was saved."},
      {empty, "Image generation returned no bounded image"},
  };
  for (const auto& c : cases) {
    CodexRun run{Decoder::image_codex("/run/i1", "BRIEF", {})};
    run.thread({{"thread", {{"id", "thr_1"}}}});
    run.say({{"id", 2}, {"result", {{"turn", {{"id", "turn_1"}}}}}});
    auto r = run.d.line(nlohmann::json{{"method", "turn/completed"},
                                       {"params", {{"threadId", "thr_1"},
                                                   {"turn", {{"id", "turn_1"}, {"status", "completed"}, {"items", {c.item}}}}}}}
                            .dump());
    // A refused turn leaves no outcome to look at, so the case ends after the message.
    if (!c.failure.empty()) {
      ASSERT_FALSE(r) << c.item.dump();
      EXPECT_EQ(r.error().message, c.failure);
      continue;
    }
    ASSERT_TRUE(r);
    auto out = run.d.finish();
    ASSERT_TRUE(out) << out.error().text();
    // A reply without text is an error for no one here: the image alone makes the outcome
    // complete.
    EXPECT_EQ(out->text, "");
    EXPECT_EQ(out->images, std::vector<std::string>{"QUJD"});
  }
}

// A chat turn past its checks, then notices of this and other turns.
TEST(CodexTurn, NoticesOfOtherTurnsAndAgentErrors) {
  struct Case {
    std::string name;
    nlohmann::json notice;
    bool fails;
  };
  const nlohmann::json delta = {{"itemId", "a1"}, {"delta", "X"}};
  // Two copies of a valid delta, each with one id changed, to show that the thread and the turn
  // must both match.
  auto stale = ours(delta);
  stale["turnId"] = "turn_0";
  auto other_thread = ours(delta);
  other_thread["threadId"] = "thr_2";
  // The first three rows are dropped without a trace, and the last two end the run. The malformed
  // delta carries the right ids, so it is not passed over like a stranger's.
  const Case cases[] = {
      {"a stale turn id", {{"method", "item/agentMessage/delta"}, {"params", stale}}, false},
      {"another thread", {{"method", "item/agentMessage/delta"}, {"params", other_thread}}, false},
      {"an error that will be retried", {{"method", "error"}, {"params", ours({{"willRetry", true}})}}, false},
      {"an error", {{"method", "error"}, {"params", ours({{"willRetry", false}, {"error", {{"message", "boom"}}}})}}, true},
      {"a delta that is not text", {{"method", "item/agentMessage/delta"}, {"params", ours({{"itemId", "a1"}, {"delta", 5}})}},
       true},
  };
  for (const auto& c : cases) {
    // Every case plays the whole handshake anew, with no effort set, so that the notice meets a
    // turn that is running.
    CodexRun run{Decoder::codex("gpt-test", "/run/r1", {{"command", "/v"}}, "P", "F", std::nullopt)};
    run.thread();
    nlohmann::json tools;
    for (auto n : {"velmar_read_document", "velmar_read_design", "velmar_read_design_sources", "velmar_save_design"})
      tools[n] = {{"name", n}};
    run.say({{"id", 3}, {"result", {{"data", {{{"name", "velmar"}, {"runtimeStatus", "connected"}, {"tools", tools}}}}}}});
    run.say({{"id", 2}, {"result", {{"turn", {{"id", "turn_1"}}}}}});
    auto r = run.d.line(c.notice.dump());
    if (c.fails) {
      ASSERT_FALSE(r) << c.name;
      // The agent's own text "boom" is not passed on as the message; the user gets a fixed
      // sentence instead.
      EXPECT_EQ(r.error().message,
                c.name == "an error" ? "The provider CLI exited before completing the request. Inspect the selected "
                                       "provider in Terminal, then retry."
                                     : "Invalid assistant text event")
          << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_TRUE(r->events.empty()) << c.name;
    // A dropped notice must not end the turn either, or the reply would be cut off by another
    // turn's news.
    EXPECT_FALSE(run.d.has_final()) << c.name;
  }
}

TEST(CodexTurn, ResumeFallbackSendsTheWholePrompt) {
  // Both prompts differ, so the turn shows which one was chosen: "NEW ONLY" presumes a thread that
  // already holds the earlier messages.
  CodexRun run{Decoder::codex("gpt-test", "/run/r1", {{"command", "/v"}}, "WHOLE", "NEW ONLY", std::string("gone"))};
  run.say({{"id", 0}, {"result", nlohmann::json::object()}});
  run.say({{"id", 4}, {"result", {{"config", {{"mcp_servers", nlohmann::json::object()}}}}}});
  auto retry = run.say({{"id", 1}, {"error", {{"message", "no such thread"}}}});
  // The second attempt names no thread, since the agent has just said that it does not know the
  // old one.
  EXPECT_FALSE(retry.requests.at(0)["params"].contains("threadId"));
  EXPECT_EQ(retry.requests.at(0)["params"]["ephemeral"], false);
  auto thread = run.say({{"id", 1}, {"result", {{"thread", {{"id", "thr_9"}}}}}});
  // The activity tells the user that the reply builds on the saved history and not on the agent's
  // own session.
  EXPECT_EQ(thread.events.at(0), "activity:Starting from saved history");
  nlohmann::json tools;
  for (auto n : {"velmar_read_document", "velmar_read_design", "velmar_read_design_sources", "velmar_save_design"})
    tools[n] = {{"name", n}};
  auto turn = run.say({{"id", 3}, {"result", {{"data", {{{"name", "velmar"}, {"runtimeStatus", "connected"}, {"tools", tools}}}}}}});
  // The new thread holds nothing of the earlier talk, so the whole prompt has to be sent.
  EXPECT_EQ(turn.requests.at(0)["params"]["input"][0]["text"], "WHOLE");
}

}  // namespace
}  // namespace velmar::agents

namespace velmar::agents {
namespace {

// The own server's entry with its four tools and no tools error. With the status "connected" it
// passes the checks; other tests change the status or the error.
nlohmann::json own_server(const std::string& status) {
  nlohmann::json tools;
  for (auto n : {"velmar_read_document", "velmar_read_design", "velmar_read_design_sources", "velmar_save_design"})
    tools[n] = {{"name", n}};
  return {{"name", "velmar"}, {"runtimeStatus", status}, {"tools", tools}, {"toolsError", nullptr}};
}

// A list, never one entry taken for the list itself.
nlohmann::json status_page(std::initializer_list<nlohmann::json> data, const nlohmann::json& next = nullptr) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : data) list.push_back(entry);
  // 3 is the id of the server list request, and a null cursor marks the last page.
  return {{"id", 3}, {"result", {{"data", list}, {"nextCursor", next}}}};
}

// Without an effort the model list is skipped, so the listing tests pass nullopt to reach the
// server list directly.
CodexRun chat_with(std::optional<Effort> effort) {
  CodexRun run{Decoder::codex("gpt-test", "/run/r1", {{"command", "/v"}}, "P", "F", std::nullopt)};
  run.d.set_effort(effort);
  return run;
}

// Auto takes medium if the model lists it, then the default if that is listed, and sends nothing
// if the model has no efforts at all. A model that lists low alone but names high as its default
// fits none of these and is refused.
TEST(CodexChecks, EffortResolution) {
  struct Case {
    std::string name;
    Effort effort;
    std::string efforts;  // the model entry's members
    nlohmann::json sent;  // the turn's effort, or a failure message
  };
  const std::string unsupported =
      "This Codex model does not support the selected effort. Choose Automatic or an effort listed for this model.";
  // Names must match exactly: "HIGH" and "high " with a trailing space do not count as high.
  // Effort::None is an explicit choice too, so a model without efforts refuses it, whereas Auto
  // accepts that model.
  const Case cases[] = {
      {"auto prefers medium", Effort::Auto,
       R"("supportedReasoningEfforts":[{"reasoningEffort":"low"},{"reasoningEffort":"medium"}],"defaultReasoningEffort":"low")",
       "medium"},
      {"auto takes the default without medium", Effort::Auto,
       R"("supportedReasoningEfforts":[{"reasoningEffort":"low"},{"reasoningEffort":"high"}],"defaultReasoningEffort":"high")",
       "high"},
      {"auto with no efforts sends none", Effort::Auto, R"("supportedReasoningEfforts":[])", nullptr},
      {"auto with neither medium nor a listed default", Effort::Auto,
       R"("supportedReasoningEfforts":[{"reasoningEffort":"low"}],"defaultReasoningEffort":"high")", unsupported},
      {"an explicit listed effort", Effort::Low, R"("supportedReasoningEfforts":[{"reasoningEffort":"low"}])", "low"},
      {"an explicit effort under a name not accepted", Effort::High,
       R"("supportedReasoningEfforts":[{"reasoningEffort":"HIGH"},{"reasoningEffort":"high "}])", unsupported},
      {"an explicit effort on a model with none", Effort::None, R"("supportedReasoningEfforts":[])", unsupported},
  };
  for (const auto& c : cases) {
    auto run = chat_with(c.effort);
    ASSERT_EQ(run.thread().requests.at(0)["method"], "model/list") << c.name;
    // The entry names the model under "id", while other tests use "model"; either one identifies
    // it.
    auto page = run.d.line(R"({"id":5,"result":{"data":[{"id":"gpt-test",)" + c.efforts + "}]}}");
    // The member sent does double duty: the refusal's text in this place marks a case that must
    // fail.
    if (c.sent.is_string() && c.sent == unsupported) {
      ASSERT_FALSE(page) << c.name;
      EXPECT_EQ(page.error().message, unsupported) << c.name;
      continue;
    }
    ASSERT_TRUE(page) << c.name << ": " << page.error().text();
    auto turn = run.say(status_page({own_server("connected")}));
    ASSERT_EQ(turn.requests.at(0)["method"], "turn/start") << c.name;
    // Indexing a json object that is not const gives null for an absent member, so the null row
    // also passes when the effort is left out.
    EXPECT_EQ(turn.requests[0]["params"]["effort"], c.sent) << c.name;
    EXPECT_EQ(turn.requests[0]["params"]["summary"], "concise") << c.name;
  }
}

TEST(CodexChecks, ModelListPages) {
  const std::string verify =
      "Couldn't verify this model's effort options. Refresh the Codex model list or choose another listed model.";
  // A page that lacks the wanted model and names a cursor for the next one.
  const auto miss = [](const std::string& cursor) {
    return nlohmann::json{{"id", 5}, {"result", {{"data", {{{"model", "other"}}}}, {"nextCursor", cursor}}}};
  };
  // Found on the third page: resolved with no further model request.
  auto run = chat_with(Effort::Auto);
  run.thread();
  EXPECT_EQ(run.say(miss("c2")).requests.at(0)["params"]["cursor"], "c2");
  EXPECT_EQ(run.say(miss("c3")).requests.at(0)["params"]["cursor"], "c3");
  // This entry has no effort members and the page no cursor. Both are accepted, because the search
  // is over and a model without efforts needs none sent.
  auto found = run.say({{"id", 5}, {"result", {{"data", {{{"model", "gpt-test"}}}}}}});
  EXPECT_EQ(found.requests.at(0)["method"], "mcpServerStatus/list");

  // Ten pages without the model: the eleventh is never asked for.
  auto long_list = chat_with(Effort::Auto);
  long_list.thread();
  // Pages 1 to 9 each lead to one further request. The tenth names the cursor c10, but it is
  // refused instead of followed.
  for (int page = 1; page < 10; ++page)
    ASSERT_EQ(long_list.say(miss("c" + std::to_string(page))).requests.size(), 1u) << page;
  auto tenth = long_list.d.line(miss("c10").dump());
  ASSERT_FALSE(tenth);
  EXPECT_EQ(tenth.error().message, verify);

  struct Case {
    std::string name;
    nlohmann::json page;
  };
  // A page that cannot be read or followed gives the same message as a model that is not listed.
  // The second row is an empty list without a cursor, which ends the search with nothing found.
  const Case bad[] = {
      {"data not a list", {{"id", 5}, {"result", {{"data", {{"model", "gpt-test"}}}}}}},
      {"no next cursor", {{"id", 5}, {"result", {{"data", nlohmann::json::array()}}}}},
      {"an empty cursor", miss("")},
      {"a cursor over 4096 bytes", miss(std::string(4097, 'c'))},
  };
  for (const auto& c : bad) {
    auto r = chat_with(Effort::Auto);
    r.thread();
    auto line = r.d.line(c.page.dump());
    ASSERT_FALSE(line) << c.name;
    EXPECT_EQ(line.error().message, verify) << c.name;
  }
  // No model named by the thread response or the user.
  CodexRun unnamed{Decoder::codex(std::nullopt, "/run/r1", {{"command", "/v"}}, "P", "F", std::nullopt)};
  // Auto has to look the model up by name, so without one the run fails at the thread response,
  // before any list is requested.
  unnamed.d.set_effort(Effort::Auto);
  unnamed.say({{"id", 0}, {"result", nlohmann::json::object()}});
  unnamed.say({{"id", 4}, {"result", {{"config", {{"mcp_servers", nlohmann::json::object()}}}}}});
  auto thread = unnamed.d.line(R"({"id":1,"result":{"thread":{"id":"thr_1"}}})");
  ASSERT_FALSE(thread);
  EXPECT_EQ(thread.error().message, "Codex did not report the selected model.");
}

TEST(CodexChecks, ListingCursors) {
  const std::string connect =
      "Codex could not connect to Velmar's local document and Canvas tools. Restart Velmar and try again. No AI "
      "request was sent.";
  // 32 pages are read: the own server on the last one.
  auto run = chat_with(std::nullopt);
  run.thread();
  // Cursors c1 to c31 are sent back one by one, so the page after the loop is the 32nd and is
  // still read.
  for (int page = 1; page <= 31; ++page) {
    auto next = run.say(status_page({}, "c" + std::to_string(page)));
    ASSERT_EQ(next.requests.at(0)["params"]["cursor"], "c" + std::to_string(page)) << page;
  }
  EXPECT_EQ(run.say(status_page({own_server("connected")})).requests.at(0)["method"], "turn/start");

  struct Case {
    std::string name;
    int pages;  // pages with fresh cursors before the failing one
    nlohmann::json last;
  };
  // The first row shows the other side of the page limit. In the second, c1 and c2 have been
  // followed and c1 comes again, so a cursor is refused even when another one came between, which
  // would otherwise be an endless loop.
  const Case bad[] = {
      {"a 32nd page that still names a next cursor", 31, status_page({}, "more")},
      {"the same cursor twice", 2, status_page({}, "c1")},
      {"a cursor that is not text", 0, status_page({}, 7)},
      {"the own server twice", 0, status_page({own_server("connected"), own_server("connected")})},
      {"the own server reporting a tools error",
       0,
       status_page({[] {
         auto s = own_server("connected");
         // The entry is still "connected" and has its four tools; the error alone is enough to
         // refuse it.
         s["toolsError"] = "x";
         return s;
       }()})},
      {"an unknown status", 0, status_page({own_server("degraded")})},
  };
  for (const auto& c : bad) {
    auto r = chat_with(std::nullopt);
    r.thread();
    // Plays the good pages first. say reports a refusal among them, so the expected failure can
    // come only from the last page.
    for (int page = 1; page <= c.pages; ++page) r.say(status_page({}, "c" + std::to_string(page)));
    auto line = r.d.line(c.last.dump());
    ASSERT_FALSE(line) << c.name;
    EXPECT_EQ(line.error().message, connect) << c.name;
  }
}

TEST(CodexChecks, ReadyNoticesBeforeAndDuringTheListing) {
  // This method name differs from the one in the fixture's test above; the decoder takes both as
  // news of a tool server.
  const auto notice = [](const std::string& thread, const std::string& status) {
    return nlohmann::json{{"method", "mcpServer/startupStatus/updated"},
                          {"params", {{"name", "velmar"}, {"threadId", thread}, {"status", status}}}};
  };
  // Ready before the thread response: a "starting" listing rechecks at once.
  auto early = chat_with(std::nullopt);
  early.say({{"id", 0}, {"result", nlohmann::json::object()}});
  // The thread id is not known yet, so the notice has to be remembered under the thread it names
  // until the thread response shows that it was ours.
  early.say(notice("thr_1", "ready"));
  early.say({{"id", 4}, {"result", {{"config", {{"mcp_servers", nlohmann::json::object()}}}}}});
  early.say({{"id", 1}, {"result", {{"thread", {{"id", "thr_1"}}}}}});
  EXPECT_EQ(early.say(status_page({own_server("starting")})).requests.at(0)["method"], "mcpServerStatus/list");

  // A ready notice of another thread, once the thread is known, changes nothing.
  auto other = chat_with(std::nullopt);
  other.thread();
  other.say(notice("thr_2", "ready"));
  // No request means that the decoder is still waiting for a ready notice of its own thread.
  EXPECT_TRUE(other.say(status_page({own_server("starting")})).requests.empty());

  // A failed start of the own server ends the run.
  auto failed = chat_with(std::nullopt);
  failed.thread();
  // Refused at once, without waiting for a server list.
  EXPECT_FALSE(failed.d.line(notice("thr_1", "failed").dump()));

  // At most eight early notices of distinct threads.
  auto many = chat_with(std::nullopt);
  // None of these threads can be checked yet, so each distinct one is remembered; the limit keeps
  // that memory bounded.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(many.d.line(notice("thr_" + std::to_string(i), "ready").dump()));
  EXPECT_TRUE(many.d.line(notice("thr_0", "ready").dump())) << "a repeated thread is not counted again";
  // thr_8 is the ninth distinct thread, one more than is kept.
  EXPECT_FALSE(many.d.line(notice("thr_8", "ready").dump()));
}

}  // namespace
}  // namespace velmar::agents
