// The socket client of the stdio mode, against the real server and against
// a scripted server that misbehaves on purpose.
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <thread>

#include "automation/bridge_fixture.hpp"
#include "automation/socket_client.hpp"

namespace velmar::automation::testing {
namespace {

using namespace std::chrono_literals;

// Listens on a private socket and answers one connection with `reply`, where
// "{id}" stands for the id the client sent; without a reply it holds the
// connection until the client leaves. `line` is the request line it read.
class ScriptedServer {
 public:
  ScriptedServer(const fs::path& socket, std::optional<std::string> reply) {
    fs::create_directories(socket.parent_path());
    fs::permissions(socket.parent_path(), fs::perms(0700));
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, socket.c_str());
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    fs::permissions(socket, fs::perms(0600));
    ::listen(listener_.get(), 1);
    thread_ = std::thread([this, reply] {
      UniqueFd conn(::accept(listener_.get(), nullptr, nullptr));
      char c;
      while (::recv(conn.get(), &c, 1, 0) == 1 && c != '\n') line_ += c;
      if (!reply) {
        while (::recv(conn.get(), &c, 1, 0) == 1) {
        }
        return;
      }
      std::string out = *reply;
      if (auto at = out.find("{id}"); at != std::string::npos)
        out.replace(at, 4, Json::parse(line_)["id"].get<std::string>());
      write_all(conn.get(), out);
    });
  }
  ~ScriptedServer() { join(); }
  // The request line, once the connection is over.
  const std::string& line() {
    join();
    return line_;
  }

 private:
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  UniqueFd listener_;
  std::thread thread_;
  std::string line_;
};

TEST(SocketClient, RefusesEndpointsThatAreNotPrivate) {
  TempDir dir;
  const auto socket = dir.path / "s" / "bridge.sock";
  std::atomic<bool> cancel{false};
  {
    ScriptedServer server(socket, "");
    fs::permissions(socket.parent_path(), fs::perms(0755));
    auto r = socket_request(socket, "velmar_get_workspace", Json::object(), cancel);
    EXPECT_EQ(r.error().text(), "MCP endpoint must be an owner-only socket in a private directory");
    fs::permissions(socket.parent_path(), fs::perms(0700));
    fs::permissions(socket, fs::perms(0666));
    r = socket_request(socket, "velmar_get_workspace", Json::object(), cancel);
    EXPECT_EQ(r.error().text(), "MCP endpoint must be an owner-only socket in a private directory");
    fs::permissions(socket, fs::perms(0600));
    if (::geteuid() == 0) {  // only root can hand a file to another user
      ASSERT_EQ(::lchown(socket.c_str(), 65534, 65534), 0);
      r = socket_request(socket, "velmar_get_workspace", Json::object(), cancel);
      EXPECT_EQ(r.error().text(), "MCP endpoint must be an owner-only socket in a private directory");
      ASSERT_EQ(::lchown(socket.c_str(), 0, 0), 0);
    }
    // An unknown tool never reaches the server.
    r = socket_request(socket, "velmar_nope", Json::object(), cancel);
    EXPECT_EQ(r.error().text(), "This automation tool is not supported");
    // Release the scripted server.
    (void)socket_request(socket, "velmar_get_workspace", Json::object(), cancel);
  }
  // A leftover socket with nobody listening.
  auto r = socket_request(socket, "velmar_get_workspace", Json::object(), cancel);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().operation, "Connect to Velmar");
}

// Switched off, the app serves no socket: the client says what the user can
// do about it, not the operating system's word for a missing file.
TEST_F(BridgeTest, WithAutomationOffTheCallSaysToEnableIt) {
  McpState& state = start();
  ASSERT_TRUE(state.enable(false));
  ASSERT_FALSE(fs::exists(socket_path()));
  std::atomic<bool> cancel{false};
  auto r = socket_request(socket_path(), "velmar_get_workspace", Json::object(), cancel);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Enable local MCP automation in Velmar");
}

