#pragma once
// The journal every move and adoption writes into its private folder beside
// the root before it changes anything: the record, its strict reader, the
// folder it lives in, and the writer that publishes it by a no-replace rename.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project_layout/document_writes.hpp"
#include "project_layout/journal_records.hpp"
#include "project_layout/layout_marker.hpp"
#include "project_layout/parent_metadata.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

using project_layout::DirectoryEntryIdentity;
using project_layout::DirectoryRollbackMetadata;
using project_layout::JournalDirectoryMetadata;
using project_layout::JournalDocumentWrite;
using project_layout::LayoutMarkerKind;
using project_layout::OrganizeDocumentWriteInput;
using project_layout::PrivateTransactionDirectory;

inline constexpr const char* kLayoutJournalName = "layout-transaction-journal.json";
inline constexpr const char* kLayoutJournalPreparingName = "layout-transaction-journal.preparing";
inline constexpr std::size_t kLayoutJournalLimit = 67108864;

enum class LayoutTransactionKind { Project, Group, File, Adoption, GroupAdoption };
const char* transaction_kind_json(LayoutTransactionKind kind);

enum class ArchiveDirection { Archive, Unarchive };
const char* archive_direction_json(ArchiveDirection direction);
// "archive" or "unarchive"; none for any other word.
std::optional<ArchiveDirection> archive_direction_from_word(std::string_view word);

struct LayoutTransactionJournal {
  std::uint32_t schema_version = 1;
  std::string status = "prepared";
  std::string root_path;
  LayoutTransactionKind kind = LayoutTransactionKind::Project;
  std::optional<std::string> id;
  std::string source_path;
  std::string destination_path;
  std::optional<std::string> destination_parent_path;
  std::optional<std::string> expected_destination_parent_entry_token;
  std::optional<std::string> expected_destination_group_id;
  std::optional<std::string> expected_destination_project_id;
  std::string expected_entry_token;
  std::string expected_app_state_revision;
  std::string new_app_state_revision;
  std::vector<JournalDocumentWrite> document_writes;
  std::vector<JournalDirectoryMetadata> directory_metadata;
  std::optional<DirectoryEntryIdentity> resource_folder_identity;
  std::optional<ArchiveDirection> archive_direction;
};

// Keys in their fixed order; optional keys left out, `id` written as null.
Json to_json(const LayoutTransactionJournal& journal);
// Exactly the eighteen keys, none twice, every required one with a value of
// its type; values are judged by recovery, not here.
Result<LayoutTransactionJournal, std::string> parse_layout_journal(std::string_view bytes);

// What the committed-documents check of the layout core needs.
project_layout::DocumentWriteJournalView document_view(const LayoutTransactionJournal& journal);

// ".velmar-layout-transaction-{16 hex of the root's digest}-".
std::string layout_transaction_prefix(const std::filesystem::path& root);

// A new 0700 folder beside the root under that prefix, guarded.
Result<PrivateTransactionDirectory, NativeError> allocate_group_transaction_directory(const std::filesystem::path& root);

// Pretty JSON and a newline, at most 64 MiB, written as `.preparing`,
// flushed, renamed without replacement to the journal's name, flushed.
Result<Ok, NativeError> write_layout_transaction_journal(const std::filesystem::path& folder,
                                                         const LayoutTransactionJournal& journal);

// Builds the journal of a Group or Project move and publishes it in `folder`;
// nothing is written when a parent record cannot be journalled.
Result<Ok, NativeError> write_relocate_layout_journal(
    const std::filesystem::path& folder, const std::filesystem::path& root, LayoutTransactionKind kind,
    std::string_view id, const std::filesystem::path& source, const std::filesystem::path& destination,
    std::string_view expected_entry_token, const std::vector<OrganizeDocumentWriteInput>& writes,
    std::string_view expected_app_state_revision, std::string_view app_state_text,
    const std::vector<DirectoryRollbackMetadata>& parents);

// The journal records of the command's writes: path and expected revision as
// given, the new revision of each text.
std::vector<JournalDocumentWrite> journal_writes_of(const std::vector<OrganizeDocumentWriteInput>& writes);

// A folder that never received its journal holds at most an empty
// `document-originals/` and a `.preparing` file: those and the folder are
// removed (true); anything else leaves it in place (false).
Result<bool, NativeError> cleanup_unstarted_transaction(const std::filesystem::path& folder);

}  // namespace velmar::layout_relocation
