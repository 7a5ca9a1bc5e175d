#pragma once
// An exact description of a folder's tree (every folder and regular file
// with its bytes' revision, mode, owner, modification time and extended
// attributes), taken before a move so a rollback can prove it put back
// exactly what was there.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fs/extended_attributes.hpp"
#include "fs/revision_cache.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

inline constexpr std::size_t kRecoveryManifestLimit = 250000;

struct RecoveryManifestEntry {
  std::string relative_path;  // "" for the folder itself
  bool directory = false;
  std::uint64_t size = 0;
  std::string revision;  // files only
  std::uint32_t mode = 0;  // the whole mode word, type bits included
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;
  std::string attributes_revision;
  bool operator==(const RecoveryManifestEntry&) const = default;
};

// How many levels below the captured folder the entry lies: 0 for the
// folder itself, 1 for what it holds.
std::size_t entry_depth(const RecoveryManifestEntry& e);

// An attribute of the root whose exact value the caller knows (the organize
// mutation sentinel while it is set): it must be there with that value and
// is left out of the root's attribute revision.
struct BoundAttribute {
  std::string name;
  std::string value;
};

// What a capture that separates provenance sets aside.
using velmar::kProvenanceAttribute;

struct RecoveryManifest {
  std::vector<RecoveryManifestEntry> entries;
  // Binds every entry's separated provenance value (or its absence); only
  // meaningful when the capture separated provenance.
  std::string provenance_manifest_revision;
};

// Sorted by relative path, component by component ("a", "a/b", "a.txt").
// Refuses links, hard-linked files, special files, other file systems and
// trees over the limit. Changes nothing. `bound` applies to the root only;
// with `separate_provenance` the provenance attribute stays out of every
// entry's attribute revision and is bound by the manifest's own digest.
// With `revisions`, a file whose revision it may reuse is not read, and the
// revision of every file is kept there for the next capture.
Result<RecoveryManifest, NativeError> capture_recovery_manifest_partitioning_xattr(
    const std::filesystem::path& folder, const std::vector<BoundAttribute>& bound, bool separate_provenance,
    RevisionCache* revisions = nullptr);
// No bound attribute, provenance kept inside each entry.
Result<std::vector<RecoveryManifestEntry>, NativeError> capture_recovery_manifest(const std::filesystem::path& folder);
// The root's provenance must equal `root_provenance` when given, and `extra`
// is bound after it; provenance is not separated.
Result<std::vector<RecoveryManifestEntry>, NativeError> capture_recovery_manifest_with_root_provenance_and_xattr(
    const std::filesystem::path& folder, const std::optional<std::string>& root_provenance,
    const std::optional<BoundAttribute>& extra);

// SHA-256 over every field of every entry, in order; lower-case hex.
std::string manifest_revision(const std::vector<RecoveryManifestEntry>& entries);

// Sets each entry's modification time back, deepest first, through a
// descriptor opened without following any link.
Result<Ok, NativeError> restore_recovery_manifest_metadata(const std::filesystem::path& folder,
                                                           const std::vector<RecoveryManifestEntry>& entries);

// Puts every file and folder of the tree on the device; refuses links and
// special files. `flush_fd` is on the tree's file system and was opened
// before the writes the flush answers for.
Result<Ok, NativeError> sync_recovery_tree(const std::filesystem::path& tree, int flush_fd);

// As verify_exact_rollback for an organize rollback: provenance separated
// (its digest is not compared) and `bound` (the sentinel while it is still
// set) bound to the root.
Result<Ok, NativeError> verify_organize_rollback(const std::filesystem::path& folder,
                                                 const std::vector<RecoveryManifestEntry>& expected,
                                                 const std::optional<BoundAttribute>& bound, int flush_fd);

// Puts the recorded modification times back, captures again and requires
// the same manifest, then flushes the tree through `flush_fd` (as for
// sync_recovery_tree).
Result<Ok, NativeError> verify_exact_rollback(const std::filesystem::path& folder,
                                              const std::vector<RecoveryManifestEntry>& expected, int flush_fd);

}  // namespace velmar::layout_relocation
