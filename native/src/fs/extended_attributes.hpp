#pragma once
// Extended attributes (the POSIX ACL included): read as a set, carried from a
// file to its replacement, and a fingerprint to prove that they were.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

struct ExtendedAttribute {
  std::string name;
  std::string value;
  bool operator==(const ExtendedAttribute&) const = default;
};
// Names in byte order.
using ExtendedAttributes = std::vector<ExtendedAttribute>;

// Of the entry at `path` (a final link is not followed), or of the entry
// open as `fd` (not an O_PATH descriptor); none where the volume keeps none.
// A name removed while it is read is left out. errno on failure.
Result<ExtendedAttributes, int> read_extended_attributes(const std::filesystem::path& path);
Result<ExtendedAttributes, int> read_extended_attributes(int fd);

// Equal for two sets exactly when their names and values are: each name and
// value behind its length (64-bit little-endian), so no two different sets
// join to one text, hashed in order.
std::string extended_attributes_digest(const ExtendedAttributes& attributes);

// The digest of the attributes at `path`, links not followed.
Result<std::string, NativeError> extended_attributes_revision(const std::filesystem::path& path);

// The provenance attribute: on a system that keeps one it records where a
// file came from and is managed outside the library's control. Nothing on
// Linux sets this name, but an attribute under it is treated the same way,
// so a copy made elsewhere keeps its binding. A value longer than the limit
// is no provenance a system wrote.
inline constexpr const char* kProvenanceAttribute = "user.velmar.provenance";
inline constexpr std::size_t kProvenanceLimit = 256;

// Takes the provenance attribute out of `attributes`: its value, if any.
std::optional<std::string> take_provenance(ExtendedAttributes& attributes);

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
