/*
 * Records the state of the watched roots as one map from path to entry, and supplies the path
 * order and depth count used when snapshots are compared. scan_roots() walks the roots in turn.
 * What vanishes on the way is passed over, but another read error, a cancellation or too many
 * entries ends the scan with a failure and no partial snapshot. Symbolic links below a root, paths
 * that are not UTF-8 and special files are left out.
 */
#include "watcher/snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "search/tree_walk.hpp"
#include "support/native_error.hpp"
#include "support/os_error.hpp"
#include "support/utf8.hpp"

namespace velmar::watcher {

namespace {

using search::EntryKind;
using search::WalkEntry;
using search::WalkStep;

constexpr std::size_t kRecursiveDepth = 64;

// An entry that vanished between listing and reading (a save's temporary
// file, most often) is simply absent from this pass.
bool vanished(int err) { return err == ENOENT || err == ENOTDIR; }

// 64-bit seconds times a billion can exceed 64 bits, hence the wider type. 2 seconds and 5
// nanoseconds give 2,000,000,005; a time before 1970 gives no value.
std::optional<unsigned __int128> nanoseconds(const statx_timestamp& t) {
  if (t.tv_sec < 0) return std::nullopt;
  return static_cast<unsigned __int128>(t.tv_sec) * 1'000'000'000u + t.tv_nsec;
}

// The false marks a real failure; cancelled scans set that field to true.
ScanFailure failure(std::string message) { return ScanFailure{false, std::move(message)}; }

}  // namespace

// Ranks the slash below all other bytes, so a folder's contents follow it directly: "/a/b" comes
// before "/a-b", although '-' is the smaller byte.
bool ComponentLess::operator()(std::string_view a, std::string_view b) const {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  // When one path begins the other, the shorter comes first, so a folder precedes its contents.
  return a.size() < b.size();
}

// Repeated and trailing slashes do not count: "/a//b/" and "/a/b" both give 2.
std::size_t component_count(std::string_view path) {
  std::size_t count = 0;
  bool in_component = false;
  for (const char c : path) {
    if (c == '/') in_component = false;
    else if (!in_component) {
      in_component = true;
      ++count;
    }
  }
  return count;
}

Result<Snapshot, ScanFailure> scan_roots(const std::vector<std::string>& roots, bool recursive,
                                         const std::atomic<bool>& cancelled) {
  Snapshot snapshot;
  // Counted across all roots together, not for each one.
  std::uint64_t entries = 0;
  // The callback can only stop the walk, so it leaves the reason here for the check after it.
  std::optional<ScanFailure> stop;
  for (const auto& root : roots) {
    if (cancelled.load()) return fail(ScanFailure{true, {}});
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) {
      // A missing root is no failure: its absence from the snapshot is what follow_moved_roots()
      // looks for.
      if (vanished(errno)) continue;
      return fail(failure("Inspect filesystem watcher root " + display_path(root) + ": " + os_error_text(errno)));
    }
    // lstat() sees the link itself. A root that is a link fails the scan, whereas links found
    // further down are skipped.
    if (S_ISLNK(st.st_mode))
      return fail(failure("Filesystem watcher root became a symbolic link: " + display_path(root)));
    const search::WalkOptions options{recursive ? kRecursiveDepth : 1, false};
    search::walk_tree(root, options, [&](const WalkEntry& e) {
      if (cancelled.load()) {
        stop = ScanFailure{true, {}};
        return WalkStep::Stop;
      }
      if (e.error) {
        if (vanished(e.error)) return WalkStep::Continue;
        stop = failure("Read filesystem watcher root " + display_path(root) + ": " + os_error_text(e.error));
        return WalkStep::Stop;
      }
      // Counted before the filters below, so skipped links and names use up the limit too.
      // Reaching the limit is allowed; the next entry fails.
      if (++entries > kScanEntryLimit) {
        stop = failure("Filesystem watcher exceeded its " + std::to_string(kScanEntryLimit) + "-entry safety limit");
        return WalkStep::Stop;
      }
      if (e.kind == EntryKind::Symlink || !is_valid_utf8(e.path)) return WalkStep::Continue;
      struct statx sx {};
      if (::statx(e.dir, std::string(e.name).c_str(), AT_SYMLINK_NOFOLLOW,
                  STATX_TYPE | STATX_MTIME | STATX_BTIME | STATX_INO | STATX_SIZE, &sx) != 0) {
        if (vanished(errno)) return WalkStep::Continue;
        stop = failure("Inspect filesystem watcher entry " + display_path(std::string(e.path)) + ": " +
                       os_error_text(errno));
        return WalkStep::Stop;
      }
      // The kind is taken from this reading, not the listing, as the entry may have been replaced
      // in between.
      const bool is_folder = S_ISDIR(sx.stx_mode);
      if (!is_folder && !S_ISREG(sx.stx_mode)) return WalkStep::Continue;
      EntrySnapshot entry;
      // The mask tells which fields the file system filled in; a time it does not report stays
      // unset.
      if (sx.stx_mask & STATX_MTIME) entry.modified = nanoseconds(sx.stx_mtime);
      if (sx.stx_mask & STATX_BTIME) entry.created = nanoseconds(sx.stx_btime);
      // Device and inode stay the same through a rename within one file system, which is what lets
      // compare_snapshots() pair paths.
      entry.identity = "unix:" + std::to_string(static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor))) +
                       ":" + std::to_string(sx.stx_ino);
      entry.size = sx.stx_size;
      entry.is_folder = is_folder;
      // Overlapping roots can reach a path twice; the later reading replaces the earlier.
      snapshot.insert_or_assign(std::string(e.path), std::move(entry));
      return WalkStep::Continue;
    });
    if (stop) return fail(std::move(*stop));
  }
  return snapshot;
}

}  // namespace velmar::watcher
