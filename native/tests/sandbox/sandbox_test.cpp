// The sandbox against real bubblewrap, run as an unprivileged user. Every
// escape attempt is first made outside the sandbox, where it must work (so
// the row proves something), then inside, where it must fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "sandbox/run.hpp"
#include "sandbox/here.hpp"
#include "sandbox/scene.hpp"
#include "sandbox/unprivileged.hpp"

namespace velmar::sandbox {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::as_sandbox_user;
using test::processes_holding;
using test::Scene;

// Turns a result into JSON, since the run as the sandbox user hands back only a string. The output
// travels as a list of byte values because dumping a JSON string that is not valid UTF-8 throws. A
// failed run gives an object with just "error", so reading "ending" with a default gives "" and
// the check on it fails with the error's text at hand.
json outcome_json(const Result<Outcome, NativeError>& r) {
  if (!r) return {{"error", r.error().text()}};
  const char* ending = r->ending == Ending::Finished ? "finished" : r->ending == Ending::Cancelled ? "cancelled" : "timedOut";
  return {{"ending", ending},
          {"exit", r->exit_code ? json(*r->exit_code) : json(nullptr)},
          {"output", std::vector<std::uint8_t>(r->output.begin(), r->output.end())},
          {"size", r->output.size()},
          {"elapsedMs", std::chrono::duration_cast<std::chrono::milliseconds>(r->elapsed).count()}};
}

// Puts the bytes listed by `outcome_json` back together. An outcome without output is answered as
// its whole JSON, so a failed comparison shows the error instead of an empty string.
std::string text_of(const json& outcome) {
  if (!outcome.contains("output")) return outcome.dump();
  const auto bytes = outcome["output"].get<std::vector<std::uint8_t>>();
  return std::string(bytes.begin(), bytes.end());
}

Result<Outcome, NativeError> run_python(const Scene& scene, const std::string& script,
                                        const std::vector<std::string>& args, const StopSignal& stop,
                                        WaitClock& clock, Limits limits = {}) {
  Program program{"python3", {"-c", script}};
  // With `python3 -c`, sys.argv[0] is "-c", so the first of `args` reaches the script as
  // sys.argv[1].
  program.args.insert(program.args.end(), args.begin(), args.end());
  return run(scene.profile(), program, stop, clock, limits);
}

// Each attempt prints ESCAPED when it got through and "blocked" otherwise.
constexpr const char* kAttempt = R"(
import os, signal, socket, sys
kind, target = sys.argv[1], sys.argv[2]
try:
    if kind == "write":
        with open(target, "w") as f:
            f.write("pwned")
    elif kind == "read":
        if open(target).read() != "top secret":
            raise OSError("other content")
    elif kind == "open":
        open(target, "rb").read(1)
    elif kind == "unix":
        socket.socket(socket.AF_UNIX).connect(target)
    elif kind == "bus":
        address = dict(p.split("=", 1) for p in target.split(":", 1)[1].split(",")[0:1])
        s = socket.socket(socket.AF_UNIX)
        s.connect(address["path"] if "path" in address else "\0" + address["abstract"])
    elif kind == "tcp":
        socket.create_connection(("127.0.0.1", int(target)), timeout=5)
    elif kind == "signal":
        os.kill(int(target), signal.SIGCONT)
    print("ESCAPED")
except Exception as e:
    print("blocked", type(e).__name__, e)
)";

// `kind` picks both the branch of kAttempt and the target below; `name` only labels a failure.
struct Escape {
  const char* name;
  const char* kind;
};

