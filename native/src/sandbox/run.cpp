#include "sandbox/run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <cstdio>
#include <vector>

#include "sandbox/spawn.hpp"
#include "support/json_bounded.hpp"

namespace velmar::sandbox {

namespace {

constexpr std::size_t kInfoLimit = 4096;
// Bubblewrap reports the sandbox within milliseconds of starting, and a
// killed namespace ends as fast on an idle machine; a starved one has been
// seen to take over 20 s. These bounds only guard against a stuck kernel,
// never against the program: the sandbox counts as ended only once its
// keeper and its first process are seen gone, within kEndRounds waits of
// kEndWaitMs in all.
constexpr int kInfoWaitMs = 2000;
constexpr int kEndWaitMs = 5000;
constexpr int kEndRounds = 12;

NativeError io(const char* operation, int err) { return NativeError::io_errno(operation, std::nullopt, err); }

// One bounded pass over one non-blocking pipe into the shared buffer: at
// most 16 reads of 4 KiB; what the budget cannot hold is read and dropped,
// so a talkative program never stalls on a full pipe. Answers false at end
// of file; the error is errno.
Result<bool, int> drain(int fd, std::string& buffer, std::size_t budget) {
  char chunk[kReadSize];
  for (int i = 0; i < kReadsPerPass; ++i) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) return true;
      return fail(errno);
    }
    const std::size_t room = buffer.size() < budget ? budget - buffer.size() : 0;
    buffer.append(chunk, std::min(room, static_cast<std::size_t>(n)));
  }
  return true;
}

