/*
 * Checks the hand-over of arguments and working directory from a second launch to the running
 * instance over a Unix socket. InstanceListener reads a length-prefixed message, acknowledges it
 * with one byte and then runs the callback, while try_hand_over_at sends and reports whether that
 * byte came. Launch plays the second process, RawClient sends malformed or partial bytes, and
 * Received collects what the callback gets. Much of the testing is about time: the deadlines are
 * chosen so that a wrong reason for an answer would show up as a different result.
 */
#include "app/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "support/temp_dir.hpp"

namespace velmar::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// What the listener handed over, waited for with a generous bound (the
// acknowledgement comes before the callback).
class Received {
 public:
  // The returned function holds a pointer to this object, so a Received must outlive its listener.
  // The tests declare it first, which makes it the last to be destroyed.
  InstanceListener::OnHandOver callback() {
    return [this](std::vector<std::string> args, std::string cwd) {
      std::lock_guard lock(mutex_);
      calls_.push_back({std::move(args), std::move(cwd)});
      changed_.notify_all();
    };
  }
  bool wait_for_calls(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a call that arrived earlier is not missed. False
    // means that 30 s passed with fewer than n calls.
    return changed_.wait_for(lock, 30s, [&] { return calls_.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  // Returns a copy, so the caller holds no reference into the vector once the lock is released.
  std::pair<std::vector<std::string>, std::string> call(std::size_t i) {
    std::lock_guard lock(mutex_);
    return calls_.at(i);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::vector<std::string>, std::string>> calls_;
};

// A second launch in its own process, forked before any listener thread
// exists and released by the test once the listener is up. Its exit status
// is 0 when the hand-over was acknowledged.
class Launch {
 public:
  Launch(const fs::path& socket, std::vector<std::string> args, std::string cwd, uid_t as_uid = ::geteuid()) {
    int go[2];
    if (::pipe(go) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      char byte;
      // Blocks until run() writes its byte. Statuses 3 and 4 mark failures before the hand-over
      // was tried, so they cannot be mistaken for a refusal, which is 1.
      if (::read(go[0], &byte, 1) != 1) ::_exit(3);
      // The group has to change first: once the user id is no longer root, setgid would be denied.
      if (as_uid != ::geteuid() && (::setgid(as_uid) != 0 || ::setuid(as_uid) != 0)) ::_exit(4);
      ::_exit(try_hand_over_at(socket, args, cwd) ? 0 : 1);
    }
    ::close(go[0]);
    go_ = go[1];
  }
  // Releases the child and waits for it to end. Good for one call, since it closes the pipe and
  // reaps the process. Gives -1 when the child did not exit by itself.
  int run() {
    char byte = 1;
    if (::write(go_, &byte, 1) != 1) return -1;
    ::close(go_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  int go_ = -1;
};

// A client that speaks raw bytes, to send what a real launch never would.
class RawClient {
 public:
  explicit RawClient(const fs::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket.c_str());
    // Throws because the fatal gtest assertions return from the function and cannot be used in a
    // constructor.
    if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) throw std::runtime_error("connect");
    timeval limit{10, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  }
  // MSG_NOSIGNAL makes sending to a closed connection an error the assertion can report, instead
  // of a SIGPIPE that ends the test program.
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // 0 when the listener closed without acknowledging; -1 when it said
  // nothing for 10 s.
  ssize_t answer() {
    char byte;
    return ::recv(fd_.get(), &byte, 1, 0);
  }

 private:
  UniqueFd fd_;
};

// Encodes a length as four bytes, lowest first: 258 becomes 2, 1, 0, 0.
std::string u32(std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST(SingleInstance, AnotherProcessHandsOverItsArgumentsAndDirectory) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  // An empty argument, a byte that is not valid UTF-8 and a 40,000 byte argument must all arrive
  // unchanged, which works because lengths are sent and no separator is needed.
  const std::vector<std::string> args{"/usr/bin/velmar", "notes.md", "", "bad\xff name.md", std::string(40000, 'a')};
  Launch launch(socket, args, "/home/someone/work");
  Received received;
  {
    auto listener = InstanceListener::start(socket, received.callback());
    ASSERT_TRUE(listener.ok()) << listener.error();
    EXPECT_EQ(launch.run(), 0);
    ASSERT_TRUE(received.wait_for_calls(1));
    EXPECT_EQ(received.call(0).first, args);
    EXPECT_EQ(received.call(0).second, "/home/someone/work");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << "a stopped listener removes its socket";
}

TEST(SingleInstance, NoRunningInstanceMeansNoHandOver) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  EXPECT_FALSE(try_hand_over_at(socket, {"velmar"}, "/"));
  {
    // A socket left by a run that ended: nobody listens on it.
    UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket.c_str());
    // Binding creates the socket file, and closing the descriptor leaves it behind. Connecting
    // then fails, and the listener started below must be able to take over the path.
    ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  }
  EXPECT_FALSE(try_hand_over_at(socket, {"velmar"}, "/"));

  Received received;
  auto listener = InstanceListener::start(socket, received.callback());
  ASSERT_TRUE(listener.ok()) << listener.error();
  EXPECT_TRUE(try_hand_over_at(socket, {"velmar"}, "/"));
}

TEST(SingleInstance, RefusesMessagesOverTheCaps) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  Received received;
  // A patient listener: a refusal must come at once, not from a timeout.
  auto listener = InstanceListener::start(socket, received.callback(), 30s);
  ASSERT_TRUE(listener.ok()) << listener.error();

  // Apart from its count this message is well formed: 4,097 empty arguments, as the loop includes
  // its upper bound, then an empty directory. The cap is therefore the reason for refusal.
  std::string too_many_args = u32(kMaxHandOverArgs + 1);
  for (std::size_t i = 0; i <= kMaxHandOverArgs; ++i) too_many_args += u32(0);
  too_many_args += u32(0);
  // Argument count, then length and bytes of "a", then length and bytes of the directory: 4 + 4 +
  // 1 + 4 + 1 = 14 bytes. The length of this body goes in front when it is sent.
  const std::string well_formed = u32(1) + u32(1) + "a" + u32(1) + "/";
  // The last entry announces 11 bytes, which are all there, but its argument claims 10 when only 3
  // are left after the two numbers.
  const std::string refused[] = {
      u32(kMaxHandOverBytes + 1),                 // announced body too large: never read
      u32(too_many_args.size()) + too_many_args,  // 4,097 arguments
      u32(well_formed.size() + 1) + well_formed + "x",  // trailing bytes
      u32(11) + u32(1) + u32(10) + "abc",          // argument longer than the body
  };
  for (const auto& message : refused) {
    RawClient client(socket);
    client.send(message);
    // A listener waiting for more input would hold on for 30 s, so the client would give up after
    // 10 s and see -1 instead of 0.
    EXPECT_EQ(client.answer(), 0);
  }
  {
    RawClient client(socket);
    // Sent to the same listener, to show that the refusals did not stop it. The count of one below
    // shows that none of them reached the callback.
    client.send(u32(well_formed.size()) + well_formed);
    EXPECT_EQ(client.answer(), 1);
  }
  ASSERT_TRUE(received.wait_for_calls(1));
  EXPECT_EQ(received.count(), 1u);
  EXPECT_EQ(received.call(0).first, std::vector<std::string>{"a"});

  std::vector<std::string> over(kMaxHandOverArgs + 1, "a");
  EXPECT_FALSE(try_hand_over_at(socket, over, "/")) << "a launch does not send what would be refused";
}

TEST(SingleInstance, AHungPeerDelaysOthersOnlyUntilItsDeadline) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  Received received;
  auto listener = InstanceListener::start(socket, received.callback(), 200ms);
  ASSERT_TRUE(listener.ok()) << listener.error();
  RawClient hung(socket);
  // Announces 100 bytes but sends 9, so the listener is left waiting for the rest until its 200 ms
  // are over.
  hung.send(u32(100) + "only part");
  EXPECT_TRUE(try_hand_over_at(socket, {"velmar", "x.md"}, "/", 10s));
  EXPECT_EQ(hung.answer(), 0);
}

TEST(SingleInstance, IdleConnectionsDoNotHoldUpARealLaunch) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  Received received;
  // Idle peers keep their connections for the whole test: only reading the
  // connections side by side lets the launch through in time.
  auto listener = InstanceListener::start(socket, received.callback(), 60s);
  ASSERT_TRUE(listener.ok()) << listener.error();
  RawClient idle[] = {RawClient(socket), RawClient(socket), RawClient(socket)};
  idle[1].send(u32(100) + "part");
  // The launch waits 3 s at most while idle peers may stay for 60 s, so reading them one after
  // another would fail here.
  EXPECT_TRUE(try_hand_over_at(socket, {"velmar", "x.md"}, "/w", 3s));
  ASSERT_TRUE(received.wait_for_calls(1));
  EXPECT_EQ(received.call(0).first, (std::vector<std::string>{"velmar", "x.md"}));
}

TEST(SingleInstance, AnIdleConnectionIsClosedAtItsDeadline) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  Received received;
  auto listener = InstanceListener::start(socket, received.callback(), 50ms);
  ASSERT_TRUE(listener.ok()) << listener.error();
  RawClient idle(socket);
  // Closed without an answer (0), well before the client's own 10 s bound (-1).
  EXPECT_EQ(idle.answer(), 0);
  EXPECT_EQ(received.count(), 0u);
}

