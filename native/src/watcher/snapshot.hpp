#pragma once
// A snapshot of every regular file and folder under a watcher's roots, and
// the scan that takes it.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace velmar::watcher {

struct EntrySnapshot {
  std::optional<unsigned __int128> modified;  // nanoseconds since the epoch
  std::optional<unsigned __int128> created;
  std::string identity;  // "unix:<device>:<inode>"
  std::uint64_t size = 0;
  bool is_folder = false;

  bool operator==(const EntrySnapshot&) const = default;
};

// Paths compared component by component, so everything inside "a" sorts
// before its sibling "a-b".
struct ComponentLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};

using Snapshot = std::map<std::string, EntrySnapshot, ComponentLess>;

// Why a scan gave no snapshot: the watcher was cancelled, or a message.
struct ScanFailure {
  bool cancelled = false;
  std::string message;
};

inline constexpr std::uint64_t kScanEntryLimit = 100'000;

Result<Snapshot, ScanFailure> scan_roots(const std::vector<std::string>& roots, bool recursive,
                                         const std::atomic<bool>& cancelled);

std::size_t component_count(std::string_view path);

}  // namespace velmar::watcher
