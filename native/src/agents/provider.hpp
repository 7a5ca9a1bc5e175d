#pragma once
// The vocabulary of an agent run: which agent program, how hard it should
// think, and which kind of turn it is. Each reads from the interface's
// arguments either as a bare name or as an object with that one name
// mapped to null.
#include <optional>
#include <string>
#include <string_view>

#include "conversations/session_context.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::agents {

using Provider = conversations::Provider;
inline constexpr Provider kProviders[] = {Provider::OpenAi, Provider::Anthropic, Provider::Gemini, Provider::Xai};

// "codex", "claude", "gemini", "grok".
std::string_view program_name(Provider provider);

enum class Effort { Auto, None, Minimal, Low, Medium, High, XHigh, Max, Ultra };
std::string_view effort_name(Effort effort);

enum class Profile { DocumentAssistant, Coding };

// The reader's own message names the accepted values.
Result<Provider, NativeError> read_provider(const nlohmann::json& value);
Result<Effort, NativeError> read_effort(const nlohmann::json& value);
Result<Profile, NativeError> read_profile(const nlohmann::json& value);

}  // namespace velmar::agents
