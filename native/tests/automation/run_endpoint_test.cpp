// Private endpoints of AI runs: their own folder and socket, requests that
// carry the run, and an end that cancels and cleans up.
#include <fcntl.h>

#include <fstream>

#include "automation/bridge_fixture.hpp"
#include "automation/run_endpoint.hpp"
#include "support/child_exit.hpp"

namespace velmar::automation::testing {
namespace {

using namespace std::chrono_literals;

const Json kOwner{{"conversationId", "c1"}, {"ownerPath", "/docs/a.md"}};

std::shared_ptr<std::atomic<bool>> flag() { return std::make_shared<std::atomic<bool>>(false); }

TEST_F(BridgeTest, TwoRunsGetTheirOwnFoldersBesideTheSharedSocket) {
  start();
  const auto epoch = state_->status()->epoch;
  auto a = RunEndpoint::open(*state_, "run-a", kOwner, epoch, flag());
  auto b = RunEndpoint::open(*state_, "run-b", kOwner, epoch, flag());
  ASSERT_TRUE(a && b);
  EXPECT_NE((*a)->directory(), (*b)->directory());
  for (const auto* e : {a->get(), b->get()}) {
    EXPECT_EQ(e->directory().parent_path(), socket_path().parent_path());
    EXPECT_EQ(e->directory().filename().string().size(), 20u);
    for (const char* name : {"bridge.sock", "bridge.lock", "desktop.json"})
      EXPECT_TRUE(fs::exists(e->directory() / name)) << name;
  }
}

TEST_F(BridgeTest, ARunsRequestCarriesItsOwnerAndRequestIdButNoClient) {
  start();
  answer_with(Json{{"ok", true}});
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, flag());
  ASSERT_TRUE(run);
  (*run)->bind_agent(::getpid());  // this test plays the run's agent
  const auto line = Json{{"id", "x"}, {"tool", "velmar_get_workspace"}, {"arguments", Json::object()}, {"client", "me"}};
  EXPECT_EQ(parse_response(round_trip((*run)->socket_path(), line.dump() + "\n"))["result"]["ok"], true);
  const auto event = page_->events("mcp-request")[0].payload;
  EXPECT_EQ(event["owner"], kOwner);
  EXPECT_EQ(event["requestId"], "run-1");
  EXPECT_FALSE(event.contains("client"));
}

TEST_F(BridgeTest, EndingARunCancelsItsWaitingRequestAndRemovesItsFolder) {
  start();
  claim_only();
  auto stop = flag();
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, stop);
  ASSERT_TRUE(run);
  (*run)->bind_agent(::getpid());  // this test plays the run's agent
  const auto dir = (*run)->directory();
  // A request of the shared socket stays.
  auto shared = connect_raw(socket_path());
  write_all(shared.get(), request_line("s", "velmar_get_workspace"));
  auto fd = connect_raw((*run)->socket_path());
  write_all(fd.get(), request_line("r", "velmar_get_workspace"));
  page_->wait_for("mcp-request", 2);
  run->reset();
  EXPECT_EQ(parse_response(read_to_end(fd.get()))["error"],
            (RpcError{"cancelled", "The originating AI run ended"}.to_json()));
  EXPECT_TRUE(stop->load());
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(page_->wait_for("mcp-cancel", 1).size(), 1u);
  EXPECT_EQ(state_->registry()->with([](Registry& r) { return r.pending.size(); }).value(), 1u);
}

// Sends one request line to a socket and writes what comes back to a file.
constexpr const char* kClient = R"(import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
try:
    s.sendall(sys.argv[2].encode())
    answer = s.makefile().read()
except (BrokenPipeError, ConnectionResetError):  # closed unread
    answer = ""
open(sys.argv[3], "w").write(answer)
)";

// Starts `argv` held back until `release` is called, so that the test can
// bind the process before it does anything.
struct HeldChild {
  pid_t pid = -1;
  int gate = -1;

  explicit HeldChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      char byte;
      if (::read(fds[0], &byte, 1) == 1) ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    gate = fds[1];
  }
  void release() {
    (void)::write(gate, "x", 1);
    ::close(gate);
  }
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The run's agent (a shell) and the tool server it starts are served; a
// program of the same user that the agent did not start is not, and the
// page never hears of its request.
TEST_F(BridgeTest, ARunsEndpointServesOnlyItsAgentAndWhatTheAgentStarted) {
  start();
  answer_with(Json{{"ok", true}});
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, flag());
  ASSERT_TRUE(run);
  const fs::path client = dir_.path / "client.py", by_agent = dir_.path / "agent.out",
                 by_other = dir_.path / "other.out";
  std::ofstream(client) << kClient;
  const std::string sock = (*run)->socket_path().string();
  const std::string line = request_line("a", "velmar_get_workspace");

  // "; true" keeps the shell from replacing itself: the client is its child.
  HeldChild agent({"sh", "-c", "/usr/bin/python3 \"$0\" \"$1\" \"$2\" \"$3\"; true", client.string(), sock, line,
                   by_agent.string()});
  ASSERT_GT(agent.pid, 0);
  (*run)->bind_agent(agent.pid);
  agent.release();
  auto status = test::wait_for_child(agent.pid, 30s);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(parse_response(slurp(by_agent))["result"]["ok"], true);

  HeldChild other({"/usr/bin/python3", client.string(), sock, line, by_other.string()});
  ASSERT_GT(other.pid, 0);
  other.release();
  status = test::wait_for_child(other.pid, 30s);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(slurp(by_other), "");  // the connection was closed unanswered
  EXPECT_EQ(page_->events("mcp-request").size(), 1u);
}

TEST_F(BridgeTest, AStaleRunIsRefusedAndLeavesNoFolder) {
  start();
  const auto epoch = state_->status()->epoch;
  ASSERT_TRUE(state_->ready(true));  // the page reloaded meanwhile
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, epoch, flag());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, NativeError::Code::Cancelled);
  for (const auto& entry : fs::directory_iterator(socket_path().parent_path()))
    EXPECT_NE(entry.path().filename().string().rfind("run-", 0), 0u) << entry.path();
}

TEST_F(BridgeTest, AReplacedFolderIsNotRemovedAtTheEnd) {
  start();
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, flag());
  ASSERT_TRUE(run);
  const auto dir = (*run)->directory();
  fs::rename(dir, dir.string() + "-moved");
  fs::create_directory(dir);
  run->reset();
  EXPECT_TRUE(fs::exists(dir));
}

TEST_F(BridgeTest, ARunNoLongerCurrentIsRefusedAtAdmission) {
  start();
  auto stop = flag();
  auto run = RunEndpoint::open(*state_, "run-1", kOwner, state_->status()->epoch, stop);
  ASSERT_TRUE(run);
  (*run)->bind_agent(::getpid());  // this test plays the run's agent
  stop->store(true);
  EXPECT_EQ(parse_response(round_trip((*run)->socket_path(), request_line("a", "velmar_get_workspace")))["error"],
            (RpcError{"cancelled", "The originating AI run is no longer active"}.to_json()));
}

}  // namespace
}  // namespace velmar::automation::testing
