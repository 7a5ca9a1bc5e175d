// The automation socket: start-up safety checks, framing, admission and the
// wait for the interface's answer, driven through real Unix sockets.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "automation/bridge_fixture.hpp"
#include "automation/run_endpoint.hpp"
#include "automation/socket_server.hpp"
#include "fs/fs_step.hpp"
#include "support/refused_threads.hpp"

namespace velmar::automation::testing {
namespace {

using namespace std::chrono_literals;

// Drops the id, so a test that compares this value checks only the code and message of the
// refusal.
Json error_of(const std::string& line) { return parse_response(line)["error"]; }

// The names of this process's threads, as the kernel keeps them.
std::vector<std::string> thread_names() {
  // Each entry of the task folder is one live thread, and its comm file holds the name followed by
  // a line feed. A thread that ends during the walk can leave an empty name in the list, which
  // matches nothing the tests look for.
  std::vector<std::string> names;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

// The process's file-creation mask, read without setting it.
mode_t current_umask() {
  // The umask() call returns the mask only by installing another one, which every thread would
  // share until it was put back.
  std::ifstream status("/proc/self/status");
  // The six characters of "Umask:" are cut off, stoul skips the tab after them and reads the rest
  // as octal: "0022" becomes 18, which is 0022 as a mode.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  // ASSERT macros need a function that returns void, so the failure is recorded here and the
  // caller goes on with a mask of 0.
  ADD_FAILURE() << "no Umask line";
  return 0;
}

TEST_F(BridgeTest, StartPublishesAnOwnerOnlySocketAndDescriptorAndStopRemovesThem) {
  start();
  struct stat st {};
  // lstat looks at the entry itself, so a link at either path would show up as a link and not as
  // the file it leads to.
  ASSERT_EQ(::lstat(socket_path().c_str(), &st), 0);
  EXPECT_TRUE(is_owner_only(st, S_IFSOCK, 0600));
  ASSERT_EQ(::lstat(descriptor_path().c_str(), &st), 0);
  EXPECT_TRUE(is_owner_only(st, S_IFREG, 0600));
  std::ifstream in(descriptor_path());
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The whole text is compared: no spaces, no line feed at the end, and the keys in this order. A
  // new key or a change of protocol version has to be made here too.
  EXPECT_EQ(text, R"({"pid":)" + std::to_string(::getpid()) + R"(,"protocolVersion":1,"socketPath":")" +
                      socket_path().string() + "\"}");
  ASSERT_TRUE(state_->enable(false));
  EXPECT_FALSE(fs::exists(socket_path()));
  EXPECT_FALSE(fs::exists(descriptor_path()));
  // The lock file outlives the server, so finding bridge.lock in the folder does not mean that a
  // server is running.
  EXPECT_TRUE(fs::exists(socket_path().parent_path() / "bridge.lock"));
}

// Tools that list threads show what each one is for (cut to the kernel's
// 15 bytes).
TEST_F(BridgeTest, TheListenerAndEachRequestThreadCarryTheirNames) {
  start();
  // The request must stay unanswered, because its thread has to be alive when the names are read.
  claim_only();
  auto fd = connect_raw(socket_path());
  write_all(fd.get(), request_line("named", "velmar_get_workspace"));
  // Once the page has the event, the request's thread is running and waiting; reading the names
  // sooner would race with its start.
  page_->wait_for("mcp-request", 1);
  const auto names = thread_names();
  // Both expected names are exactly 15 bytes long, the most the kernel keeps besides the closing
  // zero. A longer name in the server is matched by its first 15 bytes only.
  EXPECT_GE(std::count(names.begin(), names.end(), "velmar-mcp-list"), 1) << ::testing::PrintToString(names);
  EXPECT_GE(std::count(names.begin(), names.end(), "velmar-mcp-requ"), 1) << ::testing::PrintToString(names);
}

// A request thread the system refuses leaves its connection closed without
// an answer, says so on the console, and gives its place back: the ninth
// refusal would otherwise leave no place for any later request.
TEST_F(BridgeTest, ARefusedRequestThreadClosesItsConnectionAndGivesItsPlaceBack) {
  // The page is left not ready, so the request sent after the refusals gets a fixed answer from
  // admission and needs no responder.
  start(ServerLimits{}, false);
  ::testing::internal::CaptureStderr();
  {
    // The refusal lasts as long as this object. The block ends before the last request, whose
    // thread has to start normally.
    velmar::testing::RefusedThreads refused({"MCP request worker"});
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(round_trip(socket_path(), request_line("r" + std::to_string(i), "velmar_get_workspace")), "") << i;
    // An empty reply is also what a connection beyond the limit gets, so the replies alone prove
    // little. Nine counted refusals show that the ninth connection still got as far as starting a
    // thread, which needs the first eight places to have been given back.
    EXPECT_EQ(refused.refused(), 9);
  }
  // The listener serves one connection at a time, so this answer comes
  // after every refusal has been written.
  EXPECT_EQ(error_of(round_trip(socket_path(), request_line("after", "velmar_get_workspace"))),
            (RpcError{"not_ready", "The Velmar workspace is still loading"}.to_json()));
  const std::string console = ::testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  // Only messages at the start of a line count, hence the line feed in the search text. Stepping
  // one past each match keeps find from returning the same one forever. A message at the very
  // start of the capture has no line feed before it and is added below: two messages in a row give
  // one match here and one there.
  for (std::size_t at = 0; (at = console.find("\nMCP request worker could not start: ", at)) != std::string::npos; ++at)
    ++lines;
  if (console.starts_with("MCP request worker could not start: ")) ++lines;
  EXPECT_EQ(lines, 9u) << console;
}

// A folder flush that fails once the descriptor is in place does not stop
// the start; the console says which step it was.
TEST_F(BridgeTest, AFailedFlushOfThePublishedDescriptorsFolderIsOnlyReported) {
  // The hook gets the name of each file system step and returns the errno it should fail with, or
  // 0 to let it run. Only the folder flush fails here.
  set_fs_step_hook([](std::string_view step) { return step == "Sync directory" ? EIO : 0; });
  ::testing::internal::CaptureStderr();
  auto server = Server::start_at(page_, std::make_shared<Guarded<Registry>>(), descriptor_path(), socket_path(), nullptr);
  const std::string console = ::testing::internal::GetCapturedStderr();
  // Taken out before the first ASSERT, which would return from the test and leave the hook in
  // place for the tests that follow.
  set_fs_step_hook(nullptr);
  ASSERT_TRUE(server) << server.error().text();
  EXPECT_TRUE(fs::exists(descriptor_path()));
  EXPECT_NE(console.find("Velmar: Publish MCP descriptor committed, but its parent directory could not be synced: "),
            std::string::npos)
      << console;
}

// The file-creation mask belongs to the whole process: a server starting
// on one thread must not change the mode of a folder made on another.
TEST_F(BridgeTest, StartingServersLeavesFoldersMadeMeanwhileTheirUsualMode) {
  // This is the mode mkdir gives a folder when nobody touches the mask: with a mask of 0022, 0777
  // becomes 0755.
  const mode_t usual = 0777 & ~current_umask();
  std::atomic<bool> done{false};
  std::atomic<int> made{0};
  // Written by the maker thread alone and read after the join, so it needs no lock. The flag and
  // the counter are atomic because they are not confined in that way.
  std::vector<mode_t> wrong;
  std::thread maker([&] {
    const fs::path folder = dir_.path / "made meanwhile";
    while (!done.load()) {
      // A failed mkdir just tries again; the loop ends only when the flag is set.
      if (::mkdir(folder.c_str(), 0777) != 0) continue;
      struct stat st {};
      // The mask 07777 strips the file type from st_mode, which would otherwise make every
      // comparison fail.
      if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 07777) != usual) wrong.push_back(st.st_mode & 07777);
      ::rmdir(folder.c_str());
      ++made;
    }
  });
  bool started = true;
  // Each server is a temporary that is gone by the end of its statement, so the next start on the
  // same folder does not find it busy. The many rounds give the two threads a chance to overlap,
  // and the loop stops at the first failed start.
  for (int i = 0; i < 200 && started; ++i)
    started = Server::start_at(page_, std::make_shared<Guarded<Registry>>(), descriptor_path(), socket_path(), nullptr)
                  .ok();
  // The flag has to be set before the join, or the maker never ends. No ASSERT may stand between
  // the thread's start and its join either, since destroying a joinable thread terminates the
  // program.
  done = true;
  maker.join();
  EXPECT_TRUE(started);
  // Without at least one folder made, an empty list of wrong modes would prove nothing.
  EXPECT_GT(made.load(), 0);
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " folders made with mode 0" << std::oct << wrong.front();
}

