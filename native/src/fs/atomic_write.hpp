#pragma once
// The durability protocol for publishing files: temporary file beside the
// target, full write, flush, rename into place, directory flush. Every
// writer of the core goes through here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fs/native_error.hpp"
#include "fs/revision.hpp"
#include "support/json.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

// A temporary file being written beside its target. Created 0600, so no one
// else can read contents meant for a private file; removed on release
// unless disarmed after the publishing rename.
class TempFileGuard {
 public:
  // ".velmar-<label>-<pid>-<ns>-<n>.tmp" in `dir`, created exclusively.
  static Result<TempFileGuard, NativeError> create(const std::filesystem::path& dir, std::string_view label);

  TempFileGuard(TempFileGuard&& other) noexcept;
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  TempFileGuard& operator=(TempFileGuard&&) = delete;
  ~TempFileGuard();

  const std::filesystem::path& path() const { return path_; }
  const std::string& name() const { return name_; }
  // The directory the file lives in, open for *at calls.
  int dir_fd() const { return dir_.get(); }
  Result<int, NativeError> file();
  Result<UniqueFd, NativeError> take_file();
  void disarm() { armed_ = false; }

 private:
  TempFileGuard(UniqueFd dir, std::filesystem::path path, std::string name, UniqueFd file)
      : dir_(std::move(dir)), path_(std::move(path)), name_(std::move(name)), file_(std::move(file)) {}
  UniqueFd dir_;
  std::filesystem::path path_;
  std::string name_;
  UniqueFd file_;
  bool armed_ = true;
};

// Writes all of `bytes`; 0 or errno.
int write_all(int fd, std::string_view bytes);

// Flush of a directory to the device.
Result<Ok, NativeError> sync_directory(const std::filesystem::path& dir);
Result<Ok, NativeError> sync_directory_fd(int dir_fd, const std::filesystem::path& dir);
// After a commit the write has happened: a failed flush is printed, not
// returned.
void sync_directory_after_commit(const std::filesystem::path& dir, std::string_view operation);
void sync_directory_fd_after_commit(int dir_fd, const std::filesystem::path& dir, std::string_view operation);

// Moves `from` to `to` only if nothing exists at `to` (already_exists).
Result<Ok, NativeError> rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);

// A free ".velmar-rename-<pid>-<ns>-<n>" name in `dir`, for two-step renames.
Result<std::filesystem::path, NativeError> temporary_rename_path(const std::filesystem::path& dir);

struct WriteReceipt {
  std::string revision;
  std::string modified_at;  // decimal milliseconds, empty when unknown
  std::string entry_token;
};
Json to_json(const WriteReceipt& receipt);

inline constexpr std::size_t kMaxTextWrite = 67108864;

// The text writer without the locked-file check (algorithm of the plain
// save): precondition, temporary file, flush, re-check, publish.
Result<WriteReceipt, NativeError> write_text_unchecked(const std::filesystem::path& path, std::string_view contents,
                                                       const std::optional<WritePrecondition>& precondition);
// Refuses .mdlock paths with `locked`.
Result<WriteReceipt, NativeError> atomic_write_text(const std::filesystem::path& path, std::string_view contents,
                                                    const std::optional<WritePrecondition>& precondition);
// Only .mdlock paths, only created, never overwritten.
Result<WriteReceipt, NativeError> write_locked_ciphertext(const std::filesystem::path& path, std::string_view contents);

// Creates `target` holding exactly `text`, mode 0600, only if nothing exists
// there yet (a dangling symbolic link counts as existing). Readers see
// either no file or the whole text; on failure nothing is left behind.
Result<Ok, NativeError> publish_new_text(const std::filesystem::path& target, std::string_view text);

}  // namespace velmar
