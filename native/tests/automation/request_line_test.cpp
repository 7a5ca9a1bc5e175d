// The request check shared by the socket server and its client, and the
// response line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>

#include "automation/request_line.hpp"
#include "automation/tool_list.hpp"
#include "support/platform_words.hpp"

namespace velmar::automation {
namespace {

// One row of the table below. When code is null the line must be accepted and message is not read.
struct Case {
  const char* name;
  std::string line;
  const char* code;  // nullptr: accepted
  const char* message;
};

std::string with(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","tool":"velmar_get_workspace","arguments":{})" + extra + "}";
}

TEST(ParseRequest, AcceptsOrRefusesEachShape) {
  const char* bad_id = "Invalid request id or arguments";
  const char* shape = "Expected a JSON request object";
  // The two messages mark two stages. A line that is not an object with exactly the expected keys,
  // or whose id is not text, gets the shape message. A line of the right shape with a value out of
  // bounds gets the id message, and that includes arguments that are an array or null. The last
  // row also breaks the 64-character client limit, yet it must report the size, so the length of
  // the line is checked first.
  const std::vector<Case> cases = {
      {"plain", with("a"), nullptr, nullptr},
      {"id of 128 bytes", with(std::string(128, 'x')), nullptr, nullptr},
      {"id of 129 bytes", with(std::string(129, 'x')), "invalid_request", bad_id},
      {"empty id", with(""), "invalid_request", bad_id},
      {"tab in id", with("a\\tb"), "invalid_request", bad_id},
      {"C1 control in id", with("a\\u0085b"), "invalid_request", bad_id},
      {"DEL in id", with("a\\u007fb"), "invalid_request", bad_id},
      {"client of 64 characters", with("a", R"(,"client":")" + std::string(64, 'c') + "\""), nullptr, nullptr},
      {"client of 64 non-ASCII characters", with("a", R"(,"client":")" + [] {
         // Each é takes two bytes in UTF-8, so this name is 128 bytes long and still accepted: the
         // client limit counts characters, not bytes.
         std::string s;
         for (int i = 0; i < 64; ++i) s += "é";
         return s;
       }() + "\""), nullptr, nullptr},
      {"client of 65 characters", with("a", R"(,"client":")" + std::string(65, 'c') + "\""), "invalid_request", bad_id},
      {"client of spaces", with("a", R"(,"client":"   ")"), "invalid_request", bad_id},
      {"client of no-break and ideographic spaces", with("a", R"(,"client":"\u00a0\u3000\u2003")"),
       "invalid_request", bad_id},
      {"client with spaces around a name", with("a", R"(,"client":"\u00a0Tool ")"), nullptr, nullptr},
      {"arguments as array", R"({"id":"a","tool":"velmar_get_workspace","arguments":[]})", "invalid_request", bad_id},
      {"arguments null", R"({"id":"a","tool":"velmar_get_workspace","arguments":null})", "invalid_request", bad_id},
      {"extra key", with("a", R"(,"x":1)"), "invalid_request", shape},
      {"duplicate key", R"({"id":"a","id":"b","tool":"velmar_get_workspace","arguments":{}})", "invalid_request", shape},
      {"missing arguments", R"({"id":"a","tool":"velmar_get_workspace"})", "invalid_request", shape},
      {"id as number", R"({"id":1,"tool":"velmar_get_workspace","arguments":{}})", "invalid_request", shape},
      {"array", R"([{"id":"a","tool":"velmar_get_workspace","arguments":{}}])", "invalid_request", shape},
      {"not JSON", "{nope", "invalid_request", shape},
      {"invalid UTF-8", "{\"id\":\"\xff\",\"tool\":\"velmar_get_workspace\",\"arguments\":{}}", "invalid_request", shape},
      {"tool in other case", R"({"id":"a","tool":"VELMAR_GET_WORKSPACE","arguments":{}})", "unknown_tool",
       "This automation tool is not supported"},
      {"over 1 MiB", with("a", R"(,"client":")" + std::string(1024 * 1024, 'c') + "\""), "invalid_request",
       "Request exceeds 1 MiB"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_request(c.line);
    if (!c.code) {
      EXPECT_TRUE(parsed) << c.name;
      continue;
    }
    // Stops the test here, since reading error() below needs a refused result.
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), (RpcError{c.code, c.message})) << c.name;
  }
}

TEST(ParseRequest, KeepsArgumentsUnchangedInTheirOrder) {
  auto parsed = parse_request(R"({"arguments":{"z":1,"a":{"y":[1,2]}},"id":"a","tool":"velmar_read_document"})");
  ASSERT_TRUE(parsed);
  // "z" stays ahead of "a", so the arguments must be held in a type that keeps insertion order.
  // Sorted keys would fail this comparison.
  EXPECT_EQ(parsed->arguments.dump(), R"({"z":1,"a":{"y":[1,2]}})");
}

TEST(SalvageId, EchoesOnlyShortCleanTextIds) {
  // parse_request would refuse this line for its extra key, but the id can still be recovered so
  // that the error reply names the request it belongs to.
  EXPECT_EQ(salvage_id(R"({"id":"mine","x":1})"), "mine");
  EXPECT_EQ(salvage_id(R"({"id":7})"), "");
  EXPECT_EQ(salvage_id(R"(["id"])"), "");
  // The same limit as in parse_request: 129 bytes is one too many, and the id is dropped whole
  // instead of being cut short.
  EXPECT_EQ(salvage_id(R"({"id":")" + std::string(129, 'x') + "\"}"), "");
  EXPECT_EQ(salvage_id("not json"), "");
}

