#pragma once
// The reply of an agent that answers once: its whole standard output read
// in that agent's own form.
#include <string>
#include <string_view>

#include "agents/provider.hpp"

namespace velmar::agents {

inline constexpr std::size_t kMaxOneShotOutput = 4194304;
inline constexpr std::size_t kMaxReplyBytes = 1048576;

Result<std::string, NativeError> parse_output(Provider provider, std::string_view output);
// A non-blank string of at most 1 MiB, returned untrimmed.
Result<std::string, NativeError> final_text(const nlohmann::json* value);

}  // namespace velmar::agents
