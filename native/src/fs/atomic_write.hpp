#pragma once
// The durability protocol for publishing files: temporary file beside the
// target, full write, flush, rename into place, directory flush. Every
// writer of the core goes through here.
#include <filesystem>
#include <string_view>

#include "fs/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Creates `target` holding exactly `text`, only if nothing exists there yet
// (a dangling symbolic link counts as existing). Readers see either no file
// or the whole text. A name taken in the meantime answers `already_exists`;
// on any failure the target is untouched and no temporary file is left.
Result<Ok, NativeError> publish_new_text(const std::filesystem::path& target, std::string_view text);

}  // namespace velmar
