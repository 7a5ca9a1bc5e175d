/*
 * Records the identity, entry token and modification time of folders, converts the records to
 * their journal form, and puts the times back from that form. Capture has to come before entries
 * are added or removed in a folder, and restoring after that work is undone, because each such
 * change moves the folder's modification time. The first error ends a step; when restoring,
 * folders already handled keep their restored time.
 */
#include "project_layout/parent_metadata.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/unique_fd.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

Result<std::vector<DirectoryRollbackMetadata>, NativeError> capture_parent_rollback_metadata(
    const std::vector<fs::path>& folders) {
  std::vector<DirectoryRollbackMetadata> records;
  for (const auto& folder : folders) {
    // A folder named twice gets one record: A, B, A yields records for A and B.
    if (std::any_of(records.begin(), records.end(),
                    [&](const auto& r) { return paths_equal(r.path.native(), folder.native()); }))
      continue;
    struct stat st{};
    // lstat does not follow a link at the end of the path, so a link to a folder is refused by the
    // next test.
    if (::lstat(folder.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect Group parent", folder, errno));
    if (!S_ISDIR(st.st_mode))
      return fail(migration_invalid("Group parent " + display_path(folder) + " is not one real directory"));
    DirectoryRollbackMetadata record;
    record.path = folder;
    record.entry_token = entry_token_for_metadata(st);
    record.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    record.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    record.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    records.push_back(std::move(record));
  }
  return records;
}

Result<std::vector<JournalDirectoryMetadata>, NativeError> journal_directory_metadata(
    const std::vector<DirectoryRollbackMetadata>& records) {
  std::vector<JournalDirectoryMetadata> out;
  for (const auto& r : records) {
    if (!r.modified_seconds)
      return fail(migration_invalid("directory metadata for " + display_path(r.path) + " has no modification time"));
    // The journal holds unsigned seconds, in which -1 would become 18446744073709551615.
    if (*r.modified_seconds < 0)
      return fail(migration_invalid("directory metadata for " + display_path(r.path) + " predates the Unix epoch"));
    out.push_back({display_path(r.path), r.entry_token, r.identity, static_cast<std::uint64_t>(*r.modified_seconds),
                   r.modified_nanoseconds});
  }
  return out;
}

namespace {

Result<Ok, NativeError> restore_one(const JournalDirectoryMetadata& record) {
  const fs::path folder{record.path};
  VELMAR_TRY_VOID(verify_directory_entry_identity(folder, record.identity));
  // The reader takes any 32-bit nanosecond count; whole seconds in it carry
  // over, so only a time past what the clock can hold is refused.
  constexpr std::uint32_t kPerSecond = 1000000000;
  const auto latest = static_cast<std::uint64_t>(std::numeric_limits<time_t>::max());
  const std::uint64_t carried = record.modified_nanoseconds / kPerSecond;
  // Testing the seconds first keeps the subtraction from wrapping, and comparing with what is left
  // avoids a sum that could itself overflow. A count of 2500000000 nanoseconds carries 2 seconds
  // and leaves 500000000.
  if (record.modified_seconds > latest || carried > latest - record.modified_seconds)
    return fail(migration_invalid("transaction directory metadata overflowed"));
  const char* operation = "Restore transaction directory metadata";
  VELMAR_TRY(UniqueFd dir, open_layout_folder(folder, operation));
  // Only the modification time: the access time is left as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(record.modified_seconds + carried),
                                     static_cast<long>(record.modified_nanoseconds % kPerSecond)}};
  if (int err = fs_step(operation, [&] { return sys_errno([&] { return ::futimens(dir.get(), times); }); }))
    return fail(NativeError::io_errno(operation, folder, err));
  // Checked again because the folder could have been replaced while its time was being set. The
  // token comes last because it was recorded together with the old modification time, which is
  // only now back in place.
  VELMAR_TRY_VOID(verify_directory_entry_identity(folder, record.identity));
  VELMAR_TRY_VOID(verify_expected_token(folder, record.entry_token));
  return Ok{};
}

}  // namespace

Result<Ok, NativeError> restore_journal_directory_metadata(const std::vector<JournalDirectoryMetadata>& records) {
  std::vector<const JournalDirectoryMetadata*> order;
  for (const auto& r : records) order.push_back(&r);
  // Deeper folders go first, so /r/P/G with 3 components is handled before /r/P with 2; equal
  // depths keep the journal's order. The sort moves pointers into `records`, which outlives them.
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    return path_components(a->path).size() > path_components(b->path).size();
  });
  for (const auto* r : order) VELMAR_TRY_VOID(restore_one(*r));
  return Ok{};
}

}  // namespace velmar::project_layout
