#include "organize/organize_plan.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <unordered_set>

#include "fs/revision.hpp"
#include "organize/mutation_sentinel.hpp"
#include "organize/path_rules.hpp"
#include "organize/second_reading.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/marker_scan.hpp"

namespace velmar::organize {

namespace fs = std::filesystem;
using namespace project_layout;
using layout_relocation::capture_recovery_manifest_partitioning_xattr;

namespace {

const char* kind_name(LayoutMarkerKind kind) { return kind == LayoutMarkerKind::Project ? "Project" : "Group"; }

// nullopt when the path does not exist.
Result<std::optional<struct stat>, int> lstat_entry(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) return std::optional<struct stat>(st);
  if (errno == ENOENT) return std::optional<struct stat>();
  return fail(errno);
}

Result<Ok, NativeError> expect_root_token(const fs::path& root, const std::string& expected) {
  VELMAR_TRY(std::string token, entry_token(root));
  if (token != expected) return fail(NativeError::revision_conflict(display_path(root), token));
  return Ok{};
}

Result<Ok, NativeError> prepare_projects(const OrganizeRequest& r, PreparedMigration& out) {
  std::unordered_set<std::string> ids;
  std::set<fs::path> folders;
  for (const auto& p : r.projects) {
    VELMAR_TRY_VOID(validate_id(p.project_id));
    if (!ids.insert(p.project_id).second)
      return fail(migration_invalid("Project identity " + p.project_id + " appears more than once"));
    VELMAR_TRY(fs::path given, exact_input_path(p.folder_path));
    const fs::path folder = by_components(given);
    if (!folder.has_parent_path() || folder.parent_path() == folder || folder.parent_path() != r.root)
      return fail(migration_invalid("Project destination " + display_path(folder) + " is not a direct child of the Velmar root"));
    if (!has_utf8_name(folder)) return fail(migration_invalid("a Project folder name is not valid UTF-8"));
    VELMAR_TRY_VOID(validate_folder_name(folder.filename().string(), LayoutMarkerKind::Project));
    if (!folders.insert(folder).second)
      return fail(migration_invalid("Project destination " + display_path(folder) + " appears more than once"));
    auto st = lstat_entry(folder);
    if (!st) return fail(NativeError::io_errno("Inspect Project migration destination", folder, st.error()));
    PreparedProject prepared{p.project_id, folder, std::nullopt, false};
    if (*st) {
      if (!S_ISDIR((*st)->st_mode))
        return fail(migration_invalid("Project destination " + display_path(folder) + " is occupied by a non-directory entry"));
      VELMAR_TRY(bool marked, inspect_marker_state(folder, LayoutMarkerKind::Project, p.project_id));
      if (!marked)
        return fail(migration_invalid("existing Project " + display_path(folder) + " does not have its matching marker"));
      VELMAR_TRY(std::string token, entry_token(folder));
      prepared.entry_token = token;
      prepared.existed = true;
    }
    out.projects.push_back(std::move(prepared));
  }
  return Ok{};
}

Result<Ok, NativeError> prepare_groups(const OrganizeRequest& r, PreparedMigration& out) {
  std::unordered_set<std::string> ids;
  std::set<fs::path> sources, destinations;
  for (const auto& g : r.groups) {
    VELMAR_TRY_VOID(validate_id(g.group_id));
    if (g.expected_entry_token.empty())
      return fail(migration_invalid("Group " + g.group_id + " has no source entry token"));
    if (!ids.insert(g.group_id).second)
      return fail(migration_invalid("Group identity " + g.group_id + " appears more than once"));
    VELMAR_TRY(fs::path given_source, exact_input_path(g.source_path));
    VELMAR_TRY(fs::path given_destination, exact_input_path(g.destination_path));
    const fs::path source = by_components(given_source), destination = by_components(given_destination);
    for (const auto& [path, side] : {std::pair{&source, "source"}, std::pair{&destination, "destination"}}) {
      if (!has_utf8_name(*path)) return fail(migration_invalid("a Group folder name is not valid UTF-8"));
      if (!validate_folder_name(path->filename().string(), LayoutMarkerKind::Group))
        return fail(migration_invalid(std::string("Group ") + side + " " + display_path(*path) +
                                      " does not use the required suffix"));
    }
    if (source.parent_path() == source) return fail(migration_invalid("a Group source has no parent"));
    const fs::path source_parent = source.parent_path();
    bool declared_parent = source_parent == r.root;
    for (const auto& p : out.projects) declared_parent = declared_parent || p.folder_path == source_parent;
    if (!declared_parent)
      return fail(migration_invalid("Group source " + display_path(source) + " is outside the Velmar root and declared Projects"));
    fs::path expected_parent = r.root;
    if (g.project_id) {
      VELMAR_TRY_VOID(validate_id(*g.project_id));
      auto it = std::find_if(out.projects.begin(), out.projects.end(),
                             [&](const auto& p) { return p.project_id == *g.project_id; });
      if (it == out.projects.end())
        return fail(migration_invalid("Group " + g.group_id + " names an unknown destination Project " + *g.project_id));
      expected_parent = it->folder_path;
    }
    if (destination.parent_path() == destination || destination.parent_path() != expected_parent)
      return fail(migration_invalid("Group destination " + display_path(destination) + " does not match its declared Project"));
    if (!sources.insert(source).second)
      return fail(migration_invalid("Group source " + display_path(source) + " appears more than once"));
    if (!destinations.insert(destination).second)
      return fail(migration_invalid("Group destination " + display_path(destination) + " appears more than once"));
    auto st = lstat_entry(source);
    if (!st) return fail(NativeError::io_errno("Inspect Group migration source", source, st.error()));
    if (!*st) return fail(NativeError::not_found(display_path(source)));
    if (!S_ISDIR((*st)->st_mode))
      return fail(migration_invalid("Group source " + display_path(source) + " is not one real directory"));
    VELMAR_TRY_VOID(verify_expected_token(source, g.expected_entry_token));
    if (destination != source) {
      auto there = lstat_entry(destination);
      if (!there) return fail(NativeError::io_errno("Inspect Group migration destination", destination, there.error()));
      if (*there) return fail(NativeError::already_exists(display_path(destination)));
    }
    VELMAR_TRY(bool had_marker, inspect_marker_state(source, LayoutMarkerKind::Group, g.group_id));
    out.groups.push_back({g.group_id, source, destination, g.expected_entry_token, g.project_id, had_marker});
  }
  return Ok{};
}

Result<Ok, NativeError> check_markers(const OrganizeRequest& r, const PreparedMigration& out) {
  VELMAR_TRY(MarkerScan scan, scan_unlocked(r.root));
  for (const auto& issue : scan.issues) {
    bool tolerated = false;
    if (issue.code == MarkerIssueCode::UnmanagedProjectEntry)
      for (const auto& g : out.groups) tolerated = tolerated || issue.path == display_path(g.source_path);
    if (!tolerated) return fail(migration_invalid("layout marker check failed at " + issue.path + ": " + issue.message));
  }
  std::map<std::pair<LayoutMarkerKind, std::string>, fs::path> expected;
  for (const auto& p : out.projects)
    if (p.existed) expected[{LayoutMarkerKind::Project, p.project_id}] = p.folder_path;
  for (const auto& g : out.groups)
    if (g.had_marker) expected[{LayoutMarkerKind::Group, g.group_id}] = g.source_path;
  for (const auto& [key, folders] : scan.identities) {
    auto it = expected.find(key);
    if (it == expected.end())
      return fail(migration_invalid(std::string("an undeclared ") + kind_name(key.first) + " marker exists at " +
                                    display_path(folders.empty() ? r.root : folders.front())));
    if (folders.size() != 1 || folders.front() != it->second)
      return fail(migration_invalid(std::string("the ") + kind_name(key.first) + " identity " + key.second +
                                    " is duplicated or stored at the wrong path"));
  }
  return Ok{};
}

Result<Ok, NativeError> prepare_documents(const OrganizeRequest& r, PreparedMigration& out) {
  std::set<fs::path> seen;
  for (const auto& w : r.document_writes) {
    if (w.expected_revision.empty()) return fail(migration_invalid("a document write has no expected revision"));
    if (w.text.size() > kDocumentWriteLimit)
      return fail(NativeError::limit_reached("document writes are limited to 67108864 bytes each"));
    VELMAR_TRY(fs::path path, exact_input_path(w.path));
    if (!strictly_beneath(path, r.root))
      return fail(migration_invalid("document write " + display_path(path) + " is outside the Velmar root"));
    if (!is_supported_markdown_path(path))
      return fail(migration_invalid("document write " + display_path(path) + " is not an exact Markdown path"));
    if (!seen.insert(path).second)
      return fail(migration_invalid("document write " + display_path(path) + " appears more than once"));
    VELMAR_TRY_VOID(check_revision(path, w.expected_revision));
    out.document_writes.push_back({path, w.expected_revision, w.text});
  }
  return Ok{};
}

Result<layout_relocation::RecoveryManifest, NativeError> capture_library(const fs::path& root, RevisionCache& revisions) {
  return capture_recovery_manifest_partitioning_xattr(root, {}, true, &revisions);
}

}  // namespace

