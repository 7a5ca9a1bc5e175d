// What the outside client never provokes in the stdio mode:
// image detection in tool results and output lines over the limit.
#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "automation/request_line.hpp"
#include "automation/stdio_server.hpp"

namespace velmar::automation {
namespace {

// Requests are fed as text to StdioServer::handle_line, and answers are caught by a writer lambda,
// while another lambda stands in for the tools; tool_result is checked directly as well. A tool
// call is answered from a thread of its own, so those tests guard the caught lines with a mutex
// and wait on a condition variable. Ping and unparsable requests are answered before handle_line
// returns, so their tests read the result without a lock. Where a tool is to run, initialize and
// notifications/initialized go first.
Json image_object(Json image) { return Json{{"note", "n"}, {"image", std::move(image)}}; }

TEST(ToolResult, SplitsOnlyAValidImageIntoItsOwnItem) {
  struct Case {
    const char* name;
    Json value;
    // Expected length of the content array: 2 is the text plus an image item, 1 is the text alone.
    std::size_t items;
  };
  // With its space or line feed, the bad data is eight characters long, a multiple of four as
  // base64 requires, so a length check alone would let it through. The number 5 checks that data
  // of another type is turned down without an exception.
  const std::vector<Case> cases = {
      {"png", image_object({{"mimeType", "image/png"}, {"data", "iVBORw0KGgo="}}), 2},
      {"jpeg", image_object({{"mimeType", "image/jpeg"}, {"data", "/9j/4AAQ"}}), 2},
      {"gif", image_object({{"mimeType", "image/gif"}, {"data", "R0lGOD"}}), 1},
      {"space in data", image_object({{"mimeType", "image/png"}, {"data", "iVBO Rw0"}}), 1},
      {"line feed in data", image_object({{"mimeType", "image/png"}, {"data", "iVBO\nRw0"}}), 1},
      {"data not text", image_object({{"mimeType", "image/png"}, {"data", 5}}), 1},
  };
  for (const auto& c : cases) {
    const Json result = tool_result(c.value);
    EXPECT_EQ(result["content"].size(), c.items) << c.name;
    // An unusable image does not make the call a failure; the result merely has no image item.
    EXPECT_EQ(result["isError"], false) << c.name;
    // Whatever is not a valid image stays in the structured content, key included.
    EXPECT_EQ(result["structuredContent"].contains("image"), c.items == 1) << c.name;
  }
  // Comparing the whole dump also proves that a failed call carries no structuredContent.
  const Json failed = tool_result(fail(NativeError::invalid("Enable local MCP automation in Velmar")));
  EXPECT_EQ(failed.dump(),
            R"({"content":[{"text":"Enable local MCP automation in Velmar","type":"text"}],"isError":true})");
}

// A tool's object reaches the client as text the way every message of this
// server is written: compact, keys in byte order.
TEST(ToolResult, TheTextOfAnObjectHasItsKeysInByteOrder) {
  const Json value{{"b", 1}, {"a", {{"z", true}, {"y", nullptr}}}};
  EXPECT_EQ(tool_result(value)["content"][0]["text"], R"({"a":{"y":null,"z":true},"b":1})");
  const Json pictured = image_object({{"mimeType", "image/png"}, {"data", "iVBORw0KGgo="}});
  // The image has left the text too, so its base64 is not sent a second time there.
  EXPECT_EQ(tool_result(pictured)["content"][0]["text"], R"({"note":"n"})");
}

// The output limit counts the line feed: a line that exactly fills it is
// sent, one byte more is not.
TEST(StdioServer, ALineThatExactlyFillsTheOutputLimitIsSent) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string answer = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n";
  // The answer is 36 characters plus the line feed, so the limits are 37 and 36. At 36 the text
  // would fit without its line feed, which is the case a check that forgot that byte would get
  // wrong.
  for (const std::size_t limit : {answer.size(), answer.size() - 1}) {
    std::string written;
    auto server = std::make_shared<StdioServer>(
        [](const std::string&, const Json&, const std::atomic<bool>&) -> Result<Json, NativeError> { return Json(); },
        [&](const std::string& line) {
          written = line;
          return true;
        },
        limit);
    ASSERT_TRUE(server->handle_line(ping));
    // The error line is itself longer than 36 bytes, so it has to go out in spite of the limit
    // that caused it.
    if (limit == answer.size()) EXPECT_EQ(written, answer);
    else EXPECT_EQ(Json::parse(written)["error"]["code"], -32000) << written;
  }
}

// Each call runs on a thread that `top -H` and debuggers show by its job.
TEST(StdioServer, EachCallRunsOnAThreadNamedForTheStdioMode) {
  std::mutex mutex;
  std::condition_variable written;
  std::vector<std::string> lines;
  auto server = std::make_shared<StdioServer>(
      [](const std::string&, const Json&, const std::atomic<bool>&) -> Result<Json, NativeError> {
        // On Linux the call needs room for 16 bytes, terminator included, and fails with less. The
        // zero fill leaves an empty string on failure. The handler runs on the call's thread, so
        // pthread_self names the thread under test.
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        return Json(std::string(name));
      },
      [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        written.notify_all();
        return true;
      });
  const auto init = Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                         {"params", {{"protocolVersion", "2025-11-25"}, {"capabilities", Json::object()},
                                     {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}};
  ASSERT_TRUE(server->handle_line(init.dump()));
  ASSERT_TRUE(server->handle_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  ASSERT_TRUE(server->handle_line(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"velmar_get_workspace"}})"));
  // Taken after the last handle_line, because the writer locks the same mutex and could not finish
  // while the test held it.
  std::unique_lock lock(mutex);
  // Two lines are due: the answers to initialize and to the call. The notification has no id and
  // gets none. The time limit turns a lost answer into a failure instead of a hang.
  ASSERT_TRUE(written.wait_for(lock, std::chrono::seconds(10), [&] { return lines.size() == 2; }));
  // The kernel keeps 15 bytes of a thread's name.
  EXPECT_EQ(Json::parse(lines[1])["result"]["content"][0]["text"], "\"velmar-mcp-stdi\"");
}

TEST(StdioServer, AnAnswerOverTheOutputLimitBecomesAnErrorWithTheSameId) {
  std::mutex mutex;
  std::condition_variable written;
  std::vector<std::string> lines;
  auto server = std::make_shared<StdioServer>(
      [](const std::string&, const Json&, const std::atomic<bool>&) -> Result<Json, NativeError> {
        // 2 MiB of payload against the limit of 1 MiB passed below.
        return Json{{"blob", std::string(2u << 20, 'x')}};
      },
      [&](const std::string& line) {
        std::lock_guard lock(mutex);
        // Keeps a huge line out of failure messages. Should one get through, "(long)" is not JSON
        // and the parse below throws.
        lines.push_back(line.size() > 1000 ? "(long)" : line);
        written.notify_all();
        return true;
      },
      1u << 20);
  const auto init = Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                         {"params", {{"protocolVersion", "2025-11-25"}, {"capabilities", Json::object()},
                                     {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}};
  ASSERT_TRUE(server->handle_line(init.dump()));
  ASSERT_TRUE(server->handle_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  ASSERT_TRUE(server->handle_line(R"({"jsonrpc":"2.0","id":"big","method":"tools/call","params":{"name":"velmar_read_document"}})"));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(written.wait_for(lock, std::chrono::seconds(60), [&] { return lines.size() == 2; }));
  const auto answer = Json::parse(lines[1]);
  EXPECT_EQ(answer["id"], "big");
  EXPECT_EQ(answer["error"]["code"], -32000);
}

TEST(StdioServer, ARequestNestedTooDeeplyIsInvalidJsonAndNothingRuns) {
  bool ran = false;
  std::vector<std::string> lines;
  auto server = std::make_shared<StdioServer>(
      [&](const std::string&, const Json&, const std::atomic<bool>&) -> Result<Json, NativeError> {
        ran = true;
        return Json::object();
      },
      [&](const std::string& line) {
        lines.push_back(line);
        return true;
      },
      1u << 20);
  // The brackets are balanced and the two braces close params and the request, so the text is well
  // formed and its depth is the one thing to refuse.
  const std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"arguments":)" +
                           std::string(50000, '[') + std::string(50000, ']') + "}}";
  ASSERT_TRUE(server->handle_line(deep));
  ASSERT_EQ(lines.size(), 1u);
  const auto answer = Json::parse(lines[0]);
  // -32700 is the parse error of JSON-RPC. No initialize was sent, so this also shows that parsing
  // fails before the state of the session matters.
  EXPECT_EQ(answer["error"]["code"], -32700);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velmar::automation
