// The live decoders, line by line: the reply stream, Claude's stream-json
// records and a whole Codex app-server conversation.
#include <gtest/gtest.h>

#include "agents/decoder.hpp"
#include "agents/reply_stream.hpp"

namespace velmar::agents {
namespace {

std::vector<std::string> texts(const std::vector<LiveEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.kind + ":" + e.text);
  return out;
}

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
  ASSERT_TRUE(big.delta("x", std::string(1048575, 'a'), sink));
  ASSERT_TRUE(big.delta("x", "b", sink));
  auto over = big.delta("x", "c", sink);
  EXPECT_EQ(over.error().limit, "AI reply exceeded 1 MiB");
}

TEST(ToolWaitsTest, IdsBoundsAndProgress) {
  ToolWaits tools;
  EXPECT_FALSE(*tools.start(std::string(129, 'a'), "claude"));
  EXPECT_FALSE(*tools.start(std::string("a b"), "claude"));
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(*tools.start("t" + std::to_string(i), "mcp"));
  EXPECT_FALSE(*tools.start(std::string("t0"), "mcp"));
  EXPECT_EQ(tools.start(std::string("t256"), "mcp").error().message, "The provider started too many concurrent tools");
  EXPECT_TRUE(tools.progress(std::string("t1"), std::string("half")));
  EXPECT_FALSE(tools.progress(std::string("t1"), std::string("half")));
  EXPECT_FALSE(tools.progress(std::string("t1"), std::string(4097, 'p')));
  EXPECT_TRUE(tools.complete(std::string("t1")));
  EXPECT_FALSE(tools.complete(std::string("t1")));
}

// Feeds lines and gathers every event and request.
struct Fed {
  std::vector<std::string> events;
  std::vector<nlohmann::json> requests;
};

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
  auto d = Decoder::claude(true);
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
  EXPECT_EQ(fed.events, (std::vector<std::string>{"activity:Continuing native provider session", "delta:Hel",
                                                  "delta:lo", "activity:Using Velmar tools", "delta:\n\nMore"}));
  EXPECT_TRUE(fed.requests.empty());
  auto out = d.finish();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->text, "Hello\n\nMore");
  EXPECT_EQ(out->session_id, "sess_1");
  EXPECT_TRUE(out->resumed);
}

TEST(ClaudeDecoding, FailuresAndUnsafeSessions) {
  auto d = Decoder::claude(false);
  feed(d, {R"({"type":"system","subtype":"init","session_id":")" + std::string(129, 's') + R"("})",
           R"({"type":"error","error":{"type":"rate_limit_error"}})"});
  auto out = d.finish();
  EXPECT_EQ(out.error().message, "The provider is rate limiting requests. Wait a little, then try again.");
  auto bad = Decoder::claude(false);
  EXPECT_EQ(bad.line("{oops").error().message, "The provider returned a malformed stream event");
  EXPECT_EQ(bad.line(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":3}}})")
                .error()
                .message,
            "Invalid assistant text event");
  EXPECT_EQ(Decoder::claude(false).finish().error().message, "The provider stream ended before a terminal response");
}

// One Codex conversation: each agent line and the client's answer to it.
class CodexConversation : public ::testing::Test {
 protected:
  Decoder d = Decoder::codex("gpt-test", "/run/r1", {{"command", "/v"}}, "PROMPT", "FOLLOWUP", std::nullopt);
  Fed say(const nlohmann::json& line) { return feed(d, {line.dump()}); }
  std::vector<std::string> methods(const Fed& f) {
    std::vector<std::string> out;
    for (const auto& r : f.requests) out.push_back(r.value("method", "reply"));
    return out;
  }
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
  void to_thread() {
    EXPECT_EQ(d.initial()->at("method"), "initialize");
    EXPECT_EQ(methods(say({{"id", 0}, {"result", nlohmann::json::object()}})),
              (std::vector<std::string>{"initialized", "config/read"}));
    auto thread = say({{"id", 4},
                       {"result", {{"config", {{"mcp_servers", {{"user", {{"url", "http://x"}}}, {"local", {{"command", "x"}}}}}}}}}});
    ASSERT_EQ(methods(thread), std::vector<std::string>{"thread/start"});
    const auto& servers = thread.requests[0]["params"]["config"]["mcp_servers"];
    EXPECT_EQ(servers["user"], (nlohmann::json{{"enabled", false}, {"url", "http://127.0.0.1:9"}}));
    EXPECT_EQ(servers["local"], (nlohmann::json{{"command", "velmar-disabled-tool"}, {"enabled", false}}));
    EXPECT_EQ(servers["velmar"], (nlohmann::json{{"command", "/v"}, {"enabled", true}}));
    EXPECT_EQ(thread.requests[0]["params"]["ephemeral"], false);
  }
};

