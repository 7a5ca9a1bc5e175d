#include "app/config_dir.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/user_dirs.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

namespace velmar::app {

namespace {

namespace fs = std::filesystem;

// An XDG variable counts only when it holds an absolute path; the XDG rules
// say a relative one is to be ignored.
std::optional<fs::path> xdg_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return std::nullopt;
  return fs::path(v);
}

// Read from the environment each time (not GLib's first-call cache), so the
// values follow the environment the caller sees.
Result<fs::path, std::string> home_dir() {
  if (auto home = xdg_env("HOME")) return *home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir);
  return fail(std::string("Could not determine the home directory: HOME is not set"));
}

bool is_dir(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Result<fs::path, std::string> ensure_private_dir(const fs::path& dir, const std::string& what) {
  if (!dir.is_absolute()) return fail(what + " " + display_path(dir) + " is not an absolute path");
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return fail("Could not create " + display_path(partial) + ": " + os_error_text(errno));
  }
  // O_NOFOLLOW on the last component: a link planted at our name must not
  // redirect our private files elsewhere.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP || errno == ENOTDIR) return fail(what + " " + display_path(dir) + " is not a real directory");
    return fail("Could not open " + display_path(dir) + ": " + os_error_text(errno));
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail("Could not inspect " + display_path(dir) + ": " + os_error_text(errno));
  if (st.st_uid != ::geteuid())
    return fail(what + " " + display_path(dir) + " is owned by uid " + std::to_string(st.st_uid) +
                ", not by the current user (uid " + std::to_string(::geteuid()) + ")");
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
    return fail("Could not make " + display_path(dir) + " private: " + os_error_text(errno));
  return dir;
}

Result<fs::path, std::string> app_config_dir() {
  if (auto config = xdg_env("XDG_CONFIG_HOME")) return *config / kAppIdentifier;
  VELMAR_TRY(fs::path home, home_dir());
  return home / ".config" / kAppIdentifier;
}

Result<fs::path, std::string> ensure_app_config_dir() {
  VELMAR_TRY(fs::path dir, app_config_dir());
  return ensure_private_dir(dir, "Velmar configuration directory");
}

Result<fs::path, std::string> documents_dir() {
  if (auto docs = xdg_documents_dir()) return *docs;
  VELMAR_TRY(fs::path home, home_dir());
  if (fs::path docs = home / "Documents"; is_dir(docs)) return docs;
  return home;
}

Result<fs::path, std::string> runtime_dir() {
  // The /tmp fallback is shared with every user; ensure_private_dir refuses
  // a name someone else planted there.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::path dir = runtime && runtime[0] ? fs::path(runtime) / kAppIdentifier
                                       : fs::path("/tmp/velmar-" + std::to_string(::geteuid()));
  return ensure_private_dir(dir, "Velmar runtime directory");
}

Result<fs::path, NativeError> app_state_path() {
  auto dir = app_config_dir();
  if (!dir) return fail(NativeError::io_message("Resolve app-state path", std::nullopt, dir.error()));
  return *dir / "appstate.json";
}

}  // namespace velmar::app
