#pragma once
// Sections a speech service has already voiced, kept as <key>.wav in the
// owner's narration folder so that generating again with the same settings
// and text reuses them instead of asking the service. A cached file is
// written once and never replaced; one that fails the WAV check stays and
// keeps failing until it is removed by other means.
#include <optional>
#include <string>
#include <string_view>

#include "fs/granted_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::narration {

// "<key>.wav".
std::string segment_file_name(std::string_view key);

// The cached PCM of `key`, or nothing when there is no such file. The
// narration folder must exist already; nothing is written.
Result<std::optional<std::string>, NativeError> cached_segment(const GrantedPath& owner, std::string_view key);

// Stores `pcm` under `key` unless a file is there already, which is then
// only checked: the first writer of a key wins. The caller holds the
// owner's path lock.
Result<Ok, NativeError> store_segment(const GrantedPath& owner, std::string_view key, std::string_view pcm);

}  // namespace velmar::narration
