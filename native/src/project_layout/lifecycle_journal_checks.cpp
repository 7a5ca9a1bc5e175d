/*
 * Decides whether a parsed journal may be acted on, by comparing its fields with the root, with
 * each other and with the placement rules of its kind. The checks run from general to particular:
 * schema and status, root and tokens, id and path, then the Project or Group rules, then the
 * folder records. That order counts, because later checks dereference what earlier ones have
 * proved present. The first check that fails ends the validation.
 */
#include "project_layout/lifecycle_journal_checks.hpp"

#include <algorithm>

#include "fs/path_syntax.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_marker.hpp"
#include "project_layout/layout_root.hpp"
#include "support/utf8.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;
using Kind = LifecycleTransactionKind;

// Upper-case digits are refused, so one digest has one spelling and tokens and revisions can be
// compared as plain strings.
bool is_lower_hex_digest(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {


// Strictly below: the root itself does not count as beneath the root.
bool beneath(const fs::path& path, const fs::path& root) {
  return !same_path(path, root) && path_starts_with(path.native(), root.native());
}

// The last component, when it exists and is valid UTF-8.
std::optional<std::string> utf8_name(const fs::path& path) {
  auto parts = path_components(path.native());
  if (parts.empty() || !is_valid_utf8(parts.back())) return std::nullopt;
  return std::string(parts.back());
}



Result<Ok, NativeError> check_project(const fs::path& root, const fs::path& folder,
                                      const LifecycleTransactionJournal& j, const fs::path& path) {
  const bool create = j.kind == Kind::CreateProject;
  // A Project sits directly in the root and has no containing Project, so project_id must be
  // empty. A creation must carry a parent token equal to the root token, since the root is the
  // parent; a deletion must carry none. With root /w, /w/App is placed and /w/Docs/App is not.
  bool placed = !j.project_id && same_path(parent_of(path), root) &&
                (create ? j.expected_parent_entry_token && *j.expected_parent_entry_token == j.expected_root_entry_token
                        : !j.expected_parent_entry_token);
  if (!placed)
    return fail(transaction_recovery_error(
        folder, create ? "a Project creation journal is not a direct child of its root"
                       : "a Project deletion journal is not a direct child of its root"));
  auto name = utf8_name(path);
  if (!name)
    return fail(transaction_recovery_error(folder, create ? "the Project creation path is not valid UTF-8"
                                                          : "the Project deletion path is not valid UTF-8"));
  return validate_folder_name(*name, LayoutMarkerKind::Project);
}

Result<Ok, NativeError> check_group(const fs::path& root, const fs::path& folder, const LifecycleTransactionJournal& j,
                                    const fs::path& path) {
  const std::string act = j.kind == Kind::CreateGroup ? "creation" : "deletion";
  auto refuse = [&](std::string message) { return fail(transaction_recovery_error(folder, std::move(message))); };
  // Presence is tested first because the next check, and later check_directory_metadata,
  // dereference the token.
  if (!j.expected_parent_entry_token) return refuse("a Group " + act + " journal has no parent entry token");
  if (!is_lower_hex_digest(*j.expected_parent_entry_token) || !beneath(path, root))
    return refuse("a Group " + act + " journal escaped its managed root");
  auto name = utf8_name(path);
  if (!name) return refuse("the Group " + act + " path is not valid UTF-8");
  VELMAR_TRY_VOID(validate_folder_name(*name, LayoutMarkerKind::Group));
  const fs::path parent = parent_of(path);
  // With a project_id the Group lies two levels below the root, without one directly in it. For
  // root /w, /w/App/Docs needs a project_id, /w/Docs must have none, and /w/App/Sub/Docs fails
  // either way.
  bool placed = j.project_id ? same_path(parent.parent_path(), root) : same_path(parent, root);
  if (!placed) return refuse("a Group " + act + " journal does not match its containing Project");
  if (j.project_id) {
    VELMAR_TRY_VOID(validate_id(*j.project_id));
    auto project_name = utf8_name(parent);
    if (!project_name) return refuse("the containing Project path is not valid UTF-8");
    VELMAR_TRY_VOID(validate_folder_name(*project_name, LayoutMarkerKind::Project));
  }
  return Ok{};
}

Result<Ok, NativeError> check_directory_metadata(const fs::path& root, const fs::path& folder,
                                                 const LifecycleTransactionJournal& j, const fs::path& path,
                                                 bool group) {
  std::vector<fs::path> seen;
  // Each accepted record adds one path to `seen`, so index i means the same folder in `seen` and
  // in directory_metadata. The token checks below rely on that.
  for (const auto& m : j.directory_metadata) {
    VELMAR_TRY(fs::path p, exact_input_path(m.path));
    bool inside = path_starts_with(p.native(), root.native());
    bool repeated = std::any_of(seen.begin(), seen.end(), [&](const fs::path& s) { return same_path(s, p); });
    // The nanosecond part must stay under a full second: 999999999 passes, 1000000000 does not.
    if (!inside || repeated || !is_lower_hex_digest(m.entry_token) || m.modified_nanoseconds > 999999999)
      return fail(transaction_recovery_error(folder, "lifecycle directory metadata is outside the root, duplicated, or invalid"));
    seen.push_back(p);
  }
  // The parent is added only where it differs from the root, or the root would be wanted twice and
  // the size test could not succeed. With root /w, /w/App/Docs wants /w and /w/App, while /w/Docs
  // wants /w alone.
  std::vector<fs::path> wanted{root};
  const fs::path parent = parent_of(path);
  if (group && !same_path(parent, root)) wanted.push_back(parent);
  // Equal sizes and every wanted path found mean the two sets are the same, because repeats were
  // refused above. The order of the records does not matter.
  bool exact = seen.size() == wanted.size() && std::all_of(wanted.begin(), wanted.end(), [&](const fs::path& w) {
                 return std::any_of(seen.begin(), seen.end(), [&](const fs::path& s) { return same_path(s, w); });
               });
  if (!exact)
    return fail(transaction_recovery_error(folder, "the lifecycle journal does not contain exactly its affected parent metadata"));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto& m = j.directory_metadata[i];
    if (same_path(seen[i], root) && m.entry_token != j.expected_root_entry_token)
      return fail(transaction_recovery_error(folder, "the lifecycle root metadata does not match its expected token"));
  }
  // For a Group directly in the root this tests the same record as the loop above, so its parent
  // token must then equal the root token too.
  if (group)
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (same_path(seen[i], parent) && j.directory_metadata[i].entry_token != *j.expected_parent_entry_token)
        return fail(transaction_recovery_error(folder, "the lifecycle parent metadata does not match its expected token"));
  return Ok{};
}

}  // namespace

