#pragma once
// Inspection of a transfer archive from anyone: the archive is copied into a
// private, unlinked snapshot so that every later step reads exactly the
// bytes that were checked, then its ZIP metadata, names, manifest, app state,
// hierarchy and every document's size and digest are checked.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "backup/zip_reader.hpp"
#include "fs/entry_at.hpp"
#include "support/byte_budget.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"
#include "transfer/hierarchy.hpp"
#include "transfer/manifest.hpp"

namespace velmar::transfer {

inline constexpr std::uint64_t kMaxArchiveBytes = 11005853696ull;
inline constexpr std::uint64_t kMaxArchiveEntries = 100002;
inline constexpr std::size_t kMaxEntryName = 256;
inline constexpr std::uint64_t kManifestLimit = 16777216;
inline constexpr std::uint64_t kEntryLimit = 67108864;

// The counter behind the names an import gives its recovery copies and
// quarantined folders.
extern std::atomic<std::uint64_t> transfer_nonce;

// A new folder in an open folder, removed with everything in it through
// that folder's descriptor when released (unless kept).
class TemporaryDirectory {
 public:
  // ".velmar-<label>-<suffix>" made with `mode` in the open folder `parent`
  // (shown as `shown_parent`).
  static Result<TemporaryDirectory, NativeError> create(int parent, const std::filesystem::path& shown_parent,
                                                        std::string_view label, mode_t mode = 0777);
  TemporaryDirectory(TemporaryDirectory&& other) noexcept
      : parent_(std::move(other.parent_)),
        dir_(std::move(other.dir_)),
        name_(std::move(other.name_)),
        path_(std::move(other.path_)),
        remove_(std::exchange(other.remove_, false)) {}
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;
  ~TemporaryDirectory();

  int parent() const { return parent_.get(); }
  int fd() const { return dir_.get(); }  // the folder itself
  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  void keep() { remove_ = false; }

 private:
  TemporaryDirectory(UniqueFd parent, UniqueFd dir, std::string name, std::filesystem::path path)
      : parent_(std::move(parent)), dir_(std::move(dir)), name_(std::move(name)), path_(std::move(path)) {}
  UniqueFd parent_, dir_;
  std::string name_;
  std::filesystem::path path_;
  bool remove_ = true;
};

struct TransferInspection {
  std::string archive_revision;
  TransferManifest manifest;
  std::string app_state_text;
  // The state cut to its schema version and Project layout, all the page
  // reads to tell whether it can load the state: the whole is megabytes,
  // for a file tree that names every note.
  std::string app_state_layout_text;
  std::string suggested_folder_name;
};
// What the page shows and checks: the counts its question names and the app
// state's version and layout; the manifest stays with the held snapshot,
// where the import reads it.
Json to_json(const TransferInspection& inspection);

// The checked archive, read through its private snapshot while it lives.
struct InspectedTransferArchive {
  TransferInspection inspection;
  backup::ZipReader reader;
  TemporaryDirectory directory;
};

// Where inspection snapshots go: a private (0700) folder on disk in the
// user's cache, never a RAM-backed /tmp.
Result<std::filesystem::path, NativeError> snapshot_parent();

// The archive is opened at `archive` (an authorized entry in its open
// folder) without following a link.
Result<InspectedTransferArchive, NativeError> open_inspected_transfer_archive(const EntryAt& archive,
                                                                              bool require_extension);
Result<TransferInspection, NativeError> inspect_transfer_archive(const EntryAt& archive, bool require_extension);

// The archive's records are safe to extract and its names unique even
// without regard to case; `names` receives them.
Result<Ok, NativeError> validate_zip_metadata(const backup::ZipReader& reader, std::set<std::string>& names);
// The document's entry inflates to its size and digest, as valid UTF-8.
Result<Ok, NativeError> check_document(const backup::ZipReader& reader, const TransferDocument& document);
// The bytes of the entry named exactly `name`, at most `limit` of them.
Result<std::string, NativeError> read_zip_entry(const backup::ZipReader& reader, const std::string& name,
                                                std::uint64_t limit);
// The same, holding a share of `budget` as large as the entry's recorded
// size, taken before it is read, in `held` for as long as the caller keeps it.
Result<std::string, NativeError> read_zip_entry(const backup::ZipReader& reader, const std::string& name,
                                                std::uint64_t limit, ByteBudget& budget, ByteBudget::Share& held);

std::string suggested_folder_name(std::string_view archive_revision);

// `app_state` is one that parse_app_state_text accepted.
Result<Ok, NativeError> validate_manifest_hierarchy_against_app_state(const TransferManifest& manifest,
                                                                      const CheckedAppState& app_state);

}  // namespace velmar::transfer
