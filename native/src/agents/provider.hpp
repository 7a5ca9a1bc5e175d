#pragma once
// The vocabulary of an agent run: which agent program, how hard it should
// think, and which kind of turn it is, each read from its name (the command
// decoder has already turned the object form of a name into the name).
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

// A name outside the list is refused with a message naming the accepted ones.
Result<Provider, NativeError> read_provider(std::string_view name);
Result<Effort, NativeError> read_effort(std::string_view name);
Result<Profile, NativeError> read_profile(std::string_view name);

}  // namespace velmar::agents
