#pragma once
// The write kit: the steps of publishing a file durably, relative to the
// open folder it goes in. Temporary name -> exclusive create (0600) -> write
// -> fchmod/metadata -> flush -> rename (with or without replacement) ->
// folder flush. Metadata kept across a replacement lives in
// fs/preserve_metadata.hpp, the descriptor-based tree removal in
// fs/tree_removal.hpp. Each step runs through `fs_step` under the name given here,
// so tests can fail or stop any one of them. Writers name folders by
// descriptor; the path forms remain for callers that still hold paths.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "fs/entry_at.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

// How many taken names a temporary file tries before it gives up, and the
// message it gives up with.
struct TempNames {
  int attempts = 1024;
  std::string_view exhausted = "Could not allocate a unique temporary file";
};

// A temporary file being written beside its target. Created 0600, so no one
// else can read contents meant for a private file; removed on release
// unless disarmed after the publishing rename.
class TempFileGuard {
 public:
  // ".velmar-<label>-<pid>-<ns>-<n>.tmp" in the open folder `dir` (shown
  // as `shown_dir`), created exclusively as the step `step`.
  static Result<TempFileGuard, NativeError> create(int dir, const std::filesystem::path& shown_dir,
                                                   std::string_view label,
                                                   std::string_view step = "Create temporary file",
                                                   const TempNames& names = {});
  // The same in the folder at `dir`, opened by path.
  static Result<TempFileGuard, NativeError> create(const std::filesystem::path& dir, std::string_view label,
                                                   std::string_view step = "Create temporary file",
                                                   const TempNames& names = {});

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

// Flush of an open file's bytes and status to the device, as the step `step`.
Result<Ok, NativeError> sync_file_fd(int fd, const std::filesystem::path& shown, std::string_view step);
// Flush of a directory to the device.
Result<Ok, NativeError> sync_directory(const std::filesystem::path& dir);
Result<Ok, NativeError> sync_directory_fd(int dir_fd, const std::filesystem::path& dir);
// Flush of the whole file system holding the open folder `dir_fd`, as the
// step `step`: for a tree of new files that nothing uses until all of it is
// on the device, one call instead of a flush per file and folder.
Result<Ok, NativeError> sync_file_system(int dir_fd, const std::filesystem::path& dir, std::string_view step);
// After a commit the write has happened: a failed flush is printed, not
// returned.
void sync_directory_after_commit(const std::filesystem::path& dir, std::string_view operation);
void sync_directory_fd_after_commit(int dir_fd, const std::filesystem::path& dir, std::string_view operation);

// Moves `from` to `to` only if nothing exists at `to` (already_exists),
// as the step "Rename without replacement".
Result<Ok, NativeError> rename_noreplace(const EntryAt& from, const EntryAt& to);
Result<Ok, NativeError> rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);

// "<pid>-<nanoseconds>-<counter>": the one source of fresh names, for
// temporary files, rename stand-ins and private folders alike.
std::string unique_name_suffix();
// "<milliseconds>-<counter>": the shorter fresh suffix of folders the user
// sees beside their files, from the same counter.
std::string visible_name_suffix();

// A name "<prefix><suffix>" at which nothing exists in the open folder `dir`
// (shown as `shown_dir`). Nothing is created; `what` names the kind of path
// in errors ("Inspect temporary <what>").
Result<std::string, NativeError> unused_name(int dir, const std::filesystem::path& shown_dir, std::string_view prefix,
                                             std::string_view what);
// A free ".velmar-rename-<suffix>" name in `dir`, for two-step renames.
Result<std::string, NativeError> temporary_rename_name(int dir, const std::filesystem::path& shown_dir);
// A new folder "<prefix><suffix>" made with `mode` in `dir` as the step
// `step`; its name.
Result<std::string, NativeError> create_unique_directory(int dir, const std::filesystem::path& shown_dir,
                                                         std::string_view prefix, std::string_view step, mode_t mode,
                                                         std::string (*suffix)() = unique_name_suffix);

// All of `bytes`, in one write. A writer may name its steps for its own
// failure points; the failure is reported under the same name.
Result<Ok, NativeError> write_temporary(TempFileGuard& temp, std::string_view bytes,
                                        std::string_view step = "Write temporary file");
// The data on the device before any name points at it.
Result<Ok, NativeError> sync_temporary(TempFileGuard& temp, std::string_view step = "Sync temporary file");

// A file written in place rather than published by rename: created at `at`
// (0600 unless told otherwise, before the process's mask; nothing may exist
// there, not even a dangling link), written and flushed, each under its own
// step name. The folder is not flushed. Something already there is
// `already_exists`, or the create step's own io_error where a caller made
// the folder itself and anything in it means the create went wrong. With
// `chmod` named the mode is then set exactly, the mask aside; an empty
// `sync` leaves the flush to a caller that puts a whole tree of new files
// on the device at once, before anything uses it; such a caller may name
// a `writeback` step, so that the device takes each file while the rest
// are written and that one flush finds little left to write. A failure to
// start it is the create's failure: a page the device refused is not
// always one the later flush still finds dirty.
struct NewFileSteps {
  std::string_view create;
  std::string_view write;
  std::string_view sync;
  mode_t mode = 0600;
  bool existing_fails_create = false;
  std::string_view chmod = {};
  std::string_view writeback = {};
};
Result<Ok, NativeError> create_new_file(const EntryAt& at, std::string_view bytes, const NewFileSteps& steps);

enum class Publish { NoReplace, Replace };
// Renames the temporary file to `target` (in the same folder) and disarms
// it. NoReplace runs as "Rename without replacement" and answers
// already_exists when something is there; Replace runs as `replace_step`.
Result<Ok, NativeError> publish_temporary(TempFileGuard& temp, const EntryAt& target, Publish mode,
                                          std::string_view replace_step = "Publish text file");

}  // namespace velmar
