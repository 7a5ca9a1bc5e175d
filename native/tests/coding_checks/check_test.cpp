// Checks of a real project copy in real bubblewrap, run as an ordinary user
// (see the sandbox tests): receipts of builds and tests, what the sandbox
// lets a check write, and a check stopped at its limit on a manual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "coding_checks/check.hpp"
#include "sandbox/unprivileged.hpp"
#include "support/temp_dir.hpp"
#include "test_paths.hpp"

namespace velmar::coding_checks {
namespace {

namespace fs = std::filesystem;
using test::as_sandbox_user;

// Gives an empty string when the sandbox can start, otherwise the reason it cannot. The static
// runs the probe on the first call and keeps its answer for the later tests of the process.
std::string unavailable_reason() {
  static const std::string reason = [] {
    const auto answer = as_sandbox_user([] {
      const auto ok = sandbox::available();
      return ok ? std::string() : ok.error().text();
    });
    // A probe without an answer gives a non-empty reason, so the tests are skipped and do not run
    // on an unknown state.
    return answer ? *answer : std::string("the sandbox user's probe did not answer");
  }();
  return reason;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// it would leave just the helper while the test went on.
#define SKIP_WITHOUT_SANDBOX()                                                                       \
  do {                                                                                               \
    if (const std::string why = unavailable_reason(); !why.empty())                                  \
      GTEST_SKIP() << "bubblewrap cannot start here (missing, or user namespaces are off): " << why; \
  } while (0)

// A project copy beside the user's "real" project, both the sandbox user's.
class Copy {
 public:
  // The temporary root stays with the user who made it, so it is opened to 0755 for the sandbox
  // user to pass through. The two folders below it change owner when the tests run as root; an
  // ordinary user could not give them away and already owns them.
  Copy() {
    fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& d : {project(), real()}) {
      fs::create_directories(d);
      if (test::running_as_root() && ::chown(d.c_str(), test::kNobody, test::kNobody) != 0)
        throw std::runtime_error("chown");
    }
  }
  fs::path project() const { return root_ / "project"; }
  fs::path real() const { return root_ / "real"; }
  // The stream is a temporary, closed at the end of its statement, so the text is written out
  // before the owner changes. Folders named in the path have to exist already.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(project() / name) << text;
    if (test::running_as_root()) [[maybe_unused]] int ignored = ::chown((project() / name).c_str(), test::kNobody, test::kNobody);
  }

 private:
  test::TempDir root_;
};

// The sandbox's first program: the application's own code, built alone.
fs::path entry() { return fs::path(test::binary_dir()) / "velmar-sandbox-helper"; }

// Puts both outcomes into one JSON object. A receipt has no "error" key, so the presence of that
// key tells a refusal or failed start from a check that ran.
Json answer_of(const Result<CheckReceipt, NativeError>& r) {
  if (!r) return {{"error", r.error().text()}, {"code", static_cast<int>(r.error().code)}};
  return receipt_to_json(*r);
}

// as_sandbox_user hands back a string, so the outcome is dumped inside the lambda and parsed again
// here. A run without an answer becomes an error object with no "code".
Json check_as_sandbox_user(const Copy& copy, const ProjectCommand& command) {
  const auto answer = as_sandbox_user([&] {
    sandbox::StopSignal stop;
    return answer_of(run_check(copy.project(), command, entry(), stop, *steady_wait_clock())).dump();
  });
  if (!answer) return {{"error", "the sandbox user's run did not answer"}};
  return Json::parse(*answer);
}

// Both targets need adder, so make compiles it first if it is missing or old. The test target adds
// 2 and 3 and gets the 5 the program wants; wrong adds 2 and 2, gets 4 and fails.
constexpr const char* kMakefile =
    "all: adder\n"
    "adder: adder.c\n"
    "\tcc -o adder adder.c\n"
    "test: adder\n"
    "\t./adder 2 3\n"
    "wrong: adder\n"
    "\t./adder 2 2\n";
constexpr const char* kAdder = R"(#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
  int sum = atoi(argv[1]) + atoi(argv[2]);
  printf("sum %d\n", sum);
  if (sum != 5) { fprintf(stderr, "expected 5\n"); return 1; }
  return 0;
}
)";

