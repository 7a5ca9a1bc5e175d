/*
 * Clears leftover backup temporaries from one open folder: the process id is parsed from each
 * name, and a regular file is unlinked when that process is this one or gone.
 */
#include "backup/stale_sweep.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

#include "fs/folder_names.hpp"
#include "support/utf8.hpp"

namespace velmar::backup {

namespace {

constexpr std::string_view kPrefix = ".velmar-backup-";
constexpr std::string_view kSuffix = ".tmp";

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_stale(unsigned long pid) {
  // The sweep therefore has to run before the current backup creates its own temporary.
  if (pid == static_cast<unsigned long>(::getpid())) return true;
  // kill treats 0 as the caller's process group, and a larger value would not fit pid_t.
  if (pid == 0 || pid > 2147483647ul) return false;
  // Signal 0 only probes; EPERM means the process exists, so its file is kept.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

bool parse_backup_temporary(std::string_view name, unsigned long& pid) {
  if (!is_valid_utf8(name) || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  if (name.size() < kPrefix.size() + kSuffix.size()) return false;
  std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dash = middle.find('-');
    // The first two parts need a dash after them and the third must have none: "12-34-5" passes,
    // "12-34" and "12-34-5-6" fail.
    if ((i < 2) != (dash != std::string_view::npos)) return false;
    parts[i] = middle.substr(0, dash);
    if (!all_digits(parts[i])) return false;
    if (i < 2) middle.remove_prefix(dash + 1);
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), value);
  // Digits that overflow 32 bits are refused.
  if (ec != std::errc() || end != parts[0].data() + parts[0].size()) return false;
  pid = value;
  return true;
}

void sweep_stale_temporaries(int dir) {
  auto names = folder_names_at(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    unsigned long pid = 0;
    if (!parse_backup_temporary(name, pid) || !is_stale(pid)) continue;
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    (void)::unlinkat(dir, name.c_str(), 0);
  }
}

}  // namespace velmar::backup
