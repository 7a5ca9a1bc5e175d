/*
 * Turns the path in an environment variable into a file created once under the system temporary
 * folder. The path text is checked first, then its folder is resolved through links and compared
 * with the resolved temporary folder, and last the target itself is inspected and created. The
 * command wrapper turns the outcome into JSON true or false, or into an error answer.
 */
#include "app/smoke_probe.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/config_dir.hpp"
#include "fs/atomic_write.hpp"
#include "support/system_temp_dir.hpp"

namespace velmar::app {

namespace {

namespace fs = std::filesystem;

// realpath, keeping errno for the error record.
Result<fs::path, int> resolve(const fs::path& path) {
  // realpath allocates the buffer itself when given null, so `free` is the deleter. The path must
  // exist, otherwise errno comes back.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return fail(errno);
  return fs::path(resolved.get());
}

// Component by component, so /tmpfoo is not inside /tmp.
bool strictly_inside(const fs::path& path, const fs::path& dir) {
  // With dir /tmp, the path /tmp/a leaves `a` over and passes; /tmpfoo/a differs at the second
  // component and /tmp itself leaves nothing over, so both fail.
  auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return d == dir.end() && p != path.end();
}

}  // namespace

Result<bool, NativeError> release_smoke_probe() {
  const char* raw = std::getenv("VELMAR_RELEASE_SMOKE_MARKER");
  if (!raw) return false;
  fs::path requested(raw);
  if (!requested.is_absolute()) return fail(NativeError::invalid("Release smoke marker must be an absolute path"));
  for (const auto& part : requested)
    if (part == "." || part == "..")
      return fail(NativeError::invalid("Release smoke marker cannot contain relative path components"));
  fs::path name = requested.filename();
  if (name.empty()) return fail(NativeError::invalid("Release smoke marker has no file name"));
  fs::path parent = requested.parent_path();
  if (parent.empty()) return fail(NativeError::invalid("Release smoke marker has no parent directory"));

  const fs::path tmp = system_temp_dir();
  auto tmp_canonical = resolve(tmp);
  if (!tmp_canonical)
    return fail(NativeError::io_errno("Resolve operating-system temporary directory", tmp, tmp_canonical.error()));
  // The folder is resolved rather than the marker, which normally doesn't exist yet and would make
  // realpath fail. A link leading out of the temporary folder shows up here as its real target.
  auto parent_canonical = resolve(parent);
  if (!parent_canonical)
    return fail(NativeError::io_errno("Resolve release smoke marker directory", parent, parent_canonical.error()));

  fs::path marker = *parent_canonical / name;
  if (!strictly_inside(marker, *tmp_canonical)) return fail(NativeError::access_denied(display_path(marker)));

  // lstat reports a link itself, so a dangling link reaches the refusal below instead of passing
  // for a free name.
  struct stat st{};
  if (::lstat(marker.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(NativeError::io_errno("Inspect release smoke marker", marker, errno));
    // Published without replacement: a file that appears after the check
    // above (the folder is shared) is answered with already_exists, never
    // overwritten.
    VELMAR_TRY_VOID(publish_new_text(marker, kAppIdentifier));
    return true;
  }
  if (S_ISLNK(st.st_mode)) return fail(NativeError::invalid("Release smoke marker cannot be a symbolic link"));
  if (S_ISREG(st.st_mode)) return fail(NativeError::already_exists(display_path(marker)));
  return fail(NativeError::invalid("Release smoke marker target is not a regular file"));
}

catalogue::Answer release_smoke_probe_command(catalogue::CommandContext&, const catalogue::CommandArgs&) {
  auto written = release_smoke_probe();
  if (!written) return answer_error(written.error());
  return Json(*written);
}

}  // namespace velmar::app
