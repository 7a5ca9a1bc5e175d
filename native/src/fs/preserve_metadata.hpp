#pragma once
// What a plain save keeps of the file it replaces: the permission bits, the
// POSIX access ACL (without it the group bits would show the ACL mask and
// widen group access) and the user.* extended attributes.
#include <filesystem>
#include <optional>

#include "fs/entry_at.hpp"
#include "fs/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Gives `temp_fd` the metadata of `target`, or, when no target exists, the
// mode a newly created file would get (0666 less the umask). Fails with
// "Preserve destination permissions" on the temporary path.
// The target is read without following a final link.
Result<Ok, NativeError> apply_destination_metadata(int temp_fd, const std::filesystem::path& temp_path,
                                                   const EntryAt& target);

// The process umask, read without changing it.
mode_t current_umask();

}  // namespace velmar
