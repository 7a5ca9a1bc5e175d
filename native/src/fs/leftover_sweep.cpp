/*
 * Each name in the folder passes three tests before anything is removed: its shape yields a
 * process id, that process is gone (or is this one, when the kind allows it), and the entry on
 * disk has the expected type. A failed test skips the entry and the loop goes on, so the caller
 * learns of no failure.
 */
#include "fs/leftover_sweep.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

#include "fs/folder_names.hpp"
#include "fs/tree_removal.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone counts as gone;
// EPERM means a live process of another user, so its entries stay.
bool writer_gone(unsigned long pid, bool own_process) {
  if (pid == static_cast<unsigned long>(::getpid())) return own_process;
  // kill reads 0 and negative ids as process groups, so an id outside the positive pid_t range
  // must not reach it.
  if (pid == 0 || pid > 2147483647ul) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

bool parse_leftover_name(std::string_view name, const LeftoverKind& kind, unsigned long& pid) {
  const std::string prefix = ".velmar-" + std::string(kind.label) + "-";
  if (!is_valid_utf8(name) || !name.starts_with(prefix) || !name.ends_with(kind.suffix)) return false;
  // Prefix and suffix may match overlapping bytes of a short name; the length below would then
  // wrap.
  if (name.size() < prefix.size() + kind.suffix.size()) return false;
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kind.suffix.size());
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dash = middle.find('-');
    // Two dashes, no more: with label "backup" and no suffix, ".velmar-backup-412-99-3" splits
    // into 412, 99 and 3, and pid becomes 412.
    if ((i < 2) != (dash != std::string_view::npos)) return false;
    parts[i] = middle.substr(0, dash);
    if (!all_digits(parts[i])) return false;
    if (i < 2) middle.remove_prefix(dash + 1);
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), value);
  if (ec != std::errc() || end != parts[0].data() + parts[0].size()) return false;
  pid = value;
  return true;
}

void sweep_leftovers(int dir, const LeftoverKind& kind) {
  auto names = folder_names_at(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    unsigned long pid = 0;
    if (!parse_leftover_name(name, kind, pid) || !writer_gone(pid, kind.own_process)) continue;
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (kind.folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) continue;
    if (kind.folder)
      (void)remove_tree_at(dir, name, "Remove leftover folder");
    else
      (void)::unlinkat(dir, name.c_str(), 0);
  }
}

}  // namespace velmar
