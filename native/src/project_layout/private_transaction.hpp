#pragma once
// The private folders beside a root in which layout transactions stage their
// work and journals: naming, allocation, the guard that removes a half-built
// folder, retirement of a finished one, and discovery by recovery.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project_layout/layout_marker.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// ".velmar-layout-lifecycle-{digest}-" and ".velmar-layout-cleanup-{digest}-",
// the digest being the first 16 hex digits of SHA-256 of the root's display
// form, so the folders of two roots in one parent never mix.
std::string lifecycle_transaction_prefix(const std::filesystem::path& root);
std::string layout_cleanup_prefix(const std::filesystem::path& root);

// Removes its folder with everything in it while armed.
class PrivateTransactionDirectory {
 public:
  explicit PrivateTransactionDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  PrivateTransactionDirectory(PrivateTransactionDirectory&& other) noexcept
      : path_(std::move(other.path_)), armed_(std::exchange(other.armed_, false)) {}
  PrivateTransactionDirectory(const PrivateTransactionDirectory&) = delete;
  PrivateTransactionDirectory& operator=(const PrivateTransactionDirectory&) = delete;
  PrivateTransactionDirectory& operator=(PrivateTransactionDirectory&&) = delete;
  ~PrivateTransactionDirectory();

  const std::filesystem::path& path() const { return path_; }
  bool armed() const { return armed_; }
  // Once the journal is published the folder must outlive any failure.
  void disarm() { armed_ = false; }

 private:
  std::filesystem::path path_;
  bool armed_ = true;
};

// The private folders live beside the root: its parent must be on the same
// file system and writable by us, checked before anything is changed.
Result<Ok, NativeError> ensure_transaction_parent_usable(const std::filesystem::path& root);

// A new 0700 folder in the root's parent, named by the lifecycle prefix,
// pid, nanoseconds and a process-wide counter.
Result<PrivateTransactionDirectory, NativeError> allocate_lifecycle_transaction_directory(
    const std::filesystem::path& root);

// Seals the folder under the cleanup prefix and removes it; nothing when it
// is gone, else what remains (reported on standard error). Never fails.
std::optional<std::filesystem::path> cleanup_private_transaction(const std::filesystem::path& root,
                                                                 const std::filesystem::path& folder);

// The transaction folders beside the root under `prefix`, sorted. Only a
// real directory private to the effective user can be one: anything else
// there (a file, a link, a folder open to others) is the user's and is
// passed over, so it never blocks the root. A folder open to others that
// holds `journal_name` is a transaction tampered with, and is refused.
Result<std::vector<std::filesystem::path>, NativeError> pending_transaction_folders(const std::filesystem::path& root,
                                                                                   std::string_view prefix,
                                                                                   std::string_view journal_name);

// The folders beside the root whose UTF-8 names begin with `prefix`, sorted;
// each must be a real directory private to the effective user.
Result<std::vector<std::filesystem::path>, NativeError> matching_sibling_directories(
    const std::filesystem::path& root, std::string_view prefix);

// A path in `directory` where nothing exists: ".velmar-layout-{label}-...".
Result<std::filesystem::path, NativeError> allocate_unused_path(const std::filesystem::path& directory,
                                                                std::string_view label);

// What an empty managed folder holds: at most its marker and, for a
// Project, its pages file.
struct EmptyManagedDirectoryContents {
  std::optional<std::filesystem::path> marker;
  std::optional<std::filesystem::path> pages;
};
Result<EmptyManagedDirectoryContents, NativeError> inspect_empty_managed_directory(
    const std::filesystem::path& folder, LayoutMarkerKind kind, std::string_view id, bool marker_required);
// Removes such a folder with its marker and pages file.
Result<Ok, NativeError> remove_private_empty_managed_directory(const std::filesystem::path& folder,
                                                               LayoutMarkerKind kind, std::string_view id);

// Removes `path` and everything beneath it without following any link;
// errno on failure.
int remove_tree_nofollow(const std::filesystem::path& path);

}  // namespace velmar::project_layout