TEST_F(CodexConversation, HandshakeChecksAndOneTurn) {
  d.set_effort(Effort::Auto);
  to_thread();
  auto thread = say({{"id", 1}, {"result", {{"thread", {{"id", "thr_1"}}}, {"model", "gpt-test"}}}});
  EXPECT_EQ(thread.events, (std::vector<std::string>{"activity:Starting from saved history",
                                                     "activity:Connecting Velmar tools"}));
  EXPECT_EQ(methods(thread), std::vector<std::string>{"model/list"});
  auto page1 = say({{"id", 5}, {"result", {{"data", {{{"model", "other"}}}}, {"nextCursor", "c2"}}}});
  EXPECT_EQ(page1.requests[0]["params"]["cursor"], "c2");
  auto page2 = say(nlohmann::json::parse(R"({"id":5,"result":{"data":[{"model":"gpt-test",
      "supportedReasoningEfforts":[{"reasoningEffort":"low"},{"reasoningEffort":"high"}],
      "defaultReasoningEffort":"high"}]}})"));
  EXPECT_EQ(methods(page2), std::vector<std::string>{"mcpServerStatus/list"});
  // An approval request from the agent is refused and is no reason to stop.
  auto asked = say({{"id", 77}, {"method", "item/commandExecution/requestApproval"}});
  EXPECT_EQ(asked.requests[0]["error"]["code"], -32601);
  auto turn = say(listing());
  ASSERT_EQ(methods(turn), std::vector<std::string>{"turn/start"});
  EXPECT_EQ(turn.requests[0]["params"]["effort"], "high");
  EXPECT_EQ(turn.requests[0]["params"]["input"][0]["text"], "PROMPT");
  EXPECT_EQ(turn.requests[0]["params"]["sandboxPolicy"]["type"], "readOnly");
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
  EXPECT_EQ(streamed.events, (std::vector<std::string>{"delta:Hi", "activity:Using Velmar tools",
                                                       "activity:Using Velmar tools"}));
  ASSERT_TRUE(d.has_final());
  auto out = d.finish();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->text, "Hi there");
  EXPECT_EQ(out->session_id, "thr_1");
  EXPECT_EQ(out->context_tokens, 321u);
  EXPECT_FALSE(out->resumed);
}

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
  auto still_on = listing();
  still_on["result"]["data"][1]["runtimeStatus"] = "starting";
  auto missing_tool = listing();
  missing_tool["result"]["data"][0]["tools"].erase("velmar_save_design");
  auto none = listing();
  none["result"]["data"].erase(0);
  const Case cases[] = {{still_on, isolation},
                        {missing_tool, connect},
                        {none, connect},
                        {{{"id", 3}, {"error", {{"message", "x"}}}}, connect}};
  for (const auto& c : cases) {
    Decoder fresh = Decoder::codex(std::nullopt, "/run/r1", {{"command", "/v"}}, "P", "F", std::nullopt);
    d = std::move(fresh);
    to_thread();
    say({{"id", 1}, {"result", {{"thread", {{"id", "thr_1"}}}}}});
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
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(say(listing("starting")).requests.empty());  // waits for a ready notice
    EXPECT_EQ(methods(say(ready)), std::vector<std::string>{"mcpServerStatus/list"});
  }
  say(listing("starting"));
  EXPECT_FALSE(d.line(ready.dump()));
}

TEST_F(CodexConversation, ResumeFallsBackToANewThread) {
  Decoder resumed = Decoder::codex(std::nullopt, "/run/r1", {{"command", "/v"}}, "P", "F", std::string("old"));
  d = std::move(resumed);
  EXPECT_EQ(methods(say({{"id", 0}, {"result", nlohmann::json::object()}})),
            (std::vector<std::string>{"initialized", "config/read"}));
  auto thread = say({{"id", 4}, {"result", {{"config", {{"mcp_servers", nlohmann::json::object()}}}}}});
  EXPECT_EQ(thread.requests[0]["method"], "thread/resume");
  EXPECT_EQ(thread.requests[0]["params"]["threadId"], "old");
  auto fallback = say({{"id", 1}, {"error", {{"message", "unknown thread"}}}});
  EXPECT_EQ(fallback.events,
            std::vector<std::string>{"activity:Native session unavailable; starting from saved history"});
  EXPECT_EQ(fallback.requests[0]["method"], "thread/start");
}

}  // namespace
}  // namespace velmar::agents
