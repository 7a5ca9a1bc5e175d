// The stream reader over a real pipe: cutting lines, the byte limit, the
// last line without a newline, the watchdog's progress record and the
// bounded queue of requests for the agent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "agents/pump.hpp"

namespace velmar::agents {
namespace {

// What one pass of the reader leaves behind, copied out so that a test can look at it after the
// pipe, the clock and the flags are gone.
struct Read {
  Result<LiveOutput, NativeError> result;
  std::vector<std::string> events;
  std::vector<std::string> requests;
  bool progressed = false;
  bool tools_pending = false;
  bool terminal = false;
};

// Writes `bytes` into a pipe from another thread and reads it to its end.
// The progress record starts a second before the clock's reading, which
// does not move while reading: progress sets it to that reading.
Read read_all(Decoder decoder, const std::string& bytes, std::uint64_t limit = kLiveStreamLimit) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  // Writing needs its own thread because a pipe holds a limited amount, commonly 64 KiB on Linux.
  // The case with 200000 empty lines would otherwise block before reading began.
  std::thread writer([&, fd = fds[1]] {
    // write() may take just part of the bytes, so the loop advances by what was accepted.
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  ManualClock clock;
  clock.advance(std::chrono::seconds(5));
  LiveFlags flags;
  Progress progress;
  // One second behind the clock, so the record equals clock.now() at the end only if the reader
  // moved it.
  progress.last_progress = clock.now() - std::chrono::seconds(1);
  RequestChannel channel;
  std::vector<std::string> events;
  auto r = read_stream(decoder, fds[0], limit, flags, progress, [&](const LiveEvent& e) { events.push_back(e.kind + ":" + e.text); },
                       channel, clock);
  // The read end stays open until the writer is done, as writing to a pipe without a reader raises
  // SIGPIPE. Where the reader gives up early, the remaining bytes must fit into the pipe, or this
  // join would wait for good.
  writer.join();
  ::close(fds[0]);
  std::vector<std::string> requests;
  while (auto line = channel.receive(std::chrono::milliseconds(0))) requests.push_back(*line);
  // The values follow the field order of Read. Comparing with the clock is exact, because nothing
  // advances it after the setup.
  return {std::move(r), events, requests, progress.last_progress == clock.now(), progress.tools_pending,
          flags.terminal.load()};
}

const std::string kInit = R"({"type":"system","subtype":"init","session_id":"s1"})";
// One piece of reply text, which the decoder turns into the event "delta:Hi".
const std::string kDelta =
    R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Hi"}}})";
const std::string kResult = R"({"type":"result","subtype":"success","is_error":false,"result":"Hi"})";

// Four ways of cutting up the same three records. Text and events must come out alike, and just
// the terminal flag differs.
TEST(StreamReader, LinesEndingsAndTheLastLineWithoutNewline) {
  struct Case {
    std::string name;
    std::string bytes;
    bool terminal;  // seen while reading; the reader's thread sets it at the end anyway
  };
  const Case cases[] = {
      {"newlines", kInit + "\n" + kDelta + "\n" + kResult + "\n", true},
      {"carriage returns and empty lines", kInit + "\r\n\n\r\n" + kDelta + "\r\n" + kResult + "\r\n", true},
      {"final record without newline", kInit + "\n" + kDelta + "\n" + kResult, false},
      {"many empty lines between records", kInit + "\n" + std::string(200000, '\n') + kDelta + "\n" + kResult + "\n",
       true},
  };
  for (const auto& c : cases) {
    auto read = read_all(Decoder::claude(false), c.bytes);
    ASSERT_TRUE(read.result) << c.name << ": " << read.result.error().text();
    EXPECT_EQ(read.result->text, "Hi") << c.name;
    EXPECT_EQ(read.events, (std::vector<std::string>{"activity:Starting from saved history", "delta:Hi"})) << c.name;
    // Without a closing newline the last record is complete only once the stream ends, so the flag
    // is still unset when the reader returns, though the result itself is accepted.
    EXPECT_EQ(read.terminal, c.terminal) << c.name;
  }
}

TEST(StreamReader, FailuresEndTheReader) {
  struct Case {
    std::string name;
    // A function that makes the decoder, so that a case starts with a fresh one and carries over
    // no state.
    std::function<Decoder()> decoder;
    std::string bytes;
    std::uint64_t limit;
    std::string expected;  // message or limit text
  };
  const auto claude = [] { return Decoder::claude(false); };
  const auto codex = [] {
    return Decoder::codex(std::nullopt, "/run/x", {{"command", "/v"}}, "P", "P", std::nullopt);
  };
  std::string asks;
  // Nine requests with ids 10 to 18. Nothing takes entries from the channel while the reader runs,
  // so what the decoder queues for the agent piles up until there is no room.
  for (int i = 0; i < 9; ++i) asks += R"({"id":)" + std::to_string(10 + i) + R"(,"method":"approve"})" + "\n";
  // The nested brackets are balanced and so valid JSON; it is their depth of 200 that is refused.
  // The limit of kInit.size() + 5 admits the first line, its newline and four more bytes, so the
  // second record crosses it.
  const Case cases[] = {
      {"not JSON", claude, kInit + "\n{oops\n" + kResult + "\n", kLiveStreamLimit,
       "The provider returned a malformed stream event"},
      {"nested too deeply", claude, std::string(200, '[') + std::string(200, ']') + "\n", kLiveStreamLimit,
       "The provider returned a malformed stream event"},
      {"no final record", claude, kInit + "\n" + kDelta + "\n", kLiveStreamLimit,
       "The provider stream ended before a terminal response"},
      {"over the byte limit", claude, kInit + "\n" + kResult + "\n", kInit.size() + 5,
       "AI CLI response output exceeded its bounded stream limit. Narrow your request."},
      {"handshake cut off", codex, R"({"id":0,"result":{}})", kLiveStreamLimit,
       "Provider stream ended during its handshake"},
      {"more requests than the queue holds", codex, asks, kLiveStreamLimit, "The provider sent too many requests"},
  };
  for (const auto& c : cases) {
    auto read = read_all(c.decoder(), c.bytes, c.limit);
    ASSERT_FALSE(read.result) << c.name;
    const auto& e = read.result.error();
    // An error for a reached limit keeps its text in another field than the rest, so the right one
    // is picked before comparing.
    EXPECT_EQ(e.code == NativeError::Code::LimitReached ? e.limit : e.message, c.expected) << c.name;
  }
}

// Separates output that counts as progress from output that does not. A stream of refused requests
// or empty pieces must not keep a stuck run alive.
TEST(StreamReader, ProgressForTheWatchdog) {
  struct Case {
    std::string name;
    std::function<Decoder()> decoder;
    std::string bytes;
    bool progress;
    bool tools_pending;
  };
  const auto claude = [] { return Decoder::claude(false); };
  const auto codex = [] {
    return Decoder::codex(std::nullopt, "/run/x", {{"command", "/v"}}, "P", "P", std::nullopt);
  };
  const std::string tool =
      R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"tool_use","id":"t1"}}})";
  // Names a tool "zz" that was not started in this stream, so its result settles nothing.
  const std::string unknown_result = R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"zz"}]}})";
  const std::string empty_thinking =
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":""}}})";
  // A started tool counts as progress and stays pending, and the final result clears it. The
  // handshake answer is followed by an empty line, which must not disturb the record.
  const Case cases[] = {
      {"a refused agent request only", codex, R"({"id":9,"method":"item/commandExecution/requestApproval"})" "\n",
       false, false},
      {"a handshake answer", codex, R"({"id":0,"result":{}})" "\n" "\n", true, false},
      {"an unknown tool's result", claude, unknown_result + "\n", false, false},
      {"empty thinking", claude, empty_thinking + "\n", false, false},
      {"a running tool", claude, tool + "\n", true, true},
      {"a running tool, then the result", claude, tool + "\n" + kResult + "\n", true, false},
  };
  for (const auto& c : cases) {
    // The reader's result is not checked, since just the last case has a final record and the
    // others end in an error.
    auto read = read_all(c.decoder(), c.bytes);
    EXPECT_EQ(read.progressed, c.progress) << c.name;
    EXPECT_EQ(read.tools_pending, c.tools_pending) << c.name;
  }
}

}  // namespace
}  // namespace velmar::agents
