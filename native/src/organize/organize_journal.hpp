#pragma once
// The organize journal: written once, before the first change, with the
// same bytes into the recovery directory and into a private transaction
// directory beside the root, where recovery finds it. It binds the
// migration to this root, its recovery copy and one app-state transition.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "organize/organize_plan.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::organize {

inline constexpr std::size_t kOrganizeJournalLimit = 67108864;
inline constexpr const char* kRecoveryJournalName = "organize-journal.json";
inline constexpr const char* kTransactionJournalName = "organize-transaction-journal.json";

struct LayoutPathRemap {
  std::string from_path;
  std::string to_path;
  bool operator==(const LayoutPathRemap&) const = default;
};
Json to_json(const LayoutPathRemap& remap);
// One per Group whose destination text differs from its source text.
std::vector<LayoutPathRemap> remaps_of(const std::vector<OrganizeGroupDirectoryInput>& groups);

struct OrganizeRecoveryJournal {
  std::uint32_t schema_version = 3;
  std::string status = "prepared";
  std::string mutation_id;
  std::string root_path;
  std::string transaction_path;
  std::string recovery_path;
  std::string recovery_library_path;
  std::string expected_root_entry_token;
  std::string expected_app_state_revision;
  std::string new_app_state_revision;
  std::string source_manifest_revision;
  std::optional<std::string> source_root_provenance;    // bytes; never written here
  std::optional<std::string> recovery_root_provenance;  // bytes; never written here
  std::optional<std::string> source_provenance_manifest_revision;
  std::optional<std::string> recovery_provenance_manifest_revision;
  std::string backup_method;
  std::vector<OrganizeProjectDirectoryInput> projects;
  std::vector<OrganizeGroupDirectoryInput> groups;
  std::vector<project_layout::JournalDocumentWrite> document_writes;
  std::vector<LayoutPathRemap> remaps;
};

Json to_json(const OrganizeRecoveryJournal& journal);
// Checks only its form; recovery judges the values.
Result<OrganizeRecoveryJournal, std::string> parse_organize_journal(std::string_view bytes);

// ".velmar-organize-transaction-{16 hex digits of the root's digest}-".
std::string organize_transaction_prefix(const std::filesystem::path& root);
Result<project_layout::PrivateTransactionDirectory, NativeError> allocate_organize_transaction_directory(
    const std::filesystem::path& root);

// The library copy inside a recovery directory: named like the root.
std::filesystem::path recovery_library_path(const std::filesystem::path& recovery, const std::filesystem::path& root);

struct JournalInputs {
  const OrganizeRequest& request;
  std::filesystem::path recovery;  // the recovery directory
  std::string backup_method;
  std::optional<std::string> recovery_provenance_manifest_revision;
  std::filesystem::path transaction;
  std::string source_manifest_revision;
  std::optional<std::string> source_provenance_manifest_revision;
  std::string mutation_id;
};
// Writes both files exclusively, unflushed: the last checks of the library
// and its copy run while the copy's flush does, and nothing relies on the
// journal until flush_recovery_journal has put both files, with their
// folders and those folders' entries, on the device (any failure refuses).
Result<OrganizeRecoveryJournal, NativeError> write_recovery_journal(const JournalInputs& inputs);
Result<Ok, NativeError> flush_recovery_journal(const std::filesystem::path& recovery,
                                               const std::filesystem::path& transaction);

}  // namespace velmar::organize