TEST_F(BridgeTest, StartRefusesUnsafePathsWithTheirOwnMessages) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string text;
  };
  const auto dir = socket_path().parent_path();
  // Each case gets everything right except one thing, so that the message can only come from the
  // check it is meant for. The root cases below refer to an entry by its index; a new case belongs
  // after the existing ones.
  std::vector<Case> cases = {
      {"folder of mode 0755", [&] { fs::create_directory(dir); fs::permissions(dir, fs::perms(0755)); },
       "MCP directory must be an owner-only real directory"},
      {"folder is a link", [&] { fs::create_directory(dir_.path / "elsewhere"); fs::create_directory_symlink(dir_.path / "elsewhere", dir); },
       "MCP directory must be an owner-only real directory"},
      {"socket of mode 0666", [&] {
         fs::create_directory(dir); fs::permissions(dir, fs::perms(0700));
         // The descriptor closes when the lambda returns, but closing a Unix socket does not
         // remove its file, so the socket is still there when the server starts.
         auto fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM, 0));
         sockaddr_un a{}; a.sun_family = AF_UNIX; std::strcpy(a.sun_path, socket_path().c_str());
         ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
         // bind creates the file with a mode that depends on the process's mask, so the wanted
         // mode is set afterwards.
         fs::permissions(socket_path(), fs::perms(0666)); },
       "Refusing to replace an unsafe MCP socket path"},
      {"regular file at the socket path", [&] {
         fs::create_directory(dir); fs::permissions(dir, fs::perms(0700)); std::ofstream(socket_path()) << "x";
         fs::permissions(socket_path(), fs::perms(0600)); },
       "Refusing to replace an unsafe MCP socket path"},
      {"descriptor of mode 0644", [&] {
         // The folder gets mode 0700 so that only the descriptor's own mode is wrong.
         fs::create_directories(descriptor_path().parent_path()); fs::permissions(descriptor_path().parent_path(), fs::perms(0700));
         std::ofstream(descriptor_path()) << "{}"; fs::permissions(descriptor_path(), fs::perms(0644)); },
       "Refusing to replace an unsafe MCP descriptor"},
  };
  if (::geteuid() == 0) {  // only root can hand a file to another user
    cases.push_back({"socket of another user", [&] {
                       // Index 2 is the socket of mode 0666. Its mode is then corrected to 0600,
                       // which leaves the owner as the only fault.
                       cases[2].prepare();
                       fs::permissions(socket_path(), fs::perms(0600));
                       ASSERT_EQ(::lchown(socket_path().c_str(), 65534, 65534), 0); },
                     "Refusing to replace an unsafe MCP socket path"});
    cases.push_back({"folder of another user", [&] {
                       fs::create_directory(dir); fs::permissions(dir, fs::perms(0700));
                       ASSERT_EQ(::lchown(dir.c_str(), 65534, 65534), 0); },
                     "MCP directory must be an owner-only real directory"});
  }
  for (const auto& c : cases) {
    // Every case starts without either folder. For the case that made a link, remove_all deletes
    // the link and not the folder it points to.
    fs::remove_all(dir);
    fs::remove_all(descriptor_path().parent_path());
    c.prepare();
    auto server = Server::start_at(page_, std::make_shared<Guarded<Registry>>(), descriptor_path(), socket_path(), nullptr);
    ASSERT_FALSE(server) << c.name;
    EXPECT_EQ(server.error().text(), c.text) << c.name;
  }
}

