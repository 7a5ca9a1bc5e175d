#pragma once
// Small helpers for building layout trees in a temporary folder.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "project_layout/layout_marker.hpp"
#include "support/file_bytes.hpp"

namespace velmar::project_layout::test {

using velmar::test::read_file;
using velmar::test::write_file;

// A folder with a valid marker of the kind.
inline std::filesystem::path make_marked(const std::filesystem::path& dir, LayoutMarkerKind kind,
                                         const std::string& id) {
  std::filesystem::create_directories(dir);
  write_file(dir / marker_file_name(kind), marker_bytes(kind, id).value());
  return dir;
}

// Runs `check` in a child process as uid/gid 65534 (or as the current user
// when that is already unprivileged) and returns its answer: empty for a
// pass, else what went wrong.
inline std::string as_unprivileged_user(const std::function<std::string()>& check) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string answer;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      answer = "could not drop privileges";
    else
      answer = check();
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child crashed";
  return answer;
}

// The layout's private transaction folders beside a root (in `base`), live or sealed.
inline std::vector<std::filesystem::path> private_folders_in(const std::filesystem::path& base) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(base))
    if (e.path().filename().string().starts_with(".velmar-layout-")) found.push_back(e.path());
  return found;
}

// Every entry under `root` by its path below the root: a file with its bytes,
// a folder as "/", a link as "-> " and its target (never read through). The
// path is cut from the walk's own names: std::filesystem::relative would
// resolve every component of every entry, the bulk of a crash case's checks.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string& entry = out[e.path().lexically_relative(root).string()];
    if (e.is_symlink()) entry = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_directory()) entry = "/";
    else entry = read_file(e.path());
  }
  return out;
}

}  // namespace velmar::project_layout::test