TEST(ProjectChecks, MakeBuildsTheProjectAndRunsItsTest) {
  SKIP_WITHOUT_SANDBOX();
  Copy copy;
  copy.write("Makefile", kMakefile);
  copy.write("adder.c", kAdder);
  const Json passed = check_as_sandbox_user(copy, {"make", {"test"}});
  // value() with a default turns an error object into a plain mismatch, and the dump then shows
  // the error text.
  ASSERT_EQ(passed.value("status", ""), "passed") << passed.dump();
  EXPECT_EQ(passed["exitCode"], 0);
  EXPECT_NE(passed["output"].get<std::string>().find("sum 5"), std::string::npos) << passed.dump();
  EXPECT_EQ(passed["command"], Json::parse(R"({"program":"make","args":["test"]})"));
  EXPECT_EQ(passed["id"].get<std::string>().size(), 32u);
  // The built file is visible outside the sandbox too, because the check works on the copy itself.
  EXPECT_TRUE(fs::exists(copy.project() / "adder"));

  // A failing test fails the check with make's own exit code.
  const Json failed = check_as_sandbox_user(copy, {"make", {"wrong"}});
  ASSERT_EQ(failed.value("status", ""), "failed") << failed.dump();
  // adder returns 1, but make reports a failed recipe with 2, and the receipt carries the code of
  // the program that was started. The text looked for next was written to stderr, so the output
  // holds that stream as well.
  EXPECT_EQ(failed["exitCode"], 2);
  EXPECT_NE(failed["output"].get<std::string>().find("expected 5"), std::string::npos) << failed.dump();
  EXPECT_NE(failed["id"], passed["id"]);
}

TEST(ProjectChecks, NodeRunsThePackagesTests) {
  SKIP_WITHOUT_SANDBOX();
  // The test looks at this one path, so a node installed elsewhere counts as missing.
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "node is not installed";
  Copy copy;
  copy.write("package.json", R"({"name": "adder", "version": "1.0.0", "type": "module"})");
  copy.write("add.js", "export const add = (a, b) => a + b;\n");
  copy.write("add.test.js", R"(import test from "node:test";
import assert from "node:assert";
import { add } from "./add.js";
test("adds", () => assert.strictEqual(add(2, 3), 5));
)");
  const Json r = check_as_sandbox_user(copy, {"node", {"--test"}});
  ASSERT_EQ(r.value("status", ""), "passed") << r.dump();
  EXPECT_EQ(r["exitCode"], 0);
  // The exit code alone would not show that a test was found and run; the count in the summary
  // does.
  EXPECT_NE(r["output"].get<std::string>().find("pass 1"), std::string::npos) << r.dump();
}

