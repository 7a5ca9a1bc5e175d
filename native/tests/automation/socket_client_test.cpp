// The socket client of the stdio mode, against the real server and against
// a scripted server that misbehaves on purpose.
#include <thread>

#include "automation/bridge_fixture.hpp"
#include "automation/socket_client.hpp"

namespace velmar::automation::testing {
namespace {

using namespace std::chrono_literals;

// Listens on a private socket and answers one connection with `reply`, where
// "{id}" stands for the id the client sent.
class ScriptedServer {
 public:
  ScriptedServer(const fs::path& socket, std::string reply) {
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
      std::string line;
      char c;
      while (::recv(conn.get(), &c, 1, 0) == 1 && c != '\n') line += c;
      std::string out = reply;
      if (auto at = out.find("{id}"); at != std::string::npos)
        out.replace(at, 4, Json::parse(line)["id"].get<std::string>());
      write_all(conn.get(), out);
    });
  }
  ~ScriptedServer() { thread_.join(); }

 private:
  UniqueFd listener_;
  std::thread thread_;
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
