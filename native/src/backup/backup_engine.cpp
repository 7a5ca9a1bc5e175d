/*
 * Writes the chosen files into a ZIP archive that is published only once complete. A first pass
 * inspects every source, a second streams them into a temporary file in the destination's folder;
 * the archive is then synced, reopened, checked against the list of written entries and published
 * without replacing anything. Cancellation is checked between steps and between read blocks until
 * publication begins. Every return frees the backup slot through its guard.
 */
#include "backup/backup_engine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <unordered_set>

#include "backup/backup_control.hpp"
#include "backup/compression.hpp"
#include "backup/entry_naming.hpp"
#include "backup/zip_check.hpp"
#include "backup/zip_writer.hpp"
#include "fs/fs_step.hpp"
#include "fs/write_kit.hpp"
#include "support/utf8.hpp"

namespace velmar::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBuffer = 65536;
// A file that changes while being read gets one more reading before it is skipped.
constexpr int kAttempts = 2;

NativeError nothing_left() {
  return NativeError::invalid("Nothing left to back up: every selected file moved or was deleted");
}

// Overflow is tested before adding because unsigned addition would wrap. When the size limit
// fails, `total` has already been raised, so callers must stop, as both do.
Result<Ok, NativeError> add_bytes(std::uint64_t& total, std::uint64_t more) {
  if (total > UINT64_MAX - more) return fail(NativeError::limit_reached("backup byte count overflow"));
  total += more;
  if (total > kMaxBackupBytes)
    return fail(NativeError::limit_reached("backups are limited to " + std::to_string(kMaxBackupBytes) +
                                           " uncompressed bytes"));
  return Ok{};
}

// The archive as it lies on disk: a backslash is a character of a Linux
// name, not a separator to turn around.
std::string named(const GrantedPath& destination) { return lossy_utf8(destination.path.native()); }

// A clock set before 1970 gives 0 instead of a huge unsigned number.
std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// One backup's state while it archives.
struct Run {
  const BackupControl& control;
  ProgressReporter reporter;
  ZipWriter& zip;
  // Name and size of each finished entry, later compared with the archive on disk.
  std::vector<ExpectedEntry> written;
  // Starts with the files already missing at inspection.
  std::uint64_t skipped = 0;
  std::uint64_t committed = 0;  // bytes of the files written
  std::uint64_t total = 0;      // bytes inspected
  std::uint64_t files = 0;      // files to archive
  std::vector<char> buffer = std::vector<char>(kReadBuffer);  // one for every file
};

// Changed means the entry was dropped and may be tried again; Skipped means the file is gone.
enum class Outcome { Written, Skipped, Changed };

NativeError writer_error(const char* operation, const fs::path& path, const std::string& message) {
  return NativeError::io_message(operation, display_path(path), message);
}