TEST(SandboxEscapes, EveryAttemptThatWorksOutsideFailsInside) {
  SKIP_WITHOUT_SANDBOX();
  Scene scene;
  const std::vector<Escape> rows{
      {"write into the user's real project", "write"}, {"read the home folder", "read"},
      {"read a file outside the allowed folders", "open"},
      {"connect to the automation socket", "unix"},    {"connect to the session bus", "bus"},
      {"connect to a listener on 127.0.0.1", "tcp"},   {"signal a host process", "signal"},
  };
  const auto answer = as_sandbox_user([&] {
    // A host process of the sandbox user's own, which it may signal outside.
    pid_t host = -1;
    const char* sleeper[] = {"sleep", "300", nullptr};
    posix_spawnp(&host, "sleep", nullptr, nullptr, const_cast<char**>(sleeper), environ);
    // The same string goes to the attempt outside and the one inside, so the sandbox is the only
    // difference between the two. The last return serves "signal", the one kind not named above
    // it.
    const auto target = [&](const std::string& kind) -> std::string {
      if (kind == "write") return (scene.real_project() / "pwned").string();
      if (kind == "read") return (scene.home() / "secret.txt").string();
      // The build tree: neither a system folder nor beneath a covered one.
      if (kind == "open") return (fs::path(test::binary_dir()) / "CMakeCache.txt").string();
      if (kind == "unix") return scene.socket().string();
      if (kind == "bus") return scene.bus();
      if (kind == "tcp") return std::to_string(scene.port());
      return std::to_string(host);
    };
    json report = json::array();
    StopSignal stop;
    for (const auto& row : rows) {
      const std::string control = test::run_outside({"/usr/bin/python3", "-c", kAttempt, row.kind, target(row.kind)});
      // The attempt outside has just created this file in the "write" row. Left there, it would
      // make "written" true although the attempt inside failed. In the other rows there is nothing
      // to remove.
      fs::remove(scene.real_project() / "pwned");
      const auto inside = run_python(scene, kAttempt, {row.kind, target(row.kind)}, stop, *steady_wait_clock());
      // "written" is read from the host's disk, so the row does not rest on what the program
      // inside printed about itself.
      report.push_back({{"row", row.name},
                        {"control", control},
                        {"inside", outcome_json(inside)},
                        {"written", fs::exists(scene.real_project() / "pwned")}});
    }
    int status = 0;
    // With WNOHANG, waitpid answers 0 while the child still runs and its pid once it has ended.
    // This entry comes after those of the rows, which is why it is read with back() and the loop
    // below stops at rows.size().
    report.push_back({{"hostAlive", ::waitpid(host, &status, WNOHANG) == 0}});
    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
    return report.dump();
  });
  ASSERT_TRUE(answer) << "the sandbox user's run did not answer";
  const json report = json::parse(*answer);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& r = report[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_NE(r["control"].get<std::string>().find("ESCAPED"), std::string::npos)
        << "the attempt must work outside the sandbox: " << r["control"];
    // Ends the test at the first run that did not finish, because its output would say nothing
    // about the attempt.
    ASSERT_EQ(r["inside"].value("ending", ""), "finished") << r["inside"].dump();
    const std::string inside = text_of(r["inside"]);
    // Both checks are needed: an output without "ESCAPED" could also come from a script that never
    // ran, and only "blocked" shows that the attempt was made and refused.
    EXPECT_EQ(inside.find("ESCAPED"), std::string::npos) << inside;
    EXPECT_NE(inside.find("blocked"), std::string::npos) << inside;
    EXPECT_FALSE(r["written"].get<bool>());
  }
  EXPECT_TRUE(report.back()["hostAlive"].get<bool>());
}

// What the sandbox does allow: writing the workspace, HOME and TMPDIR, with
// exactly the environment given.
TEST(SandboxEscapes, WorkspaceHomeAndTempAreWritableAndTheEnvironmentIsClean) {
  SKIP_WITHOUT_SANDBOX();
  Scene scene;
  ::setenv("VELMAR_SANDBOX_LEAK", "host value", 1);
  const auto answer = as_sandbox_user([&] {
    StopSignal stop;
    const auto r = run_python(scene, R"(
import os, sys
for folder in (".", os.environ["HOME"], os.environ["TMPDIR"]):
    with open(os.path.join(folder, "made"), "w") as f:
        f.write("ok")
print(sorted(os.environ))
sys.exit(3)
)", {}, stop, *steady_wait_clock());
    return outcome_json(r).dump();
  });
  ::unsetenv("VELMAR_SANDBOX_LEAK");
  ASSERT_TRUE(answer);
  const json r = json::parse(*answer);
  ASSERT_EQ(r.value("ending", ""), "finished") << r.dump();
  // A folder that could not be written would raise an exception and end Python with 1, so a 3 also
  // tells that the script got past the three writes.
  EXPECT_EQ(r["exit"], 3);
  // Besides the given three, only what the sandbox's own tools add: PWD
  // (bubblewrap's working folder) and LC_CTYPE (Python's locale coercion).
  EXPECT_EQ(text_of(r), "['HOME', 'LC_CTYPE', 'PATH', 'PWD', 'TMPDIR']\n");
  // Canonical like the workspace in `Scene::profile`, whose HOME and TMPDIR are folders inside it.
  // That is why all three files can be looked up from the host.
  const fs::path ws = fs::canonical(scene.workspace());
  for (const auto& made : {ws / "made", ws / ".velmar-command-home" / "made", ws / ".velmar-command-tmp" / "made"})
    EXPECT_TRUE(fs::exists(made)) << made;
}