// The descriptor tells clients where to connect; written with U+FFFD in
// place of the folder's byte, it would send them to another path.
TEST_F(BridgeTest, ASocketPathThatIsNotUtf8IsRefusedBeforeAnythingIsMade) {
  // The byte 0xff occurs in no valid UTF-8 text, while Linux accepts it in a file name.
  const fs::path socket = dir_.path / "run-\xff" / "bridge.sock";
  auto server = Server::start_at(page_, std::make_shared<Guarded<Registry>>(), descriptor_path(), socket, nullptr);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error().text(), "MCP socket path must be valid UTF-8");
  // Neither folder may exist afterwards, which shows that the path is checked before the first
  // directory is made.
  EXPECT_FALSE(fs::exists(socket.parent_path()));
  EXPECT_FALSE(fs::exists(descriptor_path().parent_path()));
}

TEST_F(BridgeTest, ASecondServerOnTheSameFolderIsBusyAndALeftoverSocketIsReplaced) {
  start();
  // The first server is still running and holds the folder, so the refusal comes from that and not
  // from the files it published.
  auto second = Server::start_at(page_, state_->registry(), descriptor_path(), socket_path(), nullptr);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, NativeError::Code::Busy);
  EXPECT_EQ(second.error().operation, "This MCP endpoint");
  // The first server has to be gone before the bind below, which fails while a file exists at the
  // path.
  ASSERT_TRUE(state_->enable(false));
  // A socket file that an earlier run of this user left behind.
  auto fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, socket_path().c_str());
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Mode 0600 matters: a leftover with a wider mode is refused, not replaced.
  fs::permissions(socket_path(), fs::perms(0600));
  ASSERT_TRUE(state_->enable(true));
  answer_with(Json{{"ok", true}});
  EXPECT_EQ(parse_response(round_trip(socket_path(), request_line("r", "velmar_get_workspace")))["result"]["ok"], true);
}

