/*
 * Keeps each bound apart from its message, so changing a number means editing the text that spells
 * it out, such as 2,000 files or 64 MiB.
 */
#pragma once
// The fixed bounds of a review and of the working copy it reads, with the
// messages that name them.
#include <cstddef>

namespace velmar::coding_review {

inline constexpr std::size_t kMaxChanges = 100;
// Shortens what is shown instead of refusing the file, so it has no message.
inline constexpr std::size_t kTextPerSide = 16384;
// 4 * 1024 * 1024, inclusive: read_bounded accepts a file of exactly this size.
inline constexpr std::size_t kFileBytes = 4194304;
inline constexpr std::size_t kMaxFiles = 2000;
inline constexpr std::size_t kMaxTotalBytes = 67108864;
inline constexpr unsigned kMaxDepth = 32;
// Counted in bytes, not characters; relative() answers a longer path with kOutsidePath.
inline constexpr std::size_t kMaxPathBytes = 1024;
// Empty and "." parts are not counted, so "a//./b" has two components.
inline constexpr std::size_t kMaxComponents = 32;

inline constexpr const char* kChangesLimit = "Review at most 100 changed source files per coding workspace";
inline constexpr const char* kFileLimit = "Coding files must be at most 4 MiB";
inline constexpr const char* kCopyLimit = "Coding source copies are limited to 2,000 files and 64 MiB; select a smaller project";
inline constexpr const char* kDepthLimit = "Coding source trees are limited to 32 directory levels";
inline constexpr const char* kOutsidePath = "Coding paths must stay inside the selected project";
inline constexpr const char* kSymlinkInCopy =
    "The isolated workspace contains a symlink; remove it before reviewing or applying files";
inline constexpr const char* kExcludedPath = "Dependency, secret, and internal files cannot be applied";
inline constexpr const char* kLinkTraversal = "Coding paths cannot traverse symlinks";

}  // namespace velmar::coding_review
