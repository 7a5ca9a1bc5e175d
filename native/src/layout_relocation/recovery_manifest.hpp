#pragma once
// An exact description of a folder's tree (every folder and regular file
// with its bytes' revision, mode, owner, modification time and extended
// attributes), taken before a move so a rollback can prove it put back
// exactly what was there.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

inline constexpr std::size_t kRecoveryManifestLimit = 250000;

struct RecoveryManifestEntry {
  std::string relative_path;  // "" for the folder itself
  bool directory = false;
  std::uint64_t size = 0;
  std::string revision;  // files only
  std::uint32_t mode = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;
  std::string attributes_revision;
  bool operator==(const RecoveryManifestEntry&) const = default;
};

// Sorted by relative path. Refuses links, hard-linked files, special files,
// other file systems and trees over the limit. Changes nothing.
Result<std::vector<RecoveryManifestEntry>, NativeError> capture_recovery_manifest(const std::filesystem::path& folder);

// Puts the recorded modification times back, captures again and requires
// the same manifest, then flushes the tree's folders.
Result<Ok, NativeError> verify_exact_rollback(const std::filesystem::path& folder,
                                              const std::vector<RecoveryManifestEntry>& expected);

}  // namespace velmar::layout_relocation