// The framing time is generous here (a loaded machine may take long to write
// a whole MiB); running out of it has a case of its own below.
TEST_F(BridgeTest, FramingRefusalsAnswerWithTheEmptyIdAndAdmitNothing) {
  // The first limit is the time to send a whole request line, the second the time to wait for the
  // interface's answer.
  start(ServerLimits{60s, 120s});
  struct Case {
    const char* name;
    std::string bytes;
    bool close_write;
    RpcError error;
  };
  const std::vector<Case> cases = {
      {"two lines in one write", request_line("a", "velmar_get_workspace") + request_line("b", "velmar_get_workspace"),
       false, {"invalid_request", "Only one request is allowed per connection"}},
      {"closed before a line feed", R"({"id":"a")", true, {"invalid_request", "Request must end with a newline"}},
      {"one byte over 1 MiB", std::string(1024 * 1024 + 1, 'x'), false, {"invalid_request", "Request exceeds 1 MiB"}},
      {"not JSON", "{nope\n", false, {"invalid_request", "Expected a JSON request object"}},
      // Copying such arguments would recurse once per level on the connection's thread.
      {"arguments nested 50,000 deep",
       R"({"id":"a","tool":"velmar_get_workspace","arguments":{"x":)" + std::string(50000, '[') +
           std::string(50000, ']') + "}}\n",
       false, {"invalid_request", "Expected a JSON request object"}},
  };
  // The reply's id is empty even where the bytes held one, as in the first two cases. The nested
  // arguments come to roughly 100,000 bytes, far below 1 MiB, so it is their depth that is refused
  // and not their size.
  for (const auto& c : cases) {
    auto fd = connect_raw(socket_path());
    write_all(fd.get(), c.bytes);
    // Closing only the write side lets the server see the end of the input while this side can
    // still read the refusal.
    if (c.close_write) ::shutdown(fd.get(), SHUT_WR);
    const auto response = parse_response(read_to_end(fd.get()));
    EXPECT_EQ(response["id"], "") << c.name;
    EXPECT_EQ(response["error"], c.error.to_json()) << c.name;
  }
  EXPECT_TRUE(page_->events("mcp-request").empty());
}

