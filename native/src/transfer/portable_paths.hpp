#pragma once
// The two kinds of path a transfer carries, handled by text rules alone:
// portable relative paths (the only form in which an archive names a place
// under a root, valid on every desktop file system) and serialized source
// paths (absolute paths of the exporting machine, POSIX or Windows), which
// are compared through a normal form and a comparison key.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::transfer {

struct TransferSourceRoot;
enum class TransferHierarchyKind;

inline constexpr std::size_t kMaxPortablePath = 16384;

// The components of a portable relative path, as views into `text`.
Result<std::vector<std::string_view>, NativeError> portable_components(std::string_view text);
// `base` with each portable component of `text` appended.
Result<std::filesystem::path, NativeError> join_portable(const std::filesystem::path& base, std::string_view text);

std::string normalized_source_path(std::string_view text);
std::string source_path_key(std::string_view text);
bool is_absolute_source_path(std::string_view text);
bool source_path_has_navigation(std::string_view text);
std::string source_path_for_relative(std::string_view root, std::string_view relative);
// None when `path` does not lie under `root` (or cannot be compared with it).
Result<std::optional<std::string>, NativeError> relative_serialized_source_path(std::string_view path,
                                                                                std::string_view root);
// The portable path of a real path of this machine under a real root.
Result<std::string, NativeError> relative_archive_path(const std::filesystem::path& path,
                                                       const std::filesystem::path& root);

struct HierarchyPlace {
  std::string root_id;
  std::string relative;  // empty for the root itself
};
Result<HierarchyPlace, NativeError> hierarchy_relative_directory(std::string_view directory,
                                                                 const std::vector<TransferSourceRoot>& roots);

Result<Ok, NativeError> validate_hierarchy_folder_name(TransferHierarchyKind kind, std::string_view relative);

// The ZIP reader's failure as an io_error.
NativeError transfer_error(std::string operation, std::optional<std::filesystem::path> path, std::string message);

// Milliseconds since the Unix epoch; 0 before it.
std::uint64_t now_millis();

// The transfer's refusals of its input, all invalid_argument.
inline NativeError invalid(const char* message) { return NativeError::invalid(message); }

inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Equal when ASCII capitals count as small letters (other bytes exact).
bool ascii_lower_equal(std::string_view a, std::string_view b);

// Full Unicode lower case (root locale).
std::string lower(std::string_view text);

// Exactly 64 characters of 0-9 and a-f.
bool is_lower_sha256(std::string_view text);

}  // namespace velmar::transfer
