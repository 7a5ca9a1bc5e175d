#pragma once
// The baseline copy's bytes of one relative path, resolved folder by folder
// beneath the open baseline folder without crossing a link.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

Result<std::string, NativeError> baseline_bytes(int base, const std::filesystem::path& shown, std::string_view rel);

}  // namespace velmar::coding_review