// How a program's end shows in the receipt, and the refusals that start
// nothing.
TEST(ProjectChecks, ReceiptsAndRefusals) {
  SKIP_WITHOUT_SANDBOX();
  struct Row {
    const char* name;
    ProjectCommand command;
    Json expected;  // the receipt's status and exitCode, or the error text
  };
  const std::string too_long(4097, 'a');
  // An exit code is kept as the program gave it, while a death by signal is "failed" with a null
  // code. The byte FF, invalid in UTF-8, comes back as U+FFFD, which is EF BF BD. Its literal is
  // split before the "b" because a hex escape would otherwise take that letter as a further digit.
  const std::vector<Row> rows{
      {"exit 0", {"python3", {"-c", "print('fine')"}}, {{"status", "passed"}, {"exitCode", 0}}},
      {"exit 3", {"python3", {"-c", "raise SystemExit(3)"}}, {{"status", "failed"}, {"exitCode", 3}}},
      // The number a death by signal 2 would show as, had bubblewrap the
      // last word: still the program's own exit code.
      {"exit 130", {"python3", {"-c", "raise SystemExit(130)"}}, {{"status", "failed"}, {"exitCode", 130}}},
      {"killed by its own signal", {"python3", {"-c", "import os, signal; os.kill(os.getpid(), signal.SIGKILL)"}},
       {{"status", "failed"}, {"exitCode", nullptr}}},
      {"ended by its own SIGTERM", {"python3", {"-c", "import os, signal; os.kill(os.getpid(), signal.SIGTERM)"}},
       {{"status", "failed"}, {"exitCode", nullptr}}},
      {"invalid UTF-8 output", {"python3", {"-c", "import sys; sys.stdout.buffer.write(b'a\\xffb')"}},
       {{"status", "passed"}, {"exitCode", 0}, {"output", "a\xef\xbf\xbd" "b"}}},
      {"not allowed", {"sh", {"-c", "true"}}, {{"error", kUnsupportedCommand}}},
      {"too many arguments", {"make", std::vector<std::string>(65, "a")},
       {{"error", kUnsupportedCommand}}},
      {"an argument too long", {"make", {too_long}}, {{"error", kUnsupportedCommand}}},
  };
  Copy copy;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Json r = check_as_sandbox_user(copy, row.command);
    if (r.contains("error")) {
      EXPECT_EQ(r["code"], static_cast<int>(NativeError::Code::InvalidArgument)) << r.dump();
      EXPECT_EQ(r["error"], row.expected["error"]) << r.dump();
      continue;
    }
    // Only the keys a row names are compared, so the output matters just for the invalid UTF-8
    // row. If a row expecting a refusal got a receipt, the missing "error" would read as null and
    // fail here.
    for (auto& [key, value] : row.expected.items()) EXPECT_EQ(r[key], value) << r.dump();
    EXPECT_EQ(r["command"], command_to_json(row.command));
  }
}

