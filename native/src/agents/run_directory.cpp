/*
 * Creates, identifies and removes the folders of agent runs and writes files into them. create()
 * checks the private parents first, then makes a new folder and records its device and inode;
 * removal compares that pair with what the path names now. A RunDirectory removes its folder when
 * destroyed, unless keep() has passed that duty to the caller.
 */
#include "agents/run_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "fs/write_kit.hpp"
#include "support/unique_fd.hpp"

namespace velmar::agents {

namespace fs = std::filesystem;

const char* const kCodexContextVariables[5] = {"CODEX_APP_TOOLS_PIPE_PATH", "CODEX_INTERNAL_ORIGINATOR_OVERRIDE",
                                               "CODEX_THREAD_ID", "CODEX_SESSION_ID",
                                               "CODEX_TASK_WORKSPACE_VERIFYING_IDENTITY"};

namespace {

// Shared by all runs of the process, hence atomic: two runs created at once still get different
// numbers.
std::atomic<std::uint64_t> g_next_folder{1};

constexpr std::size_t kMaxPrivateFile = 1048576;

}  // namespace

fs::path run_root() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return fs::path(runtime) / "velmar" / "ai";
  return fs::path("/tmp") / ("velmar-ai-" + std::to_string(::geteuid()));
}

Result<Ok, NativeError> private_directory(const fs::path& dir) {
  // An existing entry passes here and is judged below. lstat doesn't follow a symbolic link, so a
  // link to a directory is refused; so is mode 0755, which is not repaired.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(NativeError::io_errno("Create AI directory", dir, errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect AI directory", dir, errno));
  if (!S_ISDIR(st.st_mode) || (st.st_mode & 07777) != 0700 || st.st_uid != ::geteuid())
    return fail(NativeError::invalid("AI run directory must be private and owned by this user"));
  return Ok{};
}

Result<RunDirectory, NativeError> RunDirectory::create() {
  const fs::path root = run_root();
  // The runtime folder's own "velmar" folder is private too.
  if (root.parent_path().filename() == "velmar") VELMAR_TRY_VOID(private_directory(root.parent_path()));
  VELMAR_TRY_VOID(private_directory(root));
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The pid separates processes, the counter runs within one, and the time a later process with
  // the same pid. A clock before 1970 counts as 0.
  const fs::path path = root / ("run-" + std::to_string(::getpid()) + "-" + std::to_string(g_next_folder++) + "-" +
                                std::to_string(nanos < 0 ? 0 : nanos));
  // Unlike in private_directory(), an existing folder is an error: the run needs one of its own.
  if (::mkdir(path.c_str(), 0700) != 0) return fail(NativeError::io_errno("Create AI run directory", path, errno));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect AI run directory", path, errno));
  RunDirectory out;
  out.path_ = path;
  out.device_ = st.st_dev;
  out.inode_ = st.st_ino;
  return out;
}

// The emptied source path keeps the moved-from value's destructor from removing the folder.
RunDirectory::RunDirectory(RunDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})), device_(other.device_), inode_(other.inode_), kept_(other.kept_) {}

RunDirectory::~RunDirectory() {
  if (!path_.empty() && !kept_) remove_if_same({path_.native(), device_, inode_});
}

KeptFolder RunDirectory::keep() {
  kept_ = true;
  return {path_.native(), device_, inode_};
}

void remove_if_same(const KeptFolder& folder) {
  struct stat st {};
  if (::lstat(folder.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != folder.device ||
      st.st_ino != folder.inode)
    return;
  // Errors are dropped, as the destructor has no way to report them.
  std::error_code ec;
  fs::remove_all(folder.path, ec);
}

Result<Ok, NativeError> write_private(const fs::path& run_folder, std::string_view name, std::string_view contents) {
  const fs::path relative(name);
  bool plain = !name.empty() && relative.is_relative() && contents.size() <= kMaxPrivateFile;
  // A trailing slash gives an empty last part, so "a/" is refused, as is "a/../b".
  for (const auto& part : relative) plain = plain && !part.empty() && part != "." && part != "..";
  if (!plain) return fail(NativeError::invalid("Invalid generated CLI configuration path or size"));
  fs::path folder = run_folder;
  // Stops before the last part, the file itself: "a/b/c.json" makes a, then a/b.
  for (auto it = relative.begin(); std::next(it) != relative.end(); ++it) {
    folder /= *it;
    VELMAR_TRY_VOID(private_directory(folder));
  }
  const fs::path file = run_folder / relative;
  // O_EXCL turns a name that already exists, even as a dangling link, into an error, so nothing is
  // overwritten.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(NativeError::io_errno("Create CLI configuration", file, errno));
  if (int err = write_all(fd.get(), contents)) return fail(NativeError::io_errno("Write CLI configuration", file, err));
  return Ok{};
}

}  // namespace velmar::agents
