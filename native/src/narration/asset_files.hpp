#pragma once
// Narration files live in the folder "Audio" of the owning document's
// resource folder: a saved narration as <id>.wav and its metadata <id>.json,
// cached sections as <key>.wav. Files there are created once and never
// replaced; every step works through opened folders, so a folder swapped
// for a link is refused, never followed. Callers run these on a blocking
// thread and hold the owner's path lock around writes.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "conversations/owner_folder.hpp"
#include "fs/granted_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::narration {

inline constexpr const char* kAudioFolder = "Audio";
// The byte limits readers pass to read_bounded.
inline constexpr std::size_t kMaxSidecarBytes = 524'288;
inline constexpr std::size_t kMaxSettingsBytes = 1'024;

using NarrationFolder = conversations::OpenFolder;

// The owner's narration folder, opened. The owner must be a regular file
// (not a link) and a document, never a conversation. With `create` the
// resource folder and "Audio" (0777 before the umask) are made when
// missing; without it a missing one is an error.
Result<NarrationFolder, NativeError> directory(const GrantedPath& owner, bool create);

// `name` in the open folder `parent` (shown as `path`) opened when it is a
// real directory; a link to one is refused.
Result<NarrationFolder, NativeError> regular_directory(int parent, const std::string& name,
                                                       const std::filesystem::path& path);

// `name` is one entry directly in the folder: a name with a separator, a
// NUL, or "." or ".." is refused before anything is opened.
//
// Creates `name` in the folder with exactly `bytes` (0600), or fails; an
// entry already there, a dangling link included, is left untouched. The
// bytes are written and flushed under a fresh temporary name and only then
// given the final name without replacement, so an interrupted write never
// leaves a short file under that name.
Result<Ok, NativeError> create_exclusive(const NarrationFolder& folder, const std::string& name,
                                         std::string_view bytes);

// The regular file `name` in the folder (no link followed), refused when it
// holds more than `limit` bytes.
Result<std::string, NativeError> read_bounded(const NarrationFolder& folder, const std::string& name,
                                              std::size_t limit);
// The same for a file named by a path already checked (the settings file).
Result<std::string, NativeError> read_bounded(const std::filesystem::path& path, std::size_t limit);

}  // namespace velmar::narration