Result<Ok, NativeError> validate_lifecycle_journal(const fs::path& root, const fs::path& folder,
                                                   const LifecycleTransactionJournal& j) {
  if (j.schema_version != 1 || j.status != "prepared")
    return fail(transaction_recovery_error(folder, "the lifecycle transaction journal has an unsupported schema or state"));

  const char* unbound = "the lifecycle journal does not bind to this exact root and state transition";
  // The text must match exactly before it is parsed, so another spelling of the same root is
  // refused as well.
  if (j.root_path != display_path(root)) return fail(transaction_recovery_error(folder, unbound));
  VELMAR_TRY(fs::path journal_root, exact_input_path(j.root_path));
  // The two revisions must differ: recovery tells a committed transaction from an uncommitted one
  // by which of them appstate.json matches, and equal values would leave that open.
  if (!same_path(journal_root, root) || !is_lower_hex_digest(j.expected_root_entry_token) ||
      !is_lower_hex_digest(j.expected_entry_token) || !is_lower_hex_digest(j.expected_app_state_revision) ||
      !is_lower_hex_digest(j.new_app_state_revision) || j.expected_app_state_revision == j.new_app_state_revision)
    return fail(transaction_recovery_error(folder, unbound));

  VELMAR_TRY_VOID(validate_id(j.id));
  VELMAR_TRY(fs::path path, exact_input_path(j.path));
  // A bare `/` has no components, so there would be no name or parent for the checks below to work
  // on.
  if (path_components(path.native()).empty())
    return fail(transaction_recovery_error(folder, "the lifecycle path has no parent"));

  const bool group = j.kind == Kind::CreateGroup || j.kind == Kind::DeleteGroup;
  if (group) {
    VELMAR_TRY_VOID(check_group(root, folder, j, path));
  } else {
    VELMAR_TRY_VOID(check_project(root, folder, j, path));
  }
  return check_directory_metadata(root, folder, j, path, group);
}

}  // namespace velmar::project_layout