TEST_F(BridgeTest, SilenceUntilTheFramingTimeRunsOutIsRefused) {
  start(ServerLimits{300ms, 120s});
  auto fd = connect_raw(socket_path());
  const auto response = parse_response(read_to_end(fd.get()));
  EXPECT_EQ(response["id"], "");
  EXPECT_EQ(response["error"], (RpcError{"timeout", "Request framing timed out"}.to_json()));
  EXPECT_TRUE(page_->events("mcp-request").empty());
}

TEST_F(BridgeTest, ALineOfExactly1MiBIsReadWholeAndThenChecked) {
  start();
  std::string line = request_line("big", "velmar_get_workspace", Json{{"pad", ""}});
  // The 7 skips the characters of "pad":" so that the filler lands inside the string. The line
  // already ends with its line feed: one of 100 bytes gets 1,048,477 more and comes to 1,048,577,
  // which is 1 MiB of text plus the line feed. The limit therefore does not count the line feed.
  line.insert(line.find("\"pad\":\"") + 7, std::string(1024 * 1024 - line.size() + 1, 'p'));
  ASSERT_EQ(line.size(), 1024u * 1024 + 1);
  answer_with(Json{{"ok", true}});
  EXPECT_EQ(parse_response(round_trip(socket_path(), line))["result"]["ok"], true);
}

TEST_F(BridgeTest, ARefusedWellFormedLineEchoesItsOwnId) {
  start();
  EXPECT_EQ(parse_response(round_trip(socket_path(), R"({"id":"mine","tool":"velmar_get_workspace","arguments":{},"x":1})"
                                                   "\n"))["id"],
            "mine");
  // Tool names are compared with case, so the capital G makes this an unknown tool.
  const auto unknown = parse_response(round_trip(socket_path(), request_line("u", "velmar_Get_workspace")));
  EXPECT_EQ(unknown["id"], "u");
  EXPECT_EQ(unknown["error"]["code"], "unknown_tool");
}

TEST_F(BridgeTest, AdmissionFollowsTheSwitchesInOrder) {
  {
    // Off wins over not ready.
    auto off = Server::start_at(page_, std::make_shared<Guarded<Registry>>(), descriptor_path(), socket_path(), nullptr);
    // A fresh registry is neither switched on nor ready, so either refusal would fit; the answer
    // shows which is checked first. This server must leave scope before start() uses the same
    // folder.
    ASSERT_TRUE(off);
    EXPECT_EQ(error_of(round_trip(socket_path(), request_line("a", "velmar_get_workspace"))),
              (RpcError{"disabled", "Enable local MCP automation in Velmar"}.to_json()));
  }
  start(ServerLimits{}, false);
  EXPECT_EQ(error_of(round_trip(socket_path(), request_line("a", "velmar_get_workspace"))),
            (RpcError{"not_ready", "The Velmar workspace is still loading"}.to_json()));
  // Now the switch is on and the page reports ready, which leaves the missing window as the only
  // reason to refuse.
  page_->set_window(false);
  ASSERT_TRUE(state_->ready(true));
  EXPECT_EQ(error_of(round_trip(socket_path(), request_line("a", "velmar_get_workspace"))),
            (RpcError{"not_ready", "The Velmar workspace is unavailable"}.to_json()));
  // A refusal must leave no entry behind, because pending entries count towards the limit that all
  // servers of this registry share.
  EXPECT_EQ(state_->registry()->with([](Registry& r) { return r.pending.size(); }), 0u);
}