// The wait status the entry or the keeper wrote in decimal, once it has
// ended.
std::optional<int> read_report(int fd) {
  char text[16];
  ssize_t n;
  while ((n = ::read(fd, text, sizeof text)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return std::nullopt;
  int status = 0;
  const auto [end, error] = std::from_chars(text, text + n, status);
  if (error != std::errc() || end != text + n) return std::nullopt;
  return status;
}

int nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  return 0;
}

// The sandbox as a whole: bubblewrap (our child, leading its own group, or
// our keeper's), the keeper when there is one, and the sandbox's first
// process, which bubblewrap names on the info pipe.
// The program itself runs in a session of its own inside, out of reach of
// the group kill, so ending the first process is what ends it.
class Sandbox {
 public:
  explicit Sandbox(Spawned spawned) : s_(std::move(spawned)) {}
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox() { [[maybe_unused]] auto ended = end(); }

  int out() const { return s_.out.get(); }
  int err() const { return s_.err.get(); }
  int info() const { return s_.info.get(); }
  int exited_fd() const { return s_.pidfd.get(); }

  // Reads what bubblewrap reports, once; false at end of the report.
  bool read_info() {
    if (!s_.info) return false;
    char chunk[512];
    for (;;) {
      const ssize_t n = ::read(s_.info.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      if (n > 0 && info_text_.size() + static_cast<std::size_t>(n) <= kInfoLimit) {
        info_text_.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      // End of the report, a read error or an oversized one: take what came.
      s_.info.reset();
      take_first_process();
      return false;
    }
  }

  // Kills and reaps everything; the wait status of bubblewrap, or errno.
  Result<int, int> end() {
    if (s_.pid <= 0) return fail(ECHILD);
    // A sandbox still being set up has not named its first process yet.
    if (s_.info) {
      pollfd p{s_.info.get(), POLLIN, 0};
      while (read_info() && ::poll(&p, 1, kInfoWaitMs) > 0) {
      }
      s_.info.reset();
      take_first_process();
    }
    const bool kept = static_cast<bool>(s_.alive);
    // The keeper kills and reaps all it holds once our end of its pipe is
    // closed; without one, bubblewrap's group is killed here. The keeper is
    // killed itself only when it has not ended within the bound.
    if (kept) s_.alive.reset();
    else ::kill(-s_.pid, SIGKILL);
    if (first_) ::syscall(SYS_pidfd_send_signal, first_.get(), SIGKILL, nullptr, 0);
    int rounds = kEndRounds;
    int keeper_error = 0;
    if (kept && (keeper_error = wait_gone(s_.pidfd.get(), rounds, false)) != 0) ::kill(s_.pid, SIGKILL);
    int status = 0;
    int reaped;
    while ((reaped = ::waitpid(s_.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    const int reap_error = reaped < 0 ? errno : 0;
    s_.pid = -1;
    if (kept) {
      // Without a report (the keeper failed) its own status stands.
      if (auto reported = read_report(s_.status.get())) status = *reported;
      s_.status.reset();
    }
    if (first_) {
      const int wait_error = wait_gone(first_.get(), rounds, true);
      first_.reset();
      if (wait_error) return fail(wait_error);
    }
    if (keeper_error) return fail(keeper_error);
    if (reap_error) return fail(reap_error);
    return status;
  }

 private:
  // Waits for the process behind `pidfd` to end, in rounds of kEndWaitMs
  // taken from `rounds` (one at least); 0, ETIMEDOUT or errno. With
  // `resend`, SIGKILL goes again each round after the first: harmless to a
  // dying process, and it does not rest on the first one having been taken.
  static int wait_gone(int pidfd, int& rounds, bool resend) {
    pollfd p{pidfd, POLLIN, 0};
    for (bool again = false;; again = true) {
      if (again && resend) ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
      int ready;
      while ((ready = ::poll(&p, 1, kEndWaitMs)) < 0 && errno == EINTR) {
      }
      if (ready != 0) return ready < 0 ? errno : 0;
      if (--rounds <= 0) return ETIMEDOUT;
    }
  }

  // The first process's pidfd, opened and then checked to still be in the
  // reported pid namespace, so a reused pid is never signalled.
  void take_first_process() {
    if (first_ || info_text_.empty()) return;
    const auto info = parse_bounded(info_text_);
    if (!info.is_object()) return;
    const auto pid = info.find("child-pid");
    const auto ns = info.find("pid-namespace");
    if (pid == info.end() || ns == info.end() || !pid->is_number_unsigned() || !ns->is_number_unsigned()) return;
    UniqueFd fd(open_pidfd(static_cast<pid_t>(pid->get<std::uint64_t>())));
    if (!fd) return;
    char link[64];
    const std::string path = "/proc/" + std::to_string(pid->get<std::uint64_t>()) + "/ns/pid";
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0) return;
    if (std::string(link, static_cast<std::size_t>(n)) != "pid:[" + std::to_string(ns->get<std::uint64_t>()) + "]")
      return;
    first_ = std::move(fd);
  }

  Spawned s_;
  std::string info_text_;
  UniqueFd first_;
};

}  // namespace

Result<Outcome, NativeError> run(const Profile& profile, const Program& program, const StopSignal& stop,
                                 WaitClock& clock, const Limits& limits, const std::filesystem::path& bwrap) {
  VELMAR_TRY_VOID(available(bwrap));
  if (stop.fd() < 0) return fail(io("Configure coding output", EMFILE));
  const auto start = clock.now();
  const auto deadline = start + limits.time_limit;
  Outcome outcome;
  if (stop.raised()) {
    outcome.ending = Ending::Cancelled;
    return outcome;
  }

  const bool check = profile.relay.empty();
  // The entry's report of the program's wait status; our end stays open
  // only for reading once everything has ended.
  UniqueFd report_read, report_write;
  if (check && !profile.entry.empty()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return fail(io("Start isolated project check", errno));
    report_read.reset(ends[0]);
    report_write.reset(ends[1]);
  }
  // Our helper, when the sandbox runs one inside, also keeps it from outside.
  auto spawned = spawn_bwrap(bwrap, bwrap_arguments(profile, program, kInfoFd), profile.environment,
                             check ? report_write.get() : profile.relay_fd, check ? profile.entry : profile.relay);
  report_write.reset();
  if (!spawned)
    return fail(io(check ? "Start isolated project check" : "Start isolated project preview", spawned.error()));
  Sandbox sandbox(std::move(spawned).value());
  for (int fd : {sandbox.out(), sandbox.err(), sandbox.info()})
    if (int e = nonblocking(fd)) return fail(io("Configure coding output", e));

  bool out_open = true, err_open = true, info_open = true;
  auto pass = [&]() -> Result<Ok, NativeError> {
    const std::size_t before = outcome.output.size();
    for (auto [fd, open] : {std::pair{sandbox.out(), &out_open}, std::pair{sandbox.err(), &err_open}}) {
      if (!*open) continue;
      auto more = drain(fd, outcome.output, limits.output_budget);
      if (!more) return fail(io("Read coding output", more.error()));
      *open = *more;
    }
    if (info_open) info_open = sandbox.read_info();
    if (limits.on_output && outcome.output.size() != before) limits.on_output(outcome.output);
    return Ok{};
  };

  for (;;) {
    VELMAR_TRY_VOID(pass());
    if (stop.raised()) {
      outcome.ending = Ending::Cancelled;
      break;
    }
    if (clock.now() >= deadline) {
      outcome.ending = Ending::TimedOut;
      break;
    }
    pollfd exited{sandbox.exited_fd(), POLLIN, 0};
    if (::poll(&exited, 1, 0) < 0 && errno != EINTR) return fail(io("Check coding process", errno));
    if (exited.revents) {
      outcome.ending = Ending::Finished;
      break;
    }
    std::vector<pollfd> wake{{sandbox.exited_fd(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (out_open) wake.push_back({sandbox.out(), POLLIN, 0});
    if (err_open) wake.push_back({sandbox.err(), POLLIN, 0});
    if (info_open) wake.push_back({sandbox.info(), POLLIN, 0});
    if (clock.poll(wake.data(), wake.size(), deadline) < 0 && errno != EINTR)
      return fail(io("Check coding process", errno));
  }

  auto status = sandbox.end();
  if (!status) return fail(io("Reap coding process", status.error()));
  // What the program wrote before it ended is still in the pipes.
  VELMAR_TRY_VOID(pass());
  int program_status = *status;
  if (report_read) {
    // Without a report (the entry itself failed) bubblewrap's status stands.
    if (auto reported = read_report(report_read.get())) program_status = *reported;
  }
  if (outcome.ending == Ending::Finished && WIFEXITED(program_status)) outcome.exit_code = WEXITSTATUS(program_status);
  outcome.elapsed = clock.now() - start;
  return outcome;
}

}  // namespace velmar::sandbox
