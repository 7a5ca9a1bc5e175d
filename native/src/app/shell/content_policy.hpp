#pragma once
#include <span>
#include <string>
#include <string_view>

namespace velmar::app {

// The content policy of app pages, with `script_hashes` added to script-src.
std::string content_policy(std::span<const std::string_view> script_hashes);

}  // namespace velmar::app
