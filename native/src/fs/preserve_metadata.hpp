#pragma once
// The one place that decides what a replacement file keeps of the file it
// replaces. A plain save keeps the permission bits, the POSIX access ACL
// and the user.* extended attributes; a rewrite that must leave the file
// unchanged but for its bytes keeps everything and proves it.
#include <filesystem>

#include "fs/entry_at.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Plain save: gives `temp_fd` the metadata of `target`, or, when no target
// exists, the mode a newly created file would get (0666 less the umask).
// Fails with "Preserve destination permissions" on the temporary path.
// The target is read without following a final link.
Result<Ok, NativeError> apply_destination_metadata(int temp_fd, const std::filesystem::path& temp_path,
                                                   const EntryAt& target);

// Exact keeping: gives `temp_fd` the owner, mode, every extended attribute
// and the file flags (chattr) of the regular file open as `original_fd`,
// checks that they all arrived and flushes them. Each part fails under its
// own "Preserve prepared document ..." step on the temporary path; a
// mismatch found by the check is answered by `mismatch`.
Result<Ok, NativeError> keep_exact_metadata(int original_fd, const std::filesystem::path& original, int temp_fd,
                                            const std::filesystem::path& temp_path, NativeError mismatch);

// The process umask, read without changing it.
mode_t current_umask();

}  // namespace velmar
