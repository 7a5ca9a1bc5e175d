#pragma once
// The journal of one Group or Project creation or deletion, written into its
// private transaction folder before the user's folders change, and read by
// recovery to finish or roll back an interrupted transaction.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project_layout/journal_records.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

inline constexpr std::size_t kJournalLimit = 67108864;
inline constexpr const char* kLifecycleJournalName = "lifecycle-transaction-journal.json";
inline constexpr const char* kLifecycleJournalPreparingName = "lifecycle-transaction-journal.preparing";

enum class LifecycleTransactionKind { CreateProject, CreateGroup, DeleteProject, DeleteGroup };
const char* lifecycle_kind_json(LifecycleTransactionKind kind);

struct LifecycleTransactionJournal {
  std::uint32_t schema_version = 1;
  std::string status = "prepared";
  std::string root_path;  // display form
  LifecycleTransactionKind kind = LifecycleTransactionKind::CreateProject;
  std::string id;
  std::optional<std::string> project_id;
  std::string path;  // display form
  std::string expected_root_entry_token;
  std::string expected_entry_token;
  std::optional<std::string> expected_parent_entry_token;
  std::string expected_app_state_revision;
  std::string new_app_state_revision;
  std::vector<JournalDirectoryMetadata> directory_metadata;
  bool operator==(const LifecycleTransactionJournal&) const = default;
};

Json to_json(const LifecycleTransactionJournal& journal);
// The file's bytes: two-space pretty JSON and a final line feed; over the
// limit is limit_reached.
Result<std::string, NativeError> serialize_lifecycle_journal(const LifecycleTransactionJournal& journal);
// Strict: exactly the record's keys, no repeats, numbers of their width.
Result<LifecycleTransactionJournal, std::string> parse_lifecycle_journal(std::string_view bytes);

// Writes `.preparing` (0600, flushed), renames it without replacement to
// the journal name and flushes the folder and, after the commit, its parent.
Result<Ok, NativeError> write_lifecycle_transaction_journal(const std::filesystem::path& transaction_folder,
                                                            const LifecycleTransactionJournal& journal);

}  // namespace velmar::project_layout
