/*
 * Builds what the sandbox needs to run a project command: a profile with folders and environment,
 * and the program's full path. prepare validates first, then makes the private home and temp
 * folders inside the copy, and last looks the program up among the folders the sandbox will show.
 */
#include "coding_checks/prepare.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstdlib>
#include <system_error>

#include "sandbox/availability.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::coding_checks {

namespace fs = std::filesystem;

namespace {

// Compares whole components, not characters, so /usr/bin2 is not within /usr/bin.
bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The folders the sandbox shows read-only: the system folders and the PATH
// folders it admits, all canonical.
std::vector<fs::path> shown_folders(const std::vector<fs::path>& toolchains) {
  std::vector<fs::path> out = toolchains;
  for (const fs::path& folder : sandbox::system_folders()) {
    std::error_code ec;
    // Resolved because find_program compares resolved PATH entries with these; a system folder
    // that does not exist here is left out.
    const fs::path real = fs::canonical(folder, ec);
    if (!ec) out.push_back(real);
  }
  return out;
}

// The first PATH entry, in order, that the sandbox shows and that holds an
// executable regular file of that name: looked up here, so the sandbox
// never searches a folder it hides.
std::optional<fs::path> find_program(const std::string& name, const Host& host,
                                     const std::vector<fs::path>& shown) {
  std::size_t start = 0;
  // With "/usr/bin:/bin" (13 characters) the first end is 8 and the next start 9; the last end is
  // 13, and start 14 stops the loop.
  while (start <= host.path_value.size()) {
    const std::size_t end = std::min(host.path_value.find(':', start), host.path_value.size());
    const fs::path entry(host.path_value.substr(start, end - start));
    start = end + 1;
    // Skips relative entries and empty ones, which a shell would take as the current folder.
    if (!entry.is_absolute()) continue;
    std::error_code ec;
    // Resolving first means a link in PATH counts by the folder it leads to, not by where the link
    // lies.
    const fs::path folder = fs::canonical(entry, ec);
    if (ec) continue;
    if (std::none_of(shown.begin(), shown.end(), [&](const fs::path& s) { return within(folder, s); })) continue;
    const fs::path candidate = folder / name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

}  // namespace

Host Host::current() {
  Host host;
  const char* path = std::getenv("PATH");
  // An empty PATH counts as unset, and so does an empty HOME below, which falls back to the user
  // database.
  host.path_value = path && *path ? path : kDefaultPath;
  if (const char* home = std::getenv("HOME"); home && *home) {
    host.home = home;
  } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
    host.home = pw->pw_dir;
  }
  return host;
}

Result<Ok, NativeError> private_directory(const fs::path& parent, const char* name) {
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(NativeError::io_errno("Open coding workspace", parent, errno));
  // A folder left by an earlier run is accepted here and must then pass the same tests as a new
  // one.
  if (::mkdirat(dir.get(), name, 0700) != 0 && errno != EEXIST)
    return fail(NativeError::io_errno("Create private folder", parent / name, errno));
  // O_NOFOLLOW refuses a link under this name, and the tests below read the opened folder itself,
  // so a swap of the name in between cannot mislead them.
  UniqueFd made(::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!made || ::fstat(made.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 07777) != 0700)
    return fail(NativeError::access_denied((parent / name).string()));
  return Ok{};
}

Result<Prepared, NativeError> prepare(const fs::path& project, const ProjectCommand& command, const Host& host) {
  VELMAR_TRY_VOID(validate_command(command));
  VELMAR_TRY_VOID(sandbox::available());
  VELMAR_TRY_VOID(private_directory(project, kHomeFolder));
  VELMAR_TRY_VOID(private_directory(project, kTempFolder));
  std::error_code ec;
  fs::path workspace = fs::canonical(project, ec);
  if (ec) workspace = project;
  if (!is_valid_utf8(workspace.native())) return fail(NativeError::invalid("Coding workspace path must be UTF-8"));

  Prepared out;
  out.profile.workspace = workspace;
  out.profile.home = host.home;
  out.profile.toolchains = sandbox::path_folders(host.path_value, host.home);
  const auto program = find_program(command.program, host, shown_folders(out.profile.toolchains));
  // Reported as "no such file", also when the program exists but only in a folder the sandbox
  // hides.
  if (!program) return fail(NativeError::io_errno("Start isolated project check", std::nullopt, ENOENT));
  out.program = {program->string(), command.args};
  // HOME and TMPDIR point into the copy, so the program's settings and temporary files stay there;
  // the user's real home goes only into the profile.
  out.profile.environment = {{"PATH", host.path_value},
                             {"HOME", (workspace / kHomeFolder).string()},
                             {"TMPDIR", (workspace / kTempFolder).string()},
                             {"HOST", "127.0.0.1"},
                             {"BROWSER", "none"},
                             {"CI", "1"}};
  return out;
}

}  // namespace velmar::coding_checks
