/*
 * Settles which kind of folder a document may be moved into and tests the destination's parent
 * against that answer. The owner is decided from the request's optional arguments or rebuilt from
 * the same fields in the journal, so a first run and a later recovery are held to one set of
 * rules. The binding check looks at the path and the folder's marker; a second check adds the
 * entry token, and a third repeats both once the folder's captured time is back.
 */
#include "layout_relocation/file_destination.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/path_extension.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/parent_rollback.hpp"
#include "project_layout/document_writes.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;
using OwnerKind = FileDestinationOwner::Kind;

// An argument counts when it is present, whatever its text: an empty group id still gives a Group,
// and validate_id sees that text later, in the binding check. With nothing set the owner is the
// root; with just the project id "p1" it is Project "p1".
Result<FileDestinationOwner, NativeError> FileDestinationOwner::decide(const std::optional<std::string>& group_id,
                                                                       const std::optional<std::string>& project_id,
                                                                       std::optional<ArchiveDirection> direction) {
  if (direction) {
    if (group_id || project_id)
      return fail(migration_invalid("an archive relocation cannot name a Group or Project identity"));
    return FileDestinationOwner{*direction == ArchiveDirection::Archive ? OwnerKind::Archive : OwnerKind::Unarchive, ""};
  }
  if (group_id && project_id)
    return fail(migration_invalid("a file destination cannot name both a Group and a Project identity"));
  if (group_id) return FileDestinationOwner{OwnerKind::Group, *group_id};
  if (project_id) return FileDestinationOwner{OwnerKind::Project, *project_id};
  return FileDestinationOwner{OwnerKind::Root, ""};
}

// The relocation fills at most one of these three fields, and none for the root, so decide gives
// back the owner the journal was written for.
Result<FileDestinationOwner, NativeError> FileDestinationOwner::from_journal(const LayoutTransactionJournal& j) {
  return decide(j.expected_destination_group_id, j.expected_destination_project_id, j.archive_direction);
}

// Just the folder's own last name counts: with root /n, /n/Archived and /n/a/Archived pass, while
// /n/Archived/old does not.
bool is_archive_folder(const fs::path& root, const fs::path& folder) {
  return !same_path(folder, root) && path_starts_with(folder.native(), root.native()) &&
         fs::path(normalized_path(folder.native())).filename() == "Archived";
}

bool is_relocatable_document_path(const fs::path& path) {
  return is_supported_markdown_path(path) || is_locked_path(path);
}

// Kinds other than Unarchive pass untested. The document must sit directly in the Archived folder:
// /n/Archived/a.md may come out, /n/Archived/old/a.md may not.
Result<Ok, NativeError> verify_file_source_binding(const fs::path& root, const fs::path& source,
                                                   const FileDestinationOwner& owner) {
  if (owner.kind == OwnerKind::Unarchive && (!has_parent(source) || !is_archive_folder(root, parent_of(source))))
    return fail(migration_invalid("an unarchive source must be inside an Archived folder beneath the root"));
  return Ok{};
}

// No entry token is compared here, so the check can be repeated after the rename and during
// recovery, when the folder's contents have changed.
Result<Ok, NativeError> verify_file_destination_parent_binding(const fs::path& root, const fs::path& destination,
                                                               const fs::path& expected_parent,
                                                               const FileDestinationOwner& owner) {
  if (!has_parent(destination)) return fail(migration_invalid("the file relocation destination has no parent"));
  const fs::path parent = parent_of(destination);
  VELMAR_TRY_VOID(verify_expected_path(parent, expected_parent));
  VELMAR_TRY_VOID(validate_real_document_parent(root, destination));
  switch (owner.kind) {
    case OwnerKind::Root:
      if (!same_path(parent, root))
        return fail(migration_invalid("a nested file destination requires its exact Group or Project identity"));
      break;
    case OwnerKind::Group:
      VELMAR_TRY_VOID(validate_id(owner.id));
      if (same_path(parent, root))
        return fail(migration_invalid("a root-level file destination cannot name a Group identity"));
      VELMAR_TRY_VOID(verify_marker_identity(parent, LayoutMarkerKind::Group, owner.id));
      break;
    case OwnerKind::Project:
      VELMAR_TRY_VOID(validate_id(owner.id));
      // With root /n, /n/p/a.md fits and /n/p/sub/a.md does not, because the parent of /n/p/sub is
      // /n/p. A Group has no such depth rule.
      if (same_path(parent, root) || !same_path(parent_of(parent), root))
        return fail(migration_invalid("a Project file destination must be the top level of a Project folder"));
      VELMAR_TRY_VOID(verify_marker_identity(parent, LayoutMarkerKind::Project, owner.id));
      break;
    case OwnerKind::Archive:
      if (!is_archive_folder(root, parent))
        return fail(migration_invalid("an archive destination must be an Archived folder beneath the root"));
      break;
    case OwnerKind::Unarchive: break;
  }
  return Ok{};
}

Result<Ok, NativeError> verify_file_destination_parent(const fs::path& root, const fs::path& destination,
                                                       const fs::path& expected_parent, std::string_view expected_token,
                                                       const FileDestinationOwner& owner) {
  VELMAR_TRY_VOID(verify_file_destination_parent_binding(root, destination, expected_parent, owner));
  VELMAR_TRY_VOID(verify_expected_token(expected_parent, expected_token));
  return Ok{};
}

// The identity comes first so that a time is not put back on a folder that has replaced the
// captured one, and again afterwards in case it was swapped meanwhile. The token is compared last,
// since it may not match until the time is back.
Result<Ok, NativeError> revalidate_file_destination_parent(const fs::path& root, const fs::path& destination,
                                                           const fs::path& parent, std::string_view expected_token,
                                                           const DirectoryEntryIdentity& identity,
                                                           const FileDestinationOwner& owner,
                                                           const std::vector<DirectoryRollbackMetadata>& records) {
  VELMAR_TRY_VOID(verify_directory_entry_identity(parent, identity));
  VELMAR_TRY_VOID(put_back_captured_time(parent, expected_token, records, "Restore file destination parent metadata",
                                         "the destination parent has no restorable modification time"));
  VELMAR_TRY_VOID(verify_directory_entry_identity(parent, identity));
  VELMAR_TRY_VOID(verify_file_destination_parent_binding(root, destination, parent, owner));
  VELMAR_TRY_VOID(verify_expected_token(parent, expected_token));
  return Ok{};
}

Result<bool, NativeError> optional_real_regular_file(const fs::path& path) {
  struct stat st{};
  // lstat does not follow a symbolic link, so a link, even one to a regular file, is refused
  // below. Errors other than ENOENT are returned, or a caller could take an unreadable entry for
  // an absent one.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return fail(NativeError::io_errno("Inspect layout file transaction entry", path, errno));
  }
  if (!S_ISREG(st.st_mode))
    return fail(migration_invalid("file transaction path " + display_path(path) + " is not one real regular file"));
  // A link count above 1 means another name shares this file, so the path does not own it alone.
  if (st.st_nlink != 1) return fail(migration_invalid("file transaction path " + display_path(path) + " is hard-linked"));
  return true;
}

}  // namespace velmar::layout_relocation
