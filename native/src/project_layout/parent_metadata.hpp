#pragma once
// The parent folders a layout transaction touches, captured before the change
// so a rollback can give them back their modification times and with them
// the entry tokens the page holds.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project_layout/journal_records.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

struct DirectoryRollbackMetadata {
  std::filesystem::path path;
  std::string entry_token;
  DirectoryEntryIdentity identity;
  // Seconds and nanoseconds since the epoch; none when the platform has none.
  std::optional<std::int64_t> modified_seconds;
  std::uint32_t modified_nanoseconds = 0;
};

// One record per distinct folder, in first-seen order. Changes nothing.
Result<std::vector<DirectoryRollbackMetadata>, NativeError> capture_parent_rollback_metadata(
    const std::vector<std::filesystem::path>& folders);

// The journal form; a folder without a usable time cannot be journalled.
Result<std::vector<JournalDirectoryMetadata>, NativeError> journal_directory_metadata(
    const std::vector<DirectoryRollbackMetadata>& records);

// Deepest folder first: identity, modification time back, identity again,
// then the recorded entry token must hold again.
Result<Ok, NativeError> restore_journal_directory_metadata(const std::vector<JournalDirectoryMetadata>& records);

}  // namespace velmar::project_layout
