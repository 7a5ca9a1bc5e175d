#pragma once
// Checks, from a real `strace -f -y` record of a child process, that an
// operation orders its file-system calls so that a power cut cannot undo a
// step that a later step relies on. A rename or creation reaches the disk
// only once its directory is flushed, and a file's bytes only once the file
// is, so:
//   - a written file is flushed before it is renamed, and before the
//     stretch ends;
//   - every directory whose entries changed is flushed before the stretch
//     ends (unless it was removed);
//   - a change outside the operation's private folders happens only when
//     everything before it is flushed (the journal is durable before anything
//     the user can see moves, and visible steps reach the disk in order).
// The record is cut into stretches between marker opens that the child
// makes of paths that do not exist; each stretch is checked on its own.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmar::test {

inline constexpr const char* kTraceBegin = "/velmar-durability-trace-begin";
inline constexpr const char* kTraceEnd = "/velmar-durability-trace-end";

// The system calls the tracer records.
inline constexpr const char* kTracedCalls =
    "openat,open,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,fsync,fdatasync,write,pwrite64,"
    "writev,ftruncate";

// Runs this test program again under `strace -f` on the one case `filter`,
// with the variables `env` set, and answers the recorded lines of `traced`
// (the calls above unless given); `why_not` says how strace or the case
// failed. With --seccomp-bpf the traced
// processes (the crash harnesses' children too) stop only at the recorded
// calls instead of at every call; the record is the same.
inline std::vector<std::string> trace_this_program(const std::string& filter,
                                                   const std::vector<std::pair<std::string, std::string>>& env,
                                                   const std::filesystem::path& record, std::string& why_not,
                                                   const char* traced = kTracedCalls) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string calls = std::string("trace=") + traced;
  const std::string gtest_filter = "--gtest_filter=" + filter;
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execlp("strace", "strace", "-f", "--seccomp-bpf", "-y", "-qq", "-s", "4096", "-e", calls.c_str(), "-o",
             record.c_str(), self.c_str(), gtest_filter.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::vector<std::string> lines;
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    why_not = "strace ended with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " after " +
              std::to_string(lines.size()) + " recorded lines";
  return lines;
}

struct TracedCall {
  std::string name;
  std::vector<std::string> args;  // as printed, split at top-level commas
  std::string result;             // what follows " = "
};