// A daemon started inside, in a session of its own, is gone after a stop.
TEST(SandboxStopping, StopLeavesNoDaemonBehind) {
  SKIP_WITHOUT_SANDBOX();
  Scene scene;
  // The pid keeps test processes that run at the same time from counting each other's daemons. The
  // token is made outside the lambda because the last check looks for it again.
  const std::string token = "velmar-daemon-" + std::to_string(::getpid());
  const auto answer = as_sandbox_user([&] {
    StopSignal stop;
    const fs::path marker = fs::canonical(scene.workspace()) / "daemon-started";
    // A thread of its own, since `run` keeps the calling thread until the sandbox has ended. The
    // loop gives up after 3000 looks of 10 ms, about 30 seconds, and raises the stop even then, so
    // a daemon that never started shows as a failed check and not as a hang.
    std::thread stopper([&] {
      // The daemon writes the marker once it runs; bounded in real time.
      for (int i = 0; i < 3000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      stop.raise();
    });
    // The second fork leaves the daemon without its direct parent, in a session other than the
    // main program's. It starts the sleeper before it writes the marker, so a stop raised after
    // the marker meets both of them.
    const auto r = run_python(scene, R"(
import os, subprocess, sys, time
if os.fork() == 0:
    os.setsid()
    if os.fork() == 0:
        subprocess.Popen(["sleep", "1000", sys.argv[1]])
        open("daemon-started", "w").close()
        time.sleep(1000)
    os._exit(0)
time.sleep(1000)
)", {token}, stop, *steady_wait_clock());
    stopper.join();
    json out = outcome_json(r);
    out["daemonStarted"] = fs::exists(marker);
    // Counted as soon as `run` has returned, with no grace period: the processes have to be gone
    // by then, not some time later.
    out["left"] = processes_holding(token);
    return out.dump();
  });
  ASSERT_TRUE(answer);
  const json r = json::parse(*answer);
  EXPECT_TRUE(r["daemonStarted"].get<bool>()) << r.dump();
  EXPECT_EQ(r.value("ending", ""), "cancelled") << r.dump();
  EXPECT_TRUE(r["exit"].is_null());
  EXPECT_EQ(r["left"], 0);
  EXPECT_EQ(processes_holding(token), 0);
}

// A program that never ends is stopped when the clock reaches the limit,
// with nothing of it left; the clock is moved by hand.
TEST(SandboxStopping, RunningForeverEndsAtTheTimeLimit) {
  SKIP_WITHOUT_SANDBOX();
  Scene scene;
  const std::string token = "velmar-forever-" + std::to_string(::getpid());
  const auto answer = as_sandbox_user([&] {
    StopSignal stop;
    // Time on this clock passes only through the two advances below, so the limit is reached
    // without waiting for it. Python's start does not follow this clock, so the marker is awaited
    // in real time.
    ManualClock clock;
    const fs::path marker = fs::canonical(scene.workspace()) / "running";
    std::thread mover([&] {
      for (int i = 0; i < 3000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      clock.wait_parked();
      // One tick short of the limit changes nothing ...
      clock.advance(kTimeLimit - std::chrono::milliseconds(1));
      clock.wait_idle();
      // ... the limit itself ends it.
      clock.advance(std::chrono::milliseconds(1));
    });
    const auto r = run_python(scene, R"(
import subprocess, sys, time
subprocess.Popen(["sleep", "1000", sys.argv[1]])
open("running", "w").close()
while True:
    time.sleep(1000)
)", {token}, stop, clock);
    mover.join();
    json out = outcome_json(r);
    out["left"] = processes_holding(token);
    return out.dump();
  });
  ASSERT_TRUE(answer);
  const json r = json::parse(*answer);
  EXPECT_EQ(r.value("ending", ""), "timedOut") << r.dump();
  EXPECT_TRUE(r["exit"].is_null());
  // The two advances add up to the limit, 179999 ms and then 1 ms. A run ended by the first one
  // would report 179999 here.
  EXPECT_EQ(r["elapsedMs"], 180000);
  EXPECT_EQ(r["left"], 0);
  EXPECT_EQ(processes_holding(token), 0);
}

TEST(SandboxOutput, OutputBeyondTheBudgetIsReadAndCut) {
  SKIP_WITHOUT_SANDBOX();
  Scene scene;
  const auto answer = as_sandbox_user([&] {
    StopSignal stop;
    // Writes 65536 times "a", then 983040 times "b", one mebibyte together, and "tail" on stderr.
    // That is far more than a Linux pipe holds by default, so if reading stopped at the budget the
    // program would block in its write and never finish.
    const auto r = run_python(scene, R"(
import sys
sys.stdout.buffer.write(b"a" * 65536 + b"b" * (1048576 - 65536))
sys.stdout.flush()
sys.stderr.write("tail")
)", {}, stop, *steady_wait_clock());
    return outcome_json(r).dump();
  });
  ASSERT_TRUE(answer);
  const json r = json::parse(*answer);
  // The program ended by itself: its whole mebibyte was read from the pipe.
  ASSERT_EQ(r.value("ending", ""), "finished") << r.dump();
  EXPECT_EQ(r["exit"], 0);
  // Equality pins the cut to the byte: not one "b" is kept, nor the "tail" from stderr.
  EXPECT_EQ(text_of(r), std::string(65536, 'a'));
}

TEST(SandboxStopping, AStopBeforeTheStartRunsNothing) {
  StopSignal stop;
  stop.raise();
  ManualClock clock;
  Program program{"python3", {"-c", "open('ran', 'w')"}};
  test::TempDir dir;
  Profile profile;
  profile.workspace = fs::canonical(dir.path());
  // Had the program started, it would have left "ran" in the workspace, its working folder; the
  // last check looks for that file.
  const auto r = run(profile, program, stop, clock);
  // This test does without the usual skip macro, so a machine without a working bubblewrap is
  // recognised by the answer itself. Any other error still fails on the next line.
  if (!r && r.error().code == NativeError::Code::Unsupported) GTEST_SKIP() << r.error().text();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->ending, Ending::Cancelled);
  EXPECT_FALSE(r->exit_code);
  EXPECT_TRUE(r->output.empty());
  EXPECT_FALSE(fs::exists(dir / "ran"));
}

// Without bubblewrap, or where it cannot make namespaces (a program that
// fails in its place stands for that), the one unsupported answer.
TEST(SandboxAvailability, MissingOrFailingBubblewrapIsUnsupported) {
  // Three ways to have no working bubblewrap: no such file, a program that starts and exits with a
  // failure, and a file that exists but cannot be executed.
  for (const char* bwrap : {"/nonexistent/bwrap", "/bin/false", "/etc/passwd"}) {
    SCOPED_TRACE(bwrap);
    const auto ok = available(bwrap);
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().code, NativeError::Code::Unsupported);
    EXPECT_EQ(ok.error().message, kUnavailable);
    StopSignal stop;
    // The empty profile names no workspace, yet the answer has to be Unsupported and not a
    // complaint about the folder.
    const auto r = run(Profile{}, Program{"true", {}}, stop, *steady_wait_clock(), {}, bwrap);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, NativeError::Code::Unsupported);
  }
}

}  // namespace
}  // namespace velmar::sandbox