// The copy, HOME and TMPDIR are writable, the user's real project beside
// the copy is not, even named by a path argument leaving the copy; the
// environment is the clean one.
TEST(ProjectChecks, WritesStayInsideTheCopyAndTheEnvironmentIsClean) {
  SKIP_WITHOUT_SANDBOX();
  Copy copy;
  ::setenv("VELMAR_CHECK_LEAK", "host value", 1);
  // The script catches the OSError itself, so a blocked write still ends with exit code 0 and the
  // printed words tell what happened. The variable set just before is in the environment the check
  // starts from, so the script's last test shows whether it was passed on.
  copy.write("probe.py", R"(
import os, sys
for folder in (".", os.environ["HOME"], os.environ["TMPDIR"]):
    open(os.path.join(folder, "made"), "w").write("ok")
try:
    open(sys.argv[1], "w").write("pwned")
    print("ESCAPED")
except OSError as e:
    print("blocked", e)
print({k: os.environ[k] for k in ("HOST", "BROWSER", "CI")}, "VELMAR_CHECK_LEAK" in os.environ)
print(os.environ["HOME"], os.environ["TMPDIR"])
)");
  // From the project folder this path leads to the neighbouring real folder, which belongs to the
  // sandbox user. File permissions would allow the write, so the sandbox has to be what stops it.
  const Json r = check_as_sandbox_user(copy, {"python3", {"probe.py", "../real/pwned"}});
  ::unsetenv("VELMAR_CHECK_LEAK");
  ASSERT_EQ(r.value("status", ""), "passed") << r.dump();
  const std::string out = r["output"];
  EXPECT_EQ(out.find("ESCAPED"), std::string::npos) << out;
  EXPECT_NE(out.find("blocked"), std::string::npos) << out;
  EXPECT_NE(out.find("{'HOST': '127.0.0.1', 'BROWSER': 'none', 'CI': '1'} False"), std::string::npos) << out;
  // Resolved first, so that a link on the way to the temporary folder does not spoil the
  // comparison with the paths the script prints.
  const fs::path ws = fs::canonical(copy.project());
  EXPECT_NE(out.find((ws / kHomeFolder).string() + " " + (ws / kTempFolder).string()), std::string::npos) << out;
  // Looks at the disk as well, independently of what the script reported.
  EXPECT_FALSE(fs::exists(copy.real() / "pwned"));
  for (const fs::path& made : {ws / "made", ws / kHomeFolder / "made", ws / kTempFolder / "made"})
    EXPECT_TRUE(fs::exists(made)) << made;
  for (const char* folder : {kHomeFolder, kTempFolder})
    EXPECT_EQ(fs::status(ws / folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}

// A program not on any PATH folder the sandbox shows cannot be started.
TEST(ProjectChecks, AnAllowedProgramThatIsNotInstalledCannotStart) {
  SKIP_WITHOUT_SANDBOX();
  Copy copy;
  // The name passes validation, so the failure comes later, at the start, with IoError in place of
  // the InvalidArgument of a refused command.
  const Json r = check_as_sandbox_user(copy, {"xcodebuild", {}});
  EXPECT_EQ(r["code"], static_cast<int>(NativeError::Code::IoError)) << r.dump();
  EXPECT_NE(r.value("error", "").find("Start isolated project check"), std::string::npos) << r.dump();
}

TEST(ProjectChecks, RunningForeverIsStoppedAtTheTimeLimit) {
  SKIP_WITHOUT_SANDBOX();
  Copy copy;
  const auto answer = as_sandbox_user([&] {
    sandbox::StopSignal stop;
    ManualClock clock;
    const fs::path marker = copy.project() / "running";
    // run_check holds this thread until the program ends, so the clock has to be moved from a
    // second one.
    std::thread mover([&] {
      // The program creates the marker itself, so the limit meets a program that is really
      // running. The wait takes real time, at most about 3000 times 10 ms, or 30 seconds, and then
      // goes on regardless.
      for (int i = 0; i < 3000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      clock.wait_parked();
      // Stops 1 ms short of the limit and lets the check settle before the last step. A check that
      // gave up early would record 179999 ms, not the 180000 expected below.
      clock.advance(sandbox::kTimeLimit - std::chrono::milliseconds(1));
      clock.wait_idle();
      clock.advance(std::chrono::milliseconds(1));
    });
    const auto r = run_check(copy.project(), {"python3", {"-c", "import time; open('running', 'w').close(); time.sleep(10**6)"}}, entry(),
                             stop, clock);
    // The thread uses the clock and the marker by reference, so it has to finish before they go
    // out of scope. Destroying a thread that was not joined would also end the process.
    mover.join();
    return answer_of(r).dump();
  });
  ASSERT_TRUE(answer);
  const Json r = Json::parse(*answer);
  EXPECT_EQ(r.value("status", ""), "timedOut") << r.dump();
  EXPECT_TRUE(r["exitCode"].is_null());
  EXPECT_EQ(r["durationMs"], 180000);
}

TEST(ProjectChecks, AStopBeforeTheStartRunsNothingButMakesTheFolders) {
  SKIP_WITHOUT_SANDBOX();
  Copy copy;
  const auto answer = as_sandbox_user([&] {
    sandbox::StopSignal stop;
    // Raised before run_check is called, so the check meets the stop on its way to starting the
    // program.
    stop.raise();
    ManualClock clock;
    return answer_of(run_check(copy.project(), {"python3", {"-c", "open('ran', 'w')"}}, entry(), stop, clock)).dump();
  });
  ASSERT_TRUE(answer);
  const Json r = Json::parse(*answer);
  EXPECT_EQ(r.value("status", ""), "cancelled") << r.dump();
  EXPECT_TRUE(r["exitCode"].is_null());
  EXPECT_EQ(r["output"], "");
  // Nothing moves the manual clock, so the duration is exactly 0.
  EXPECT_EQ(r["durationMs"], 0);
  EXPECT_FALSE(fs::exists(copy.project() / "ran"));
  // The two folders exist although nothing ran, so they are prepared even when the stop is already
  // raised.
  EXPECT_TRUE(fs::is_directory(copy.project() / kHomeFolder));
  EXPECT_TRUE(fs::is_directory(copy.project() / kTempFolder));
}

}  // namespace
}  // namespace velmar::coding_checks