// One line of `strace -f -y -qq -o` output, or nothing for lines that are
// not a finished call (signals, exits, split calls).
inline std::optional<TracedCall> parse_traced_line(const std::string& line) {
  static const std::regex shape(R"(^(?:\d+\s+)?([a-z0-9_]+)\((.*)\)\s+=\s+(.*)$)");
  std::smatch m;
  if (line.find("<unfinished") != std::string::npos || line.find("resumed>") != std::string::npos ||
      !std::regex_match(line, m, shape))
    return std::nullopt;
  TracedCall call{m[1], {}, m[3]};
  const std::string body = m[2];
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (quoted) {
      current += c;
      if (c == '\\' && i + 1 < body.size()) current += body[++i];
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '<' || c == '[' || c == '{' || c == '(') ++depth;
    else if (c == '>' || c == ']' || c == '}' || c == ')') --depth;
    else if (c == ',' && depth == 0) {
      call.args.push_back(current);
      current.clear();
      while (i + 1 < body.size() && body[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  if (!current.empty()) call.args.push_back(current);
  return call;
}

// The path strace decoded for a descriptor argument: `3</a/b>` → /a/b.
inline std::string fd_path(const std::string& arg) {
  const auto open = arg.find('<');
  return open == std::string::npos ? std::string() : arg.substr(open + 1, arg.rfind('>') - open - 1);
}

// A quoted path argument, unescaped for the plain names our tests use.
inline std::string quoted_path(const std::string& arg) {
  if (arg.size() < 2 || arg.front() != '"') return {};
  std::string out;
  for (std::size_t i = 1; i + 1 < arg.size(); ++i) out += arg[i] == '\\' && i + 2 < arg.size() ? arg[++i] : arg[i];
  return out;
}

inline std::filesystem::path plain_path(const std::string& arg) {
  return std::filesystem::path(quoted_path(arg)).lexically_normal();
}

inline std::filesystem::path at_path(const std::string& dir_arg, const std::string& name_arg) {
  const std::string name = quoted_path(name_arg);
  if (!name.empty() && name.front() == '/') return std::filesystem::path(name).lexically_normal();
  return (std::filesystem::path(fd_path(dir_arg)) / name).lexically_normal();
}

struct DurabilityReport {
  std::size_t windows = 0;  // marked stretches checked
  std::size_t calls = 0;    // calls checked inside them
  std::vector<std::string> faults;
};

// Only paths under `scope` count (the child's standard streams and the
// like never do). `is_private`: whether a path lies in one of the
// operation's private folders, whose changes the user never sees.
inline DurabilityReport check_durability(const std::vector<std::string>& lines, const std::filesystem::path& scope,
                                         const std::function<bool(const std::filesystem::path&)>& is_private) {
  namespace fs = std::filesystem;
  DurabilityReport report;
  std::set<fs::path> dirty_dirs, dirty_files;
  bool inside = false;

  auto under = [](const fs::path& p, const fs::path& dir) {
    auto [end, _] = std::mismatch(dir.begin(), dir.end(), p.begin(), p.end());
    return end == dir.end();
  };
  auto forget_below = [&](const fs::path& gone) {
    std::erase_if(dirty_dirs, [&](const fs::path& d) { return under(d, gone); });
    std::erase_if(dirty_files, [&](const fs::path& f) { return under(f, gone); });
  };
  // Takes the paths at or below `from` out of `paths`, as they read below `to`.
  auto take_below = [&](std::set<fs::path>& paths, const fs::path& from, const fs::path& to) {
    std::set<fs::path> moved;
    for (auto it = paths.begin(); it != paths.end();) {
      if (!under(*it, from)) {
        ++it;
        continue;
      }
      moved.insert((to / it->lexically_relative(from)).lexically_normal());
      it = paths.erase(it);
    }
    return moved;
  };
  auto in_scope = [&](const fs::path& p) { return under(p, scope); };
  // A change the user can see waits until everything before it is on disk,
  // except a rename within one directory over earlier changes there (a file
  // written beside its target and renamed over it).
  auto changed = [&](std::initializer_list<fs::path> entries, const std::string& what) {
    std::set<fs::path> parents;
    for (const auto& entry : entries)
      if (in_scope(entry)) parents.insert(entry.parent_path());
    const bool within_one = entries.size() == 2 && parents.size() == 1;
    if (std::any_of(entries.begin(), entries.end(), [&](const fs::path& e) { return in_scope(e) && !is_private(e); })) {
      for (const auto& d : dirty_dirs)
        if (!(within_one && parents.contains(d))) report.faults.push_back(what + ": the directory " + d.string() + " is not flushed before it");
      for (const auto& f : dirty_files) report.faults.push_back(what + ": the file " + f.string() + " is not flushed before it");
    }
    dirty_dirs.insert(parents.begin(), parents.end());
  };

  for (const auto& line : lines) {
    auto call = parse_traced_line(line);
    if (!call) continue;
    const bool failed = call->result.starts_with("-1");
    const auto& a = call->args;
    const auto& n = call->name;
    if ((n == "openat" || n == "open") && !a.empty()) {
      const std::string path = quoted_path(a[n == "openat" ? 1 : 0]);
      if (path == kTraceBegin) {
        inside = true;
        dirty_dirs.clear();
        dirty_files.clear();
        ++report.windows;
      }
      if (path == kTraceEnd && inside) {
        inside = false;
        // Directories removed since need no flush; what is left must have had one.
        for (const auto& d : dirty_dirs)
          if (fs::exists(d)) report.faults.push_back("the directory " + d.string() + " is not flushed after its entries changed");
        for (const auto& f : dirty_files)
          if (fs::exists(f)) report.faults.push_back("the file " + f.string() + " is not flushed after it was written");
      }
    }
    if (!inside || failed) continue;
    ++report.calls;
    if (n == "openat" && a.size() >= 3 && a[2].find("O_CREAT") != std::string::npos) {
      const std::string opened = fd_path(call->result);
      const fs::path created = opened.empty() ? at_path(a[0], a[1]) : fs::path(opened).lexically_normal();
      changed({created}, "create " + created.string());
      if (in_scope(created)) dirty_files.insert(created);
    } else if ((n == "mkdirat" && a.size() >= 2) || (n == "mkdir" && !a.empty())) {
      const fs::path made = n == "mkdirat" ? at_path(a[0], a[1]) : plain_path(a[0]);
      changed({made}, "mkdir " + made.string());
    } else if (n.starts_with("rename")) {
      const bool at = n != "rename";
      const fs::path from = at ? at_path(a[0], a[1]) : plain_path(a[0]);
      const fs::path to = at ? at_path(a[2], a[3]) : plain_path(a[1]);
      if (dirty_files.contains(from))
        report.faults.push_back("rename " + from.string() + ": its bytes are not flushed before it is renamed");
      // The entry's unflushed state moves with it.
      auto moved_files = take_below(dirty_files, from, to);
      auto moved_dirs = take_below(dirty_dirs, from, to);
      changed({from, to}, "rename " + from.string() + " to " + to.string());
      dirty_files.merge(moved_files);
      dirty_dirs.merge(moved_dirs);
    } else if ((n == "unlinkat" && a.size() >= 2) || ((n == "unlink" || n == "rmdir") && !a.empty())) {
      const fs::path gone = n == "unlinkat" ? at_path(a[0], a[1]) : plain_path(a[0]);
      forget_below(gone);
      changed({gone}, "remove " + gone.string());
    } else if ((n == "fsync" || n == "fdatasync") && !a.empty()) {
      const fs::path synced = fs::path(fd_path(a[0])).lexically_normal();
      dirty_dirs.erase(synced);
      dirty_files.erase(synced);
    } else if ((n == "write" || n == "pwrite64" || n == "writev" || n == "ftruncate") && !a.empty()) {
      const fs::path written = fs::path(fd_path(a[0])).lexically_normal();
      if (in_scope(written)) dirty_files.insert(written);
    }
  }
  return report;
}

}  // namespace velmar::test