Result<bool, NativeError> inspect_marker_state(const fs::path& folder, LayoutMarkerKind kind, std::string_view expected_id) {
  std::vector<MarkerIssue> issues;
  MarkerRead asked = read_marker(folder, kind, issues);
  MarkerRead other = read_marker(folder, other_kind(kind), issues);
  if (!issues.empty() || other.present)
    return fail(migration_invalid("the marker at " + display_path(folder) + " is malformed or conflicts with another marker"));
  if (!asked.present) return false;
  if (asked.marker && asked.marker->id == expected_id) return true;
  return fail(migration_invalid("the marker at " + display_path(folder) + " belongs to a different identity"));
}

Result<PreparedMigration, NativeError> preflight_migration(const OrganizeRequest& r) {
  if (r.projects.size() > kPlanItemLimit || r.groups.size() > kPlanItemLimit)
    return fail(NativeError::limit_reached("Project-layout plans are limited to 100000 items"));
  if (r.expected_root_entry_token.empty() || r.expected_app_state_revision.empty())
    return fail(migration_invalid("root and app-state revisions are required"));
  VELMAR_TRY_VOID(validate_new_app_state(r.app_state_text));
  {
    struct stat st{};
    if (::lstat(r.root.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect entry", r.root, errno));
    const std::string token = entry_token_for_metadata(st);
    if (token != r.expected_root_entry_token) return fail(NativeError::revision_conflict(display_path(r.root), token));
  }
  // The sentinel that marks an unfinished change is an extended attribute
  // of the root: a volume that cannot keep one is refused before any change.
  VELMAR_TRY_VOID(ensure_mutation_sentinel_supported(r.root));
  PreparedMigration out;
  out.library_revisions.reuse(r.kept_reads);
  VELMAR_TRY(TextSnapshot state, read_text_snapshot(r.app_state_path));
  if (state.revision != r.expected_app_state_revision)
    return fail(NativeError::revision_conflict(display_path(r.app_state_path), state.revision));
  out.app_state_before_organize = std::move(state.text);
  VELMAR_TRY_VOID(prepare_projects(r, out));
  VELMAR_TRY_VOID(prepare_groups(r, out));
  VELMAR_TRY_VOID(check_markers(r, out));
  VELMAR_TRY_VOID(prepare_documents(r, out));
  VELMAR_TRY(auto manifest, capture_library(r.root, out.library_revisions));
  out.source_manifest = std::move(manifest.entries);
  out.source_manifest_revision = layout_relocation::manifest_revision(out.source_manifest);
  out.source_provenance_manifest_revision = manifest.provenance_manifest_revision;
  // Once more, so the manifest describes the state that passed.
  VELMAR_TRY_VOID(expect_or_read_again([&] { return entry_token(r.root); }, r.expected_root_entry_token,
                                       [&](Result<std::string, NativeError> again) {
                                         if (!again) return std::move(again).error();
                                         return NativeError::revision_conflict(display_path(r.root), *again);
                                       }));
  for (const auto& g : out.groups) VELMAR_TRY_VOID(verify_expected_token(g.source_path, g.expected_entry_token));
  for (const auto& w : out.document_writes) VELMAR_TRY_VOID(check_revision(w.path, w.expected_revision));
  VELMAR_TRY_VOID(expect_or_read_again([&] { return revision_for_file(r.app_state_path); }, r.expected_app_state_revision,
                                       [&](Result<std::string, NativeError> again) {
                                         std::optional<std::string> current;
                                         if (again) current = std::move(*again);
                                         return NativeError::revision_conflict(display_path(r.app_state_path), current);
                                       }));
  return out;
}

Result<Ok, NativeError> verify_prepared_sources(const OrganizeRequest& r, PreparedMigration& prepared) {
  VELMAR_TRY(auto manifest, capture_library(r.root, prepared.library_revisions));
  if (manifest.entries != prepared.source_manifest)
    return fail(NativeError::revision_conflict(display_path(r.root), layout_relocation::manifest_revision(manifest.entries)));
  if (prepared.source_provenance_manifest_revision != manifest.provenance_manifest_revision)
    return fail(NativeError::revision_conflict(display_path(r.root), manifest.provenance_manifest_revision));
  VELMAR_TRY_VOID(expect_root_token(r.root, r.expected_root_entry_token));
  for (const auto& p : prepared.projects) {
    if (!p.existed) continue;
    if (!p.entry_token) return fail(migration_invalid("an existing Project lost its entry token"));
    VELMAR_TRY_VOID(verify_expected_token(p.folder_path, *p.entry_token));
    VELMAR_TRY_VOID(verify_marker_identity(p.folder_path, LayoutMarkerKind::Project, p.project_id));
  }
  for (const auto& g : prepared.groups) {
    VELMAR_TRY_VOID(verify_expected_token(g.source_path, g.expected_entry_token));
    if (g.had_marker) {
      VELMAR_TRY_VOID(verify_marker_identity(g.source_path, LayoutMarkerKind::Group, g.group_id));
      continue;
    }
    VELMAR_TRY(bool marked, inspect_marker_state(g.source_path, LayoutMarkerKind::Group, g.group_id));
    if (marked) {
      VELMAR_TRY(std::string token, entry_token(g.source_path));
      return fail(NativeError::revision_conflict(display_path(g.source_path), token));
    }
  }
  for (const auto& w : prepared.document_writes) VELMAR_TRY_VOID(check_revision(w.path, w.expected_revision));
  return check_revision(r.app_state_path, r.expected_app_state_revision);
}

}  // namespace velmar::organize
