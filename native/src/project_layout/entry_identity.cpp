/*
 * Compares what the disk holds now with what a caller recorded earlier, and answers a mismatch
 * with an error. Nothing here changes the disk or keeps state, so an answer describes only the
 * moment of its check. The identity pair works in two steps: a capture records device and inode,
 * and the later verification captures again and compares the two.
 */
#include "project_layout/entry_identity.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "project_layout/layout_errors.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

Result<std::string, NativeError> verify_expected_token(const fs::path& path, std::string_view expected) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect entry", path, errno));
  // The token comes from this one lstat, and on a mismatch the conflict carries it back to the
  // caller.
  std::string current = entry_token_for_metadata(st);
  if (current != expected) return fail(NativeError::revision_conflict(display_path(path), std::move(current)));
  return current;
}

Result<Ok, NativeError> verify_expected_path(const fs::path& actual, const fs::path& expected) {
  // No disk was read, so the conflict has no current token to offer.
  if (!paths_equal(actual.native(), expected.native()))
    return fail(NativeError::revision_conflict(display_path(expected), std::nullopt));
  return Ok{};
}

Result<Ok, NativeError> verify_marker_identity(const fs::path& directory, LayoutMarkerKind kind, std::string_view id) {
  std::vector<MarkerIssue> issues;
  // Both reads add to one issue list, so a fault noted while reading either kind refuses the
  // folder below, even when the wanted identity matches.
  auto wanted = read_marker(directory, kind, issues);
  auto other = read_marker(directory, other_kind(kind), issues);
  if (other.present || !wanted.marker || wanted.marker->id != id)
    return fail(NativeError::invalid("The layout marker at " + display_path(directory) +
                                     " does not match the requested " + kind_display_name(kind) + " identity"));
  if (!issues.empty()) return fail(NativeError::invalid("The layout marker at " + display_path(directory) + " is not valid"));
  return Ok{};
}

Result<DirectoryEntryIdentity, NativeError> capture_directory_entry_identity(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect relocation source", path, errno));
  // lstat describes a link itself, so a link to a directory is refused here too.
  if (!S_ISDIR(st.st_mode))
    return fail(migration_invalid("the relocation source " + display_path(path) + " is not one real directory"));
  return DirectoryEntryIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Result<Ok, NativeError> verify_directory_entry_identity(const fs::path& path, const DirectoryEntryIdentity& expected) {
  VELMAR_TRY(DirectoryEntryIdentity current, capture_directory_entry_identity(path));
  // A recorded identity may lack a number. With no device and inode 42 it conflicts even if the
  // folder's inode is 42.
  if (expected.device && expected.inode && expected == current) return Ok{};
  // Read only to enrich the error: if this fails, the conflict is still reported, without a token.
  auto token = entry_token(path);
  return fail(NativeError::revision_conflict(display_path(path), token ? std::optional(*token) : std::nullopt));
}

Result<Ok, NativeError> ensure_identity_available(const MarkerScan& scan, LayoutMarkerKind kind, std::string_view id) {
  // The key pairs kind with id, so a Project and a Group with the same id do not clash here.
  auto found = scan.identities.find({kind, std::string(id)});
  if (found == scan.identities.end()) return Ok{};
  std::string where;
  for (const auto& dir : found->second) where += (where.empty() ? "" : ", ") + display_path(dir);
  return fail(NativeError::invalid(std::string("The ") + kind_display_name(kind) + " identity " + std::string(id) +
                                   " already exists at " + where));
}

Result<bool, NativeError> optional_real_directory(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    // Only ENOENT counts as absent. Other failures, such as a denied parent, prove nothing about
    // the folder and stay errors.
    if (errno == ENOENT) return false;
    return fail(NativeError::io_errno("Inspect lifecycle directory", path, errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail(migration_invalid("lifecycle path " + display_path(path) + " is not one real directory"));
  return true;
}

}  // namespace velmar::project_layout
