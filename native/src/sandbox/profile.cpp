#include "sandbox/profile.hpp"

#include "sandbox/relay.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace velmar::sandbox {

namespace fs = std::filesystem;

namespace {

// Scratch folders laid over whatever the host keeps there: the automation
// socket, the session and system buses and the display sockets all live
// beneath these.
constexpr std::array<const char*, 3> kScratch{"/tmp", "/run", "/var/tmp"};

// `inner` is `outer` or lies beneath it (both absolute and lexically normal).
bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

void add(std::vector<std::string>& out, std::initializer_list<std::string> items) {
  out.insert(out.end(), items.begin(), items.end());
}

}  // namespace

std::vector<fs::path> system_folders() {
  static const std::array<const char*, 9> kSystem{"/usr", "/bin", "/sbin", "/lib", "/lib32",
                                                  "/lib64", "/libx32", "/etc", "/opt"};
  std::vector<fs::path> out;
  for (const char* name : kSystem) {
    struct stat st {};
    if (::lstat(name, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) out.emplace_back(name);
  }
  return out;
}

bool toolchain_allowed(const fs::path& folder, const fs::path& home) {
  if (!folder.is_absolute() || folder != folder.lexically_normal() || folder == folder.root_path()) return false;
  // Showing an ancestor of the home folder would show the home folder too.
  if (!home.empty() && within(home.lexically_normal(), folder)) return false;
  return std::none_of(kScratch.begin(), kScratch.end(), [&](const char* scratch) {
    return within(folder, scratch) || within(scratch, folder);
  });
}

std::vector<fs::path> path_folders(const std::string& path_value, const fs::path& home) {
  std::vector<fs::path> out;
  std::vector<fs::path> system;
  for (const fs::path& folder : system_folders()) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (!ec) system.push_back(real);
  }
  std::size_t start = 0;
  while (start <= path_value.size()) {
    const std::size_t end = std::min(path_value.find(':', start), path_value.size());
    const fs::path entry(path_value.substr(start, end - start));
    start = end + 1;
    // Relative entries (and the empty one, meaning the current folder) name
    // nothing fixed.
    if (!entry.is_absolute()) continue;
    std::error_code ec;
    const fs::path real = fs::canonical(entry, ec);
    if (ec || !fs::is_directory(real, ec) || !toolchain_allowed(real, home)) continue;
    // Already shown with the system folders.
    if (std::any_of(system.begin(), system.end(), [&](const fs::path& s) { return within(real, s); })) continue;
    if (std::find(out.begin(), out.end(), real) == out.end()) out.push_back(real);
  }
  return out;
}

std::vector<std::string> isolation_arguments() {
  std::vector<std::string> out;
  // Every namespace of its own, no nested ones, no capabilities, a session
  // of its own (no terminal input injection), and the whole sandbox ends
  // when the thread that started it does.
  add(out, {"--unshare-all", "--unshare-user", "--disable-userns", "--die-with-parent", "--new-session",
            "--cap-drop", "ALL"});
  for (const fs::path& folder : system_folders()) {
    std::error_code ec;
    if (fs::is_symlink(folder, ec)) {
      // Merged-/usr links stay links; binding one would bind its target.
      const fs::path target = fs::read_symlink(folder, ec);
      if (!ec) add(out, {"--symlink", target.string(), folder.string()});
    } else {
      add(out, {"--ro-bind", folder.string(), folder.string()});
    }
  }
  add(out, {"--proc", "/proc", "--dev", "/dev"});
  return out;
}

std::vector<std::string> bwrap_arguments(const Profile& profile, const Program& program, int info_fd) {
  std::vector<std::string> out = isolation_arguments();
  add(out, {"--info-fd", std::to_string(info_fd)});
  for (const char* scratch : kScratch) add(out, {"--tmpfs", scratch});
  // On the scratch folder over /run, which nothing else is bound beneath.
  if (!profile.relay.empty()) add(out, {"--ro-bind", profile.relay.string(), kRelayInside});
  else if (!profile.entry.empty()) add(out, {"--ro-bind", profile.entry.string(), kRelayInside});
  if (!profile.home.empty() && profile.home.is_absolute() && profile.home != profile.home.root_path())
    add(out, {"--tmpfs", profile.home.lexically_normal().string()});
  // After the scratch folders, so that toolchains beneath the home folder
  // show through it.
  for (const fs::path& folder : profile.toolchains)
    if (toolchain_allowed(folder, profile.home)) add(out, {"--ro-bind", folder.string(), folder.string()});
  add(out, {"--bind", profile.workspace.string(), profile.workspace.string(), "--chdir", profile.workspace.string()});
  // The sandbox's own root stays unwritable; only the mounts above are.
  add(out, {"--remount-ro", "/", "--"});
  if (!profile.relay.empty()) add(out, {kRelayInside, kRelayFlag, "--"});
  else if (!profile.entry.empty()) add(out, {kRelayInside, kEntryFlag, "--"});
  out.push_back(program.name);
  out.insert(out.end(), program.args.begin(), program.args.end());
  return out;
}

}  // namespace velmar::sandbox