TEST(ResponseLine, CarriesResultOrErrorAndRefusesOversizedAnswers) {
  EXPECT_EQ(response_line("a", Json{{"k", 1}}), "{\"id\":\"a\",\"result\":{\"k\":1}}\n");
  // An empty id is still written out, so a reply to a line whose id could not be recovered keeps
  // the same form.
  EXPECT_EQ(response_line("", RpcError{"busy", "Too many automation requests"}),
            "{\"id\":\"\",\"error\":{\"code\":\"busy\",\"message\":\"Too many automation requests\"}}\n");
  // 10 MiB goes through whole; 65 MiB becomes the oversized form.
  EXPECT_EQ(response_line("a", Json(std::string(10 << 20, 'x'))).size(), (10u << 20) + 23);
  // The replacement must be valid JSON and keep the id, so the caller can still match it to its
  // request.
  const auto big = Json::parse(response_line("a", Json(std::string(65 << 20, 'x'))));
  EXPECT_EQ(big["error"]["code"], "response_too_large");
  EXPECT_EQ(big["id"], "a");
}

TEST(ResponseLine, TheLineStaysBelow64MiBToTheByte) {
  // {"id":"a","result":"…"} around the text: 22 bytes.
  const std::size_t room = kMaxResponseBytes - 1 - 22;
  // The text fills the line to kMaxResponseBytes - 1, and the newline brings the size to exactly
  // kMaxResponseBytes.
  EXPECT_EQ(response_line("a", Json(std::string(room, 'x'))).size(), kMaxResponseBytes);
  // One more byte makes the line reach the limit before its newline, and that is already refused.
  const auto over = Json::parse(response_line("a", Json(std::string(room + 1, 'x'))));
  EXPECT_EQ(over["error"]["code"], "response_too_large");
}

// An answer too large for the socket is given up as it is written out,
// never built whole first: in a child with room for the limit but not for
// the whole text, the oversized form still comes back.
TEST(ResponseLine, AnOversizedAnswerIsNeverBuiltWhole) {
  // Each byte is written as six ("\u0001"): 24 MiB of them make 144 MiB.
  const Outcome answer = Json(std::string(24u << 20, '\x01'));
  // The memory limit is set in a child because it would otherwise stay in force for the other
  // tests. The answer is built before the fork, so it already counts as memory in use when the
  // child measures itself.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The first number in statm is the total program size in pages, while RLIMIT_AS takes bytes,
    // hence the multiplication by the page size.
    const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit room{in_use + (192u << 20), in_use + (192u << 20)};
    // The child leaves through _exit, so it runs no exit handlers or test reporting inherited from
    // the parent. If statm could not be read, pages stays 0 and the child reports 2 instead of
    // running under a wrong limit.
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &room) != 0) ::_exit(2);
    try {
      const std::string line = response_line("a", answer);
      ::_exit(line.find("response_too_large") != std::string::npos ? 0 : 3);
    } catch (const std::bad_alloc&) {
      ::_exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no limit set, 3: not the oversized form, 4: the whole text was built";
}

TEST(ToolList, HoldsThe39ToolsAndTheNameSetMatchesTheList) {
  const auto tools = Json::parse(tool_list_json());
  ASSERT_EQ(tools.size(), 39u);
  // Both sizes must hold before the loop, which uses one index for the two lists.
  ASSERT_EQ(tool_names().size(), 39u);
  for (std::size_t i = 0; i < tools.size(); ++i) {
    // Compared position by position, so the names must be in the same order as the list, not
    // merely the same set.
    EXPECT_EQ(tools[i]["name"], tool_names()[i]);
    EXPECT_EQ(tools[i]["inputSchema"]["additionalProperties"], false) << tools[i]["name"];
    EXPECT_EQ(tools[i]["annotations"].size(), 4u);
  }
  EXPECT_EQ(tools.front()["name"], "velmar_save_structured_canvas");
  EXPECT_EQ(tools.back()["name"], "velmar_unschedule_document");
  // Matching is exact: a single capital letter makes the name unknown.
  EXPECT_FALSE(is_tool_name("velmar_Get_workspace"));
}

// The Planner tools tell the AI tool which calendars they leave alone, in the
// desktop's own word; no description keeps the Mac's or an unfilled word.
TEST(ToolList, DescriptionsNameTheDesktopCalendarFromTheTable) {
  const auto tools = Json::parse(tool_list_json());
  // Built from the same constant the descriptions should draw on, so the test follows the table if
  // the word changes.
  const std::string events = platform_words::kDesktopCalendar + " events";
  std::size_t naming = 0;
  for (const auto& tool : tools) {
    const auto& text = tool["description"].get_ref<const std::string&>();
    EXPECT_EQ(text.find("Apple"), std::string::npos) << tool["name"];
    EXPECT_EQ(text.find("${"), std::string::npos) << tool["name"];
    if (text.find(events) != std::string::npos) ++naming;
  }
  // An exact count, so it fails if a description loses the phrase and also if another tool gains
  // it.
  EXPECT_EQ(naming, 3u);
  // Index 36 is the 37th of the 39 tools, so moving a tool in the list also means changing this
  // index.
  EXPECT_EQ(tools[36]["description"],
            "Read local Planner document assignments, optionally for one date. Does not expose or modify " + events + ".");
}

}  // namespace
}  // namespace velmar::automation