TEST_F(BridgeTest, AnAnsweredRequestCarriesTheInterfacesResultAndNoCancel) {
  start();
  answer_with(Json{{"body", "hello"}});
  const auto response =
      parse_response(round_trip(socket_path(), request_line("r1", "velmar_read_document", Json{{"path", "/x.md"}})));
  EXPECT_EQ(response["id"], "r1");
  EXPECT_EQ(response["result"]["body"], "hello");
  const auto requests = page_->events("mcp-request");
  ASSERT_EQ(requests.size(), 1u);
  // This refers into the local copy of the events, so it stays valid while the second request
  // below adds another event to the page.
  const Json& event = requests[0].payload;
  EXPECT_EQ(event["tool"], "velmar_read_document");
  EXPECT_EQ(event["arguments"]["path"], "/x.md");
  EXPECT_FALSE(event.contains("owner"));
  EXPECT_FALSE(event.contains("client"));
  // Trust is bound to what the kernel says about the caller.
  EXPECT_EQ(event["peer"]["pid"], ::getpid());
  // The session is the calling process (pid and start time), the same for
  // each of its requests, never the request itself.
  const std::string session = event["peer"]["connection"];
  // The colon belongs to the prefix: without it, process 12 would also match a session of process
  // 123.
  EXPECT_EQ(session.rfind(std::to_string(::getpid()) + ":", 0), 0u) << session;
  EXPECT_NE(session, event["id"]);
  (void)round_trip(socket_path(), request_line("r2", "velmar_read_document", Json{{"path", "/y.md"}}));
  ASSERT_EQ(page_->events("mcp-request").size(), 2u);
  EXPECT_EQ(page_->events("mcp-request")[1].payload["peer"]["connection"], session);
  EXPECT_EQ(event["peer"]["executable"], fs::read_symlink("/proc/self/exe").string());
  EXPECT_TRUE(page_->events("mcp-cancel").empty());
}

TEST_F(BridgeTest, TheInterfacesErrorAndANullAnswerReachTheTool) {
  start();
  page_->set_responder([this](const Json& request) {
    const std::string id = request["id"];
    const std::uint64_t epoch = request["epoch"];
    // A request is claimed first and answered second, both times with the epoch it was sent under.
    ASSERT_TRUE(state_->claim(id, epoch).value());
    if (request["arguments"].contains("refuse"))
      (void)state_->respond(id, epoch, nullptr, RpcError{"denied", "The user declined"});
    else
      (void)state_->respond(id, epoch, nullptr, std::nullopt);
  });
  EXPECT_EQ(error_of(round_trip(socket_path(), request_line("a", "velmar_get_workspace", Json{{"refuse", true}}))),
            (RpcError{"denied", "The user declined"}.to_json()));
  const auto null_answer = parse_response(round_trip(socket_path(), request_line("b", "velmar_get_workspace")));
  // The member has to be present with the value null. Looking only at the value could take a reply
  // without a result for a null answer.
  ASSERT_TRUE(null_answer.contains("result"));
  EXPECT_TRUE(null_answer["result"].is_null());
}

TEST_F(BridgeTest, AnUnclaimedRequestTimesOutAndIsCancelledOnce) {
  // No responder is set, so nobody claims the request and the 300 ms run out.
  start(ServerLimits{5s, 300ms});
  EXPECT_EQ(error_of(round_trip(socket_path(), request_line("t", "velmar_get_workspace"))),
            (RpcError{"timeout", "Automation request timed out"}.to_json()));
  const auto cancels = page_->wait_for("mcp-cancel", 1);
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].payload["id"], page_->events("mcp-request")[0].payload["id"]);
}

TEST_F(BridgeTest, AClientThatLeavesIsCancelledAndItsLateAnswerIsRefused) {
  start();
  claim_only();
  {
    // The inner block closes the connection at its end. The wait inside it makes sure that the
    // request has reached the page first; a client that left sooner would not test the withdrawal
    // of a waiting request.
    auto fd = connect_raw(socket_path());
    write_all(fd.get(), request_line("gone", "velmar_get_workspace"));
    page_->wait_for("mcp-request", 1);
  }
  const auto cancels = page_->wait_for("mcp-cancel", 1);
  ASSERT_EQ(cancels.size(), 1u);
  const auto request = page_->events("mcp-request")[0].payload;
  // A late answer is not an error: the call succeeds and its value false says that no waiting
  // request took it.
  EXPECT_FALSE(state_->respond(request["id"], request["epoch"], Json(1), std::nullopt).value());
}

