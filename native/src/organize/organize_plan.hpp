#pragma once
// The organize plan: the Projects that must exist afterwards, the Groups to
// mark and move, the documents to rewrite; its strict decoding, the check of
// the whole plan against the library before anything changes, and the
// second check of the same sources just before the first change.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/kept_reads.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "project_layout/document_writes.hpp"
#include "project_layout/layout_marker.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::organize {

inline constexpr std::size_t kPlanItemLimit = 100000;

struct OrganizeProjectDirectoryInput {
  std::string project_id;
  std::string folder_path;
  bool operator==(const OrganizeProjectDirectoryInput&) const = default;
};

struct OrganizeGroupDirectoryInput {
  std::string group_id;
  std::string source_path;
  std::string destination_path;
  std::optional<std::string> project_id;
  std::string expected_entry_token;
  bool operator==(const OrganizeGroupDirectoryInput&) const = default;
};

// Objects with exactly the record's keys, or arrays of its values in order.
Result<std::vector<OrganizeProjectDirectoryInput>, std::string> parse_project_inputs(const Json& value);
Result<std::vector<OrganizeGroupDirectoryInput>, std::string> parse_group_inputs(const Json& value);
Json to_json(const OrganizeProjectDirectoryInput& project);
Json to_json(const OrganizeGroupDirectoryInput& group);

struct PreparedProject {
  std::string project_id;
  std::filesystem::path folder_path;
  std::optional<std::string> entry_token;  // exactly when it existed
  bool existed = false;
};

struct PreparedGroup {
  std::string group_id;
  std::filesystem::path source_path;
  std::filesystem::path destination_path;
  std::string expected_entry_token;
  std::optional<std::string> project_id;
  bool had_marker = false;
};

struct PreparedMigration {
  std::vector<PreparedProject> projects;
  std::vector<PreparedGroup> groups;
  std::vector<layout_relocation::RecoveryManifestEntry> source_manifest;
  std::string source_manifest_revision;
  std::string app_state_before_organize;
  std::vector<project_layout::PreparedDocumentWrite> document_writes;
  std::optional<std::string> source_provenance_manifest_revision;
  // Of the library's files and of the recovery copy's, apart so that the
  // two trees can be checked side by side: each tree's bytes are read once.
  RevisionCache library_revisions, copy_revisions;
};

struct OrganizeRequest {
  std::filesystem::path root;  // resolved
  std::string expected_root_entry_token;
  std::vector<OrganizeProjectDirectoryInput> projects;
  std::vector<OrganizeGroupDirectoryInput> groups;
  std::vector<project_layout::OrganizeDocumentWriteInput> document_writes;
  std::filesystem::path app_state_path;
  std::string expected_app_state_revision;
  std::string app_state_text;
  // What the page's listing of the library just read, so the notes are not
  // read again (fs/kept_reads.hpp).
  std::shared_ptr<const KeptReads> kept_reads;
};

// Reads only. The library's volume must keep `user.` extended attributes,
// where the migration's sentinel lives.
Result<PreparedMigration, NativeError> preflight_migration(const OrganizeRequest& request);
// Reads again only the files whose status changed, or had not settled,
// since the preflight read them.
Result<Ok, NativeError> verify_prepared_sources(const OrganizeRequest& request, PreparedMigration& prepared);
// True when the folder carries this marker, false when none of the kind.
Result<bool, NativeError> inspect_marker_state(const std::filesystem::path& folder, project_layout::LayoutMarkerKind kind,
                                               std::string_view expected_id);

}  // namespace velmar::organize
