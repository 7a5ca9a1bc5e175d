#pragma once
// A fingerprint of a file's extended attributes (the POSIX ACL included),
// to prove that a replacement file kept those of its original.
#include <filesystem>
#include <string>

#include "fs/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// Equal for two files exactly when their attribute names and values are
// equal; a volume without attributes counts as having none. Links are not
// followed.
Result<std::string, NativeError> extended_attributes_revision(const std::filesystem::path& path);

// Gives `to_fd` every attribute `from_fd` has. An attribute the process may
// not set is accepted when `to_fd` already holds the same value; errno
// otherwise.
int copy_extended_attributes(int from_fd, int to_fd);

}  // namespace velmar::project_layout
