#pragma once
// The icon the desktop shows for a path, as a PNG data URL of 64 by 64
// pixels, read strictly from the bridge: a partial or malformed answer is
// refused as a whole.
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/app_icon_entries.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::app_icon_bridge {

inline constexpr std::size_t kMaxIconText = 1048576;

Result<std::string, NativeError> get(const bridge::AppIconEntries& entries, const std::filesystem::path& path);
Result<std::string, NativeError> parse_app_icon_base64(std::string_view text);

}  // namespace velmar::app_icon_bridge
