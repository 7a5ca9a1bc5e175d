#pragma once
// The folders a move or adoption touches, proven the same folders before an
// undo and given back their modification times (and with them the entry
// tokens the page holds) after it.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "layout_relocation/layout_journal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

// Sets only the folder's modification time, through a descriptor opened
// without links; `operation` names the step and its failure.
Result<Ok, NativeError> set_folder_modified_time(const std::filesystem::path& folder, std::int64_t seconds,
                                                 std::uint32_t nanoseconds, const char* operation);

// When the transaction's own writes moved a captured folder's time, so that
// its token no longer equals `expected_token`, puts back the time recorded
// with that token (the folder still carrying its recorded identity).
// Without such a record the change is someone else's: revision_conflict.
// `timeless` is the refusal for a record without a time.
Result<Ok, NativeError> put_back_captured_time(const std::filesystem::path& folder, std::string_view expected_token,
                                               const std::vector<DirectoryRollbackMetadata>& records,
                                               const char* operation, const char* timeless);

// Last captured first: identity, time back, identity again, token as captured.
Result<Ok, NativeError> restore_parent_rollback_metadata(const std::vector<DirectoryRollbackMetadata>& records);
Result<Ok, NativeError> verify_parent_rollback_identities(const std::vector<DirectoryRollbackMetadata>& records);

// The identity the journal recorded for `path`.
Result<DirectoryEntryIdentity, NativeError> journal_directory_identity_at(
    const std::vector<JournalDirectoryMetadata>& records, const std::filesystem::path& path);

// The parents of the journal's source and destination still carry their
// journalled identities.
Result<Ok, NativeError> verify_layout_relocation_parent_identities(const LayoutTransactionJournal& journal);

// Before undoing a failed move: every captured folder is still the same,
// looked for under the destination when it moved with the entry.
Result<Ok, NativeError> verify_relocation_rollback_parent_identities(
    const std::vector<DirectoryRollbackMetadata>& records, const std::filesystem::path& source,
    const std::filesystem::path& destination);

}  // namespace velmar::layout_relocation
