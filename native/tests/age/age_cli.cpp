/*
 * Runs the age tools as child processes and exchanges data with them through files in the object's
 * own temporary folder. The constructor creates the identity file that the later calls read.
 * Encrypting and decrypting write their input to a file, start the tool and read its output back
 * only after exit status 0. Numbered file names keep the inputs and outputs of successive calls
 * apart.
 */
#include "age/age_cli.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/file_bytes.hpp"

extern char** environ;

namespace velmar::test {
namespace {

// Far beyond any run of age on a busy machine; a hung one fails the test.
constexpr std::chrono::seconds kRunDeadline{60};

// Text without a newline comes back whole.
std::string first_line(std::string text) {
  const auto nl = text.find('\n');
  return nl == std::string::npos ? text : text.substr(0, nl);
}

}  // namespace

AgeCli::AgeCli() { run({"age-keygen", "-o", identity_file()}, "/dev/null"); }

std::string AgeCli::identity_text() const {
  const std::string text = read_file(identity_file());
  // The key need not be on the first line of the file, so the text is cut from the key's prefix to
  // the end of that line; without the prefix the result is empty.
  const auto at = text.find("AGE-SECRET-KEY-1");
  return at == std::string::npos ? std::string() : first_line(text.substr(at));
}

std::string AgeCli::recipient_text() const {
  // The same name serves every call, since run truncates the file before the tool writes to it.
  const std::string out = (dir_ / "recipient.txt").string();
  if (run({"age-keygen", "-y", identity_file()}, out) != 0) return {};
  return first_line(read_file(out));
}

std::optional<std::string> AgeCli::encrypt(std::string_view plaintext, const std::vector<std::string>& recipients,
                                           bool armor) {
  // The counter is shared by all stems: on a new object the first encrypt uses plain-0 and
  // sealed-1, the next one plain-2 and sealed-3.
  const std::string in = next_path("plain"), out = next_path("sealed");
  write_file(in, plaintext);
  std::vector<std::string> argv = {"age", "-e", "-o", out};
  if (armor) argv.push_back("-a");
  // The option is repeated for each recipient, and the input path has to come after all options.
  for (const auto& r : recipients) argv.insert(argv.end(), {"-r", r});
  argv.push_back(in);
  if (run(argv, "/dev/null") != 0) return std::nullopt;
  return read_file(out);
}

std::optional<std::string> AgeCli::decrypt(std::string_view file) {
  const std::string in = next_path("sealed"), out = next_path("opened");
  write_file(in, file);
  if (run({"age", "-d", "-i", identity_file(), "-o", out, in}, "/dev/null") != 0) return std::nullopt;
  return read_file(out);
}

std::optional<std::string> AgeCli::decrypt_with(std::string_view file, std::string_view identity_text) {
  const std::string key = next_path("key");
  // The identity is passed as bare text, so the line end is added here.
  write_file(key, std::string(identity_text) + "\n");
  const std::string in = next_path("sealed"), out = next_path("opened");
  write_file(in, file);
  if (run({"age", "-d", "-i", key, "-o", out, in}, "/dev/null") != 0) return std::nullopt;
  return read_file(out);
}

int AgeCli::run(const std::vector<std::string>& argv, const std::string& out) const {
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn; the null
  // pointer below ends the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Reading standard input gives end of file at once, so a tool that asks there does not wait for
  // an answer.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // In a process group of its own, so a hung run is killed whole.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's own pid its group id, which the kill below relies on.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly, and no child is left to wait for.
  if (rc != 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kRunDeadline;
  for (;;) {
    // With WNOHANG this returns 0 while the child still runs, so the loop can watch the deadline
    // between short sleeps.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      // A negative pid signals the whole group; the waitpid after it reaps the child, so no zombie
      // is left.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << args[0] << " did not finish within " << kRunDeadline.count() << " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by a signal has no exit status and gives -1, which no real status from 0 to 255
  // can equal.
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string AgeCli::next_path(std::string_view stem) {
  return (dir_ / (std::string(stem) + "-" + std::to_string(counter_++))).string();
}

}  // namespace velmar::test