// Never switched on since the session began (a fresh login empties the
// runtime folder), the endpoint's folder is missing too: the same answer.
TEST(SocketClient, WithAutomationNeverOnTheCallSaysToEnableIt) {
  TempDir dir;
  std::atomic<bool> cancel{false};
  auto r = socket_request(dir.path / "velmar" / "mcp-release" / "bridge.sock", "velmar_get_workspace", Json::object(), cancel);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Enable local MCP automation in Velmar");
}

TEST(SocketClient, TurnsEveryReplyShapeIntoAValueOrItsError) {
  struct Case {
    const char* name;
    std::string reply;
    std::optional<Json> value;
    std::string error;
  };
  const std::string long_message(600, 'm');
  const std::vector<Case> cases = {
      {"result", R"({"id":"{id}","result":{"a":1}})" "\n", Json{{"a", 1}}, ""},
      {"null result", R"({"id":"{id}","result":null})" "\n", Json(nullptr), ""},
      {"other id", R"({"id":"other","result":1})" "\n", std::nullopt, "MCP response id does not match"},
      {"error without text", R"({"id":"{id}","error":{"message":5}})" "\n", std::nullopt, "Velmar automation failed"},
      {"long error", R"({"id":"{id}","error":{"code":"x","message":")" + long_message + "\"}}\n", std::nullopt,
       std::string(512, 'm')},
      {"no result", R"({"id":"{id}"})" "\n", std::nullopt, "MCP response has no result"},
      {"closed early", "", std::nullopt, "Velmar closed the automation connection before replying"},
      {"two lines", R"({"id":"{id}","result":1})" "\nmore\n", std::nullopt, "Invalid MCP response framing"},
      {"not JSON", "nope\n", std::nullopt, "Invalid MCP JSON response"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto socket = dir.path / "s" / "bridge.sock";
    ScriptedServer server(socket, c.reply);
    std::atomic<bool> cancel{false};
    auto r = socket_request(socket, "velmar_get_workspace", Json::object(), cancel);
    if (c.value) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().text();
      EXPECT_EQ(*r, *c.value) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().text(), c.error) << c.name;
    }
  }
}

// Requests the server would refuse, and paths that name no private endpoint,
// end before any connection: the private socket here is bound but never
// listens, so a client that connected would be told "Connect to Velmar".
TEST(SocketClient, RefusesBeforeConnecting) {
  TempDir dir;
  std::ofstream(dir.path / "plain") << "x";
  const auto bound = dir.path / "s" / "bridge.sock";
  fs::create_directories(bound.parent_path());
  fs::permissions(bound.parent_path(), fs::perms(0700));
  UniqueFd never_listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, bound.c_str());
  ASSERT_EQ(::bind(never_listening.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  fs::permissions(bound, fs::perms(0600));
  std::atomic<bool> cancel{false};
  const Json big{{"body", std::string(1024 * 1024, 'a')}};
  struct Case {
    const char* name;
    fs::path socket;
    const char* tool;
    Json arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no folder in the path", "bridge.sock", "velmar_get_workspace", Json::object(), "Invalid MCP socket path"},
      {"a file where the folder should be", dir.path / "plain" / "bridge.sock", "velmar_get_workspace", Json::object(),
       "Inspect MCP socket failed for " + (dir.path / "plain" / "bridge.sock").string() +
           ": Not a directory (os error 20)"},
      {"a request over 1 MiB", bound, "velmar_get_workspace", big, "Request exceeds 1 MiB"},
      {"a tool name of another case", bound, "velmar_Get_workspace", Json::object(), "This automation tool is not supported"},
  };
  for (const auto& c : cases) {
    auto r = socket_request(c.socket, c.tool, c.arguments, cancel);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), c.error) << c.name;
  }
}

