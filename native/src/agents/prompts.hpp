#pragma once
// What the agent reads on standard input: the interface's prompt under a
// fixed instruction preamble, shortened to the new message when the agent
// resumes its own session, and the chat images the turn carries.
#include <string>
#include <string_view>
#include <vector>

#include "agents/provider.hpp"

namespace velmar::agents {

using conversations::safe_session_id;

// 153 bytes, two line feeds included.
extern const std::string_view kPromptPreamble;

std::string prepare_prompt(Provider provider, std::string_view prompt);
Result<std::string, NativeError> followup_prompt(std::string_view prepared, std::string_view turn);
Result<std::vector<std::string>, NativeError> chat_image_ids(std::string_view prompt);
std::string claude_image_input(std::string_view text, const std::vector<std::string>& base64_pngs);

}  // namespace velmar::agents
