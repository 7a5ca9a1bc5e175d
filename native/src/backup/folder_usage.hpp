#pragma once
// What a backup folder holds: the size and number of the regular files
// under it and how many backups lie directly in it ("Velmar Backup …zip").
// Only entries are listed and measured; no file is opened.
#include <cstdint>

#include "fs/granted_path.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::backup {

inline constexpr std::uint64_t kMaxMeasuredFiles = 100000;

struct BackupFolderUsage {
  std::uint64_t total_bytes = 0;  // saturates instead of overflowing
  std::uint64_t file_count = 0;
  std::uint64_t backup_count = 0;
};
Json to_json(const BackupFolderUsage& usage);

bool is_backup_archive_name(std::string_view name);

// Links are never followed; any entry that cannot be listed or measured
// fails the whole measurement.
Result<BackupFolderUsage, NativeError> backup_folder_usage(const GrantedPath& root);

}  // namespace velmar::backup