// The line on the wire: compact, keys in byte order, no client name, and an
// id of this process with a counter that moves on with every call.
TEST(SocketClient, SendsTheRequestLineTheServerExpects) {
  TempDir dir;
  std::atomic<bool> cancel{false};
  std::vector<std::uint64_t> numbers;
  for (int i = 0; i < 2; ++i) {
    const auto socket = dir.path / ("s" + std::to_string(i)) / "bridge.sock";
    ScriptedServer server(socket, R"({"id":"{id}","result":1})" "\n");
    ASSERT_TRUE(socket_request(socket, "velmar_read_document", Json{{"path", "/a.md"}}, cancel));
    const std::string prefix = R"({"arguments":{"path":"/a.md"},"id":"stdio-)" + std::to_string(::getpid()) + "-";
    const std::string& line = server.line();
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const auto end = line.find('"', prefix.size());
    ASSERT_NE(end, std::string::npos) << line;
    EXPECT_EQ(line.substr(end), R"(","tool":"velmar_read_document"})");
    numbers.push_back(std::stoull(line.substr(prefix.size(), end - prefix.size())));
  }
  EXPECT_GT(numbers[1], numbers[0]);
}

// A server that never answers: the wait ends at its deadline (shortened
// here), and a server that sends more than 64 MiB without a line end is cut
// off at the limit rather than buffered on.
TEST(SocketClient, BoundsTheWaitAndTheResponseSize) {
  TempDir dir;
  std::atomic<bool> cancel{false};
  {
    ScriptedServer silent(dir.path / "quiet" / "bridge.sock", std::nullopt);
    auto r = socket_request(dir.path / "quiet" / "bridge.sock", "velmar_get_workspace", Json::object(), cancel, 300ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Velmar automation response timed out");
  }
  ScriptedServer flood(dir.path / "flood" / "bridge.sock", std::string(64u * 1024 * 1024 + 1, 'x'));
  auto r = socket_request(dir.path / "flood" / "bridge.sock", "velmar_get_workspace", Json::object(), cancel);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, NativeError::Code::LimitReached) << r.error().text();
}

// A socket that passes the owner check but is served by another user's
// process: the client hangs up before sending anything.
TEST(SocketClient, RefusesAServerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can serve as another user";
  TempDir dir;
  const auto socket = dir.path / "s" / "bridge.sock";
  fs::create_directories(socket.parent_path());
  fs::permissions(socket.parent_path(), fs::perms(0700));
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, socket.c_str());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  fs::permissions(socket, fs::perms(0600));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The listening process's credentials are what the client sees.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    if (::listen(listener.get(), 1) != 0) ::_exit(3);
    (void)!::write(ready[1], "r", 1);
    UniqueFd conn(::accept(listener.get(), nullptr, nullptr));
    char c;
    ::_exit(::recv(conn.get(), &c, 1, 0) == 0 ? 0 : 4);  // 0: nothing was sent
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the other user's server did not start";
  ::close(ready[0]);
  std::atomic<bool> cancel{false};
  auto r = socket_request(socket, "velmar_get_workspace", Json::object(), cancel);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "MCP server has a different owner");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2/3: the server could not start, 4: the request was sent";
}

TEST_F(BridgeTest, ClientRoundTripAndCancelAgainstTheRealServer) {
  start();
  answer_with(Json{{"answer", 42}});
  std::atomic<bool> cancel{false};
  auto r = socket_request(socket_path(), "velmar_get_workspace", Json::object(), cancel);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["answer"], 42);

  claim_only();
  std::thread canceller([&] {
    page_->wait_for("mcp-request", 2);
    cancel.store(true);
  });
  auto cancelled = socket_request(socket_path(), "velmar_get_workspace", Json::object(), cancel);
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, NativeError::Code::Cancelled);
  // The server notices the client leaving and withdraws the request.
  EXPECT_EQ(page_->wait_for("mcp-cancel", 1).size(), 1u);
}

}  // namespace
}  // namespace velmar::automation::testing