// One reading of `file` into a new entry.
Result<Outcome, NativeError> attempt(Run& run, const GrantedPath& file, const std::string& name, std::uint64_t k) {
  // O_NOFOLLOW turns a symbolic link into ELOOP, and O_NONBLOCK keeps the open from hanging on a
  // pipe that took the file's place since inspection.
  auto opened = open_entry_at(file.at(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (!opened) {
    if (opened.error() == ENOENT) return Outcome::Skipped;
    if (opened.error() == ELOOP)
      return fail(NativeError::invalid("Backup source must not be a symbolic link: " + display_path(file.path)));
    return fail(NativeError::io_errno("Open backup source", file.path, opened.error()));
  }
  const int fd = opened->get();
  struct stat before{};
  // Asks the open descriptor, so the answer concerns the file being read, whatever its name points
  // to by now.
  if (::fstat(fd, &before) != 0) return fail(NativeError::io_errno("Inspect backup source", file.path, errno));
  if (!S_ISREG(before.st_mode))
    return fail(NativeError::invalid("Backup source is not a regular file: " + display_path(file.path)));
  VELMAR_TRY(ZipMethod method, backup_compression(fd, static_cast<std::uint64_t>(before.st_size)));
  VELMAR_TRY_VOID(run.control.check());
  if (auto r = run.zip.begin_entry(name, method); !r) return fail(writer_error("Add file to backup", file.path, r.error()));
  std::vector<char>& buffer = run.buffer;
  // Runs ahead of `committed`, which moves only when the entry is kept. With 1000 committed and
  // 300 read, success records an entry of 300 and commits 1300; a dropped attempt leaves 1000.
  std::uint64_t running = run.committed;
  for (;;) {
    VELMAR_TRY_VOID(run.control.check());
    ssize_t n = 0;
    if (int err = fs_step("Read backup source", [&] {
          return sys_errno([&] { return n = ::read(fd, buffer.data(), buffer.size()); });
        }))
      return fail(NativeError::io_errno("Read backup source", file.path, err));
    if (n == 0) break;
    // The limit is applied again to the bytes really read, since a file can have grown after
    // inspection.
    VELMAR_TRY_VOID(add_bytes(running, static_cast<std::uint64_t>(n)));
    if (auto r = run.zip.write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !r)
      return fail(writer_error("Stream backup source", file.path, r.error()));
    // This file is not finished yet, hence k - 1 files done.
    run.reporter.report({BackupStage::Archiving, k - 1, run.files, running, run.total});
  }
  struct stat after{};
  if (::fstat(fd, &after) != 0) return fail(NativeError::io_errno("Reinspect backup source", file.path, errno));
  // A difference means the copy could mix old and new content, so the entry is removed.
  if (metadata_changed(before, after)) {
    if (auto r = run.zip.abort_entry(); !r)
      return fail(writer_error("Drop changed file from backup", file.path, r.error()));
    return Outcome::Changed;
  }
  if (auto r = run.zip.end_entry(); !r) return fail(writer_error("Stream backup source", file.path, r.error()));
  run.written.push_back({name, running - run.committed});
  run.committed = running;
  return Outcome::Written;
}

// A vanished file, or one that changed during both readings, counts as skipped once and the backup
// goes on; any error ends it.
Result<Ok, NativeError> archive_file(Run& run, const GrantedPath& file, const std::string& name, std::uint64_t k) {
  for (int i = 0; i < kAttempts; ++i) {
    VELMAR_TRY(Outcome outcome, attempt(run, file, name, k));
    if (outcome == Outcome::Written) return Ok{};
    if (outcome == Outcome::Skipped) break;
  }
  ++run.skipped;
  return Ok{};
}

}  // namespace

NativeError too_many_files() {
  return NativeError::limit_reached("backups are limited to " + std::to_string(kMaxBackupFiles) + " files");
}

Json to_json(const BackupReceipt& r) {
  Json out = Json::object();
  out["destination"] = r.destination;
  out["fileCount"] = r.file_count;
  out["skippedCount"] = r.skipped_count;
  // Bytes and time go out as decimal text, unlike the two counts.
  out["uncompressedBytes"] = std::to_string(r.uncompressed_bytes);
  out["createdAt"] = std::to_string(r.created_at_ms);
  return out;
}

Result<BackupReceipt, NativeError> create_backup(const std::vector<GrantedPath>& files, const GrantedPath& destination,
                                                 ProgressSink progress) {
  // Taken first, so a second caller gets busy before anything on disk is touched; the guard lives
  // until the function returns.
  VELMAR_TRY(BackupGuard guard, register_backup());
  const BackupControl& control = guard.control();
  const std::uint64_t n = files.size();
  if (n == 0) return fail(NativeError::invalid("No files were selected for backup"));
  if (n > kMaxBackupFiles) return fail(too_many_files());
  struct stat existing{};
  // An early refusal, before any work. A file can still appear later, so the NoReplace publication
  // decides.
  if (::fstatat(destination.dir.get(), destination.name.c_str(), &existing, 0) == 0)
    return fail(NativeError::already_exists(named(destination)));

  // Runs with the slot held, so no other backup of this process has a temporary in use.
  sweep_leftovers(destination.dir.get(), kBackupTemporaries);
  ProgressReporter reporter(std::move(progress));
  reporter.report({BackupStage::Inspecting, 0, n, 0, 0});

  std::set<fs::path> seen;
  // Points into `files`, which must stay unchanged during the call.
  std::vector<const GrantedPath*> to_archive;
  std::uint64_t skipped = 0;
  std::uint64_t total = 0;
  std::uint64_t inspected = 0;
  for (const GrantedPath& file : files) {
    VELMAR_TRY_VOID(control.check());
    ++inspected;
    if (!seen.insert(file.path).second)
      return fail(NativeError::invalid("Backup contains a duplicate source: " + display_path(file.path)));
    struct stat st{};
    if (::fstatat(file.dir.get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        ++skipped;
        continue;
      }
      return fail(NativeError::io_errno("Inspect backup source", file.path, errno));
    }
    if (S_ISLNK(st.st_mode))
      return fail(NativeError::invalid("Backup source must not be a symbolic link: " + display_path(file.path)));
    if (!S_ISREG(st.st_mode))
      return fail(NativeError::invalid("Backup source is not a regular file: " + display_path(file.path)));
    to_archive.push_back(&file);
    // Sizes as of inspection; the bytes archived can differ, so this total serves progress and the
    // early limit check.
    VELMAR_TRY_VOID(add_bytes(total, static_cast<std::uint64_t>(st.st_size)));
    reporter.report({BackupStage::Inspecting, inspected, n, total, total});
  }
  VELMAR_TRY_VOID(control.check());
  if (to_archive.empty()) return fail(nothing_left());

  std::vector<fs::path> paths;
  // Only files that passed inspection shape the common parent, and with it the archive names.
  for (const GrantedPath* file : to_archive) paths.push_back(file->path);
  const fs::path parent = common_parent(paths);
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(destination.dir.get(), destination.parent_path(), "backup"));
  VELMAR_TRY(int temp_fd, temp.file());
  ZipWriter zip(temp_fd);
  // The reporter is moved in here; from now on only run.reporter may be used.
  Run run{control, std::move(reporter), zip, {}, skipped, 0, total, to_archive.size()};
  run.reporter.report({BackupStage::Archiving, 0, run.files, 0, total});

  std::unordered_set<std::string> names;
  for (std::uint64_t k = 1; k <= to_archive.size(); ++k) {
    const GrantedPath& file = *to_archive[k - 1];
    VELMAR_TRY_VOID(control.check());
    VELMAR_TRY(std::string name, archive_name(file.path, parent));
    if (!names.insert(name).second) return fail(NativeError::invalid("Backup archive name is duplicated: " + name));
    VELMAR_TRY_VOID(archive_file(run, file, name, k));
    run.reporter.report({BackupStage::Archiving, k, run.files, run.committed, total});
  }

  VELMAR_TRY_VOID(control.check());
  const std::uint64_t w = run.written.size();
  // Every file can vanish or keep changing after inspection, and an archive without entries is not
  // published.
  if (w == 0) return fail(nothing_left());
  if (auto r = zip.finish(); !r) return fail(writer_error("Finalize backup", temp.path(), r.error()));
  // Synced before publication, so that the final name does not appear before the data was flushed.
  VELMAR_TRY_VOID(sync_temporary(temp, "Sync backup"));
  VELMAR_TRY_VOID(control.check());
  run.reporter.report({BackupStage::Validating, w, w, run.committed, total});

  // A fresh descriptor, apart from the one the writer used.
  auto reread = open_entry_at(EntryAt{temp.dir_fd(), temp.name(), temp.path()}, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (!reread) return fail(NativeError::io_errno("Open completed backup", temp.path(), reread.error()));
  if (auto checked = check_archive(reread->get(), run.written); !checked) {
    if (checked.error().fault == CheckFault::Count)
      return fail(NativeError::invalid("Completed backup has an unexpected file count"));
    return fail(writer_error("Validate completed backup", temp.path(), checked.error().message));
  }
  reread->reset();

  // The last moment at which a cancel can win: if it came first this fails, and afterwards
  // cancel_backup gives false.
  VELMAR_TRY_VOID(guard.control().begin_publication());
  run.reporter.report({BackupStage::Publishing, w, w, run.committed, total});
  VELMAR_TRY_VOID(publish_temporary(temp, destination.at(), Publish::NoReplace));
  // No result is examined here, because the archive is already in place.
  sync_directory_fd_after_commit(destination.dir.get(), destination.parent_path(), "Publish backup archive");
  guard.control().complete();
  run.reporter.report({BackupStage::Completed, w, w, run.committed, total});
  // Of five files, one gone and one changed in both readings give a file count of 3 and 2 skipped.
  return BackupReceipt{named(destination), w, run.skipped, run.committed, now_ms()};
}

}  // namespace velmar::backup
