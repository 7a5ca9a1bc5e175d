#pragma once
// Outside programs the review is compared with, run as child processes
// with a bound: `sha256sum` for the baseline map, `git diff --no-index`
// for which files changed, a Python review for the whole answer.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/bounded_child.hpp"
#include "test_paths.hpp"

namespace velmar::test {

// Runs argv in `cwd`, with the bound of every outside peer.
inline ChildRun run_peer(const std::filesystem::path& cwd, std::vector<std::string> args) {
  return run_bounded(std::move(args), cwd);
}

// Relative paths that differ between two folders, by `diff -rq` (links
// compared as links, never followed); a whole
// folder only on one side counts as its name.
inline std::set<std::string> differing_paths(const std::filesystem::path& cwd, const std::filesystem::path& a,
                                             const std::filesystem::path& b) {
  const ChildRun run = run_peer(cwd, {"diff", "-rq", "--no-dereference", a.string(), b.string()});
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
  const ChildRun run = run_peer(folder, {"sh", "-c", "find . -type f -print0 | sort -z | xargs -0 -r sha256sum"});
  std::map<std::string, std::string> map;
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.out.substr(start, end - start);
    map.emplace(line.substr(68), line.substr(0, 64));  // "<64 hex>  ./<path>"
  }
  return map;
}

// (status letter, path below either folder) of every file git sees change.
inline std::set<std::pair<char, std::string>> git_changes(const std::filesystem::path& parent) {
  const ChildRun run = run_peer(parent, {"env", "GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "git", "diff",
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