TEST_F(BridgeTest, AReloadVoidsTheOldEpochAndCancelsWaitingRequests) {
  start();
  claim_only();
  auto fd = connect_raw(socket_path());
  write_all(fd.get(), request_line("old", "velmar_get_workspace"));
  const auto request = page_->wait_for("mcp-request", 1)[0].payload;
  const std::uint64_t old_epoch = request["epoch"];
  // A second ready stands for a page that loaded again. It opens a new epoch, one higher than the
  // last.
  const auto new_epoch = state_->ready(true);
  ASSERT_TRUE(new_epoch);
  EXPECT_EQ(*new_epoch, old_epoch + 1);
  EXPECT_EQ(error_of(read_to_end(fd.get())), (RpcError{"cancelled", "Renderer session ended"}.to_json()));
  // Read without waiting: the cancel has to be with the page by the time the client holds its
  // answer. It carries the old epoch, under which the page knew the request.
  const auto cancels = page_->events("mcp-cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].payload["epoch"], old_epoch);
  // Claims and answers with the old epoch find nothing.
  EXPECT_FALSE(state_->claim(request["id"], old_epoch).value());
  EXPECT_FALSE(state_->respond(request["id"], old_epoch, Json(1), std::nullopt).value());
  EXPECT_GE(ai_cancels_.load(), 2);
}

TEST_F(BridgeTest, TheNinthConnectionIsDroppedAndTheNinthPendingRequestIsBusy) {
  start();
  claim_only();
  // The descriptors are kept here because a closed connection would withdraw its request and free
  // its place.
  std::vector<UniqueFd> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(connect_raw(socket_path()));
    write_all(held.back().get(), request_line("h" + std::to_string(i), "velmar_get_workspace"));
  }
  // All eight must be pending before the ninth arrives, or it could still find a place.
  page_->wait_for("mcp-request", 8);
  // The ninth connection of one server is closed without a word.
  EXPECT_EQ(round_trip(socket_path(), request_line("ninth", "velmar_get_workspace")), "");
  // A run's server shares the registry, so the pending limit spans both.
  auto run = RunEndpoint::open(*state_, "run-1", Json::object(), state_->status()->epoch,
                               std::make_shared<std::atomic<bool>>(false));
  ASSERT_TRUE(run);
  (*run)->bind_agent(::getpid());  // this test plays the run's agent
  // The run's server has no other connection, so this request gets past the connection limit and
  // is refused by the registry. An answer of busy, rather than an empty reply, tells the two
  // limits apart.
  EXPECT_EQ(error_of(round_trip((*run)->socket_path(), request_line("ninth", "velmar_get_workspace"))),
            (RpcError{"busy", "Too many automation requests"}.to_json()));
}

TEST_F(BridgeTest, StoppingTheServerAnswersAWaitingClientAndRemovesItsFiles) {
  start();
  claim_only();
  auto fd = connect_raw(socket_path());
  write_all(fd.get(), request_line("w", "velmar_get_workspace"));
  page_->wait_for("mcp-request", 1);
  // Switching off cancels through the registry first.
  ASSERT_TRUE(state_->enable(false));
  EXPECT_EQ(error_of(read_to_end(fd.get())), (RpcError{"cancelled", "Renderer session ended"}.to_json()));
  EXPECT_FALSE(fs::exists(socket_path()));
}

// Ownership is only meaningful for a process that is not root.
TEST_F(BridgeTest, APeerOfAnotherUserIsClosedWithoutAnAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  start();
  // With a responder in place, a request that was let through would be answered, so an empty reply
  // can only come from the refusal.
  answer_with(Json{{"ok", true}});
  // Open the folder so that the other user gets as far as the peer check.
  fs::permissions(socket_path().parent_path(), fs::perms(0755));
  // The other user needs search permission on each folder of the path and write permission on the
  // socket to connect. The modes are widened after the start, which would have refused them.
  fs::permissions(dir_.path, fs::perms(0755));
  fs::permissions(socket_path(), fs::perms(0666));
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since a process that has given up root may no longer change it. The
    // child leaves through _exit, so it runs neither the fixture's clean-up nor the rest of the
    // tests.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto fd = connect_raw(socket_path());
    if (!fd) ::_exit(4);
    write_all(fd.get(), request_line("other", "velmar_get_workspace"));
    ::_exit(read_to_end(fd.get()).empty() ? 0 : 5);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no uid change, 4: no connection, 5: an answer came";
  EXPECT_TRUE(page_->events("mcp-request").empty());
}

}  // namespace
}  // namespace velmar::automation::testing
