#pragma once
// Small helpers for building layout trees in a temporary folder.
#include <dirent.h>
#include <fcntl.h>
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
#include <system_error>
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

// The entries of the open folder `dir_fd` (which this takes and closes) into
// `out`, each by `prefix` and its name. Each entry is reached from its
// folder's descriptor: resolving every entry's whole path again, as a walk
// by paths does, was most of the system calls of a crash case's checks.
inline void tree_below(int dir_fd, const std::string& prefix, std::map<std::string, std::string>& out) {
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    throw std::filesystem::filesystem_error("cannot list", prefix, std::error_code(errno, std::generic_category()));
  }
  const int fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string& entry = out[prefix.empty() ? name : prefix + "/" + name];
    unsigned char type = e->d_type;
    struct stat st {};
    if (type == DT_UNKNOWN && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) type = IFTODT(st.st_mode);
    if (type == DT_LNK) {
      char target[4096];
      const ssize_t n = ::readlinkat(fd, name.c_str(), target, sizeof target);
      entry = "-> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (type == DT_DIR) {
      entry = "/";
      const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ::closedir(dir);
        throw std::filesystem::filesystem_error("cannot open", prefix + "/" + name,
                                                std::error_code(errno, std::generic_category()));
      }
      tree_below(sub, prefix.empty() ? name : prefix + "/" + name, out);
    } else {
      // An unreadable file reads as empty, as read_file answers.
      const int file = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (file < 0) continue;
      char buf[65536];
      for (ssize_t n; (n = ::read(file, buf, sizeof buf)) > 0;) entry.append(buf, static_cast<std::size_t>(n));
      ::close(file);
    }
  }
  ::closedir(dir);
}

// Every entry under `root` by its path below the root: a file with its bytes,
// a folder as "/", a link as "-> " and its target (never read through).
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw std::filesystem::filesystem_error("cannot open", root, std::error_code(errno, std::generic_category()));
  tree_below(fd, "", out);
  return out;
}

}  // namespace velmar::project_layout::test