TEST(SingleInstance, ManyOpenConnectionsMakeRoomForNewOnes) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  Received received;
  auto listener = InstanceListener::start(socket, received.callback(), 60s);
  ASSERT_TRUE(listener.ok()) << listener.error();
  std::vector<std::unique_ptr<RawClient>> idle;
  // Goes past the limit on open peers. With a 60 s deadline, the closing seen below can come only
  // from making room, not from a timeout.
  for (std::size_t i = 0; i < kMaxHandOverPeers + 4; ++i) idle.push_back(std::make_unique<RawClient>(socket));
  EXPECT_TRUE(try_hand_over_at(socket, {"velmar"}, "/", 3s));
  EXPECT_EQ(idle.front()->answer(), 0) << "the oldest idle peer was dropped";
}

TEST(SingleInstance, AHungInstanceDoesNotHangTheLaunch) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  // Listens (so connecting succeeds) but never accepts or answers.
  UniqueFd silent(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The kernel completes connections for a listening socket even when nobody accepts them, so the
  // launch gets as far as waiting for an answer and must give up after its 200 ms.
  ASSERT_EQ(::listen(silent.get(), 4), 0);
  EXPECT_FALSE(try_hand_over_at(socket, {"velmar"}, "/", 200ms));
}

TEST(SingleInstance, RefusesAPeerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another uid";
  TempDir dir;
  auto socket = dir / "instance.sock";
  // Forked while still root and before the listener starts; the child changes to uid 65534 just
  // before connecting.
  Launch launch(socket, {"velmar", "/etc/passwd.md"}, "/", 65534);
  Received received;
  auto listener = InstanceListener::start(socket, received.callback());
  ASSERT_TRUE(listener.ok()) << listener.error();
  // Open the folder and socket so that only the peer check stands in the way.
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(socket.c_str(), 0777);
  ::testing::internal::CaptureStderr();
  // Status 1 means that the hand-over was tried and not acknowledged; 4 would mean that the change
  // of user failed.
  EXPECT_EQ(launch.run(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Velmar: refused an instance hand-over from uid 65534\n");
  EXPECT_EQ(received.count(), 0u);
}

TEST(SingleInstance, RefusesASocketPathLongerThanSunPath) {
  TempDir dir;
  // The file name alone exceeds the 108 bytes that sun_path has on Linux, however short the
  // temporary folder is. Both sides must refuse it, as a shortened path would name a different
  // socket.
  const fs::path socket = dir / std::string(124, 's');
  auto listener = InstanceListener::start(socket, nullptr);
  ASSERT_FALSE(listener.ok());
  EXPECT_EQ(listener.error(), "instance socket path is too long: " + socket.string());
  EXPECT_FALSE(try_hand_over_at(socket, {"velmar"}, "/"));
}

}  // namespace
}  // namespace velmar::app
