#pragma once
// The backup itself: inspects the work list, streams every file into a
// temporary ZIP beside the destination, reads it back, and only then
// publishes it by a rename that never replaces anything. A failure or a
// cancellation leaves nothing at the destination and no temporary file.
#include <cstdint>
#include <string>
#include <vector>

#include "backup/progress.hpp"
#include "fs/granted_path.hpp"
#include "fs/leftover_sweep.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::backup {

inline constexpr std::size_t kMaxBackupFiles = 100000;
inline constexpr std::uint64_t kMaxBackupBytes = 107374182400ull;

// The archive being written beside the destination; backups run one at a
// time, so one of this process's own left in the folder is a leftover too.
inline constexpr LeftoverKind kBackupTemporaries{"backup", ".tmp", false, true};

struct BackupReceipt {
  std::string destination;
  std::uint64_t file_count = 0;
  std::uint64_t skipped_count = 0;
  std::uint64_t uncompressed_bytes = 0;
  std::uint64_t created_at_ms = 0;
};
Json to_json(const BackupReceipt& receipt);

// `files` pinned by their folders; `destination` is the archive to create,
// its folder open. Files that vanish, or keep changing while read, are
// left out and counted in the receipt.
Result<BackupReceipt, NativeError> create_backup(const std::vector<GrantedPath>& files, const GrantedPath& destination,
                                                 ProgressSink progress);

NativeError too_many_files();

}  // namespace velmar::backup
