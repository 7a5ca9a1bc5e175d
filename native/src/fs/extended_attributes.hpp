#pragma once
// Extended attributes (the POSIX ACL included) carried from a file to its
// replacement, and a fingerprint to prove that they were.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Equal for two files exactly when their attribute names and values are
// equal; a volume without attributes counts as having none. Links are not
// followed.
Result<std::string, NativeError> extended_attributes_revision(const std::filesystem::path& path);

enum class AttributeCopy {
  // Every attribute; one the process may not set is accepted only when
  // `to_fd` already holds the same value.
  Every,
  // The access ACL (without it the group bits would show the ACL mask and
  // widen group access) and, where the volume takes them, the user.*
  // attributes, whose loss does not widen access.
  AclAndUser,
};

// Gives `to_fd` the attributes of the entry open as `from_fd` (any open
// mode, O_PATH included), each set as the step `step`; 0 or errno.
int copy_extended_attributes(int from_fd, int to_fd, AttributeCopy which, std::string_view step);

}  // namespace velmar
