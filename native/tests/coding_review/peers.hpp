#pragma once
// Outside programs the review is compared with, run as child processes
// with a bound: `sha256sum` for the baseline map, `git diff --no-index`
// for which files changed, a Python review for the whole answer.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/child_exit.hpp"
#include "test_paths.hpp"

extern char** environ;

namespace velmar::test {

struct PeerRun {
  int exit_code = -1;
  std::string out;
};

// Runs argv in `cwd`; a peer that outlives a minute is killed by `timeout`.
inline PeerRun run_peer(const std::filesystem::path& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), {"timeout", "-s", "KILL", "60"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  PeerRun run;
  char buf[65536];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (spawned != 0) return run;
  const auto status = wait_for_child(pid, std::chrono::seconds(90));
  if (status && WIFEXITED(*status)) run.exit_code = WEXITSTATUS(*status);
  return run;
}

// Relative paths that differ between two folders, by `diff -rq` (links
// compared as links, never followed); a whole
// folder only on one side counts as its name.
inline std::set<std::string> differing_paths(const std::filesystem::path& cwd, const std::filesystem::path& a,
                                             const std::filesystem::path& b) {
  const PeerRun run = run_peer(cwd, {"diff", "-rq", "--no-dereference", a.string(), b.string()});
  std::set<std::string> out;
  const auto below = [&](std::string path) {
    for (const auto& root : {a.string() + "/", b.string() + "/"})
      if (path.starts_with(root)) return path.substr(root.size());
    return path;
  };
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.out.substr(start, end - start);
    if (line.starts_with("Files ")) {
      out.insert(below(line.substr(6, line.find(" and ") - 6)));
    } else if (line.starts_with("Only in ")) {
      const std::size_t colon = line.find(": ");
      std::string folder = line.substr(8, colon - 8);
      const std::string name = line.substr(colon + 2);
      out.insert(folder == a.string() || folder == b.string() ? name : below(folder) + "/" + name);
    } else {
      out.insert("unexpected diff line: " + line);
    }
  }
  if (run.exit_code != 0 && run.exit_code != 1) out.insert("diff failed");
  return out;
}

// Relative path to revision of every file below `folder`, by sha256sum.
inline std::map<std::string, std::string> sha256sum_map(const std::filesystem::path& folder) {
  const PeerRun run = run_peer(folder, {"sh", "-c", "find . -type f -print0 | sort -z | xargs -0 -r sha256sum"});
  std::map<std::string, std::string> map;
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.out.substr(start, end - start);
    map.emplace(line.substr(68), line.substr(0, 64));  // "<64 hex>  ./<path>"
  }
  return map;
}

// (status letter, path below either folder) of every file git sees change.
inline std::set<std::pair<char, std::string>> git_changes(const std::filesystem::path& parent) {
  const PeerRun run = run_peer(parent, {"env", "GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "git", "diff",
                                        "--no-index", "--no-renames", "--name-status", "-z", "baseline", "project"});
  std::set<std::pair<char, std::string>> changes;
  std::vector<std::string> fields;
  for (std::size_t start = 0, end; (end = run.out.find('\0', start)) != std::string::npos; start = end + 1)
    fields.push_back(run.out.substr(start, end - start));
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    const std::string& path = fields[i + 1];
    changes.emplace(fields[i][0], path.substr(path.find('/') + 1));
  }
  return changes;
}

// The Python review's canonical JSON.
inline std::string python_review(const std::filesystem::path& parent) {
  const auto script = std::filesystem::path(source_dir()) / "tests/coding_review/review_peer.py";
  return run_peer(parent, {"python3", script.string(), "baseline", "project"}).out;
}

}  // namespace velmar::test
