#pragma once
// The user never sees an agent's raw error text: every failure becomes one
// of a few fixed messages, chosen by substring rules over the agent's error
// fields and error lines, or a general message when no rule applies.
#include <optional>
#include <string>
#include <string_view>

#include "agents/provider.hpp"

namespace velmar::agents {

extern const char* const kIncompleteResponse;
extern const char* const kExitedEarly;
extern const char* const kNodeMissing;

std::optional<std::string> known_failure(std::string_view text);
std::optional<std::string> error_detail(const nlohmann::json& value);
std::optional<std::string> event_failure(const nlohmann::json& value);
bool failed_claude_result(const nlohmann::json& value);
// The error checks of a record: `error` not null, `is_error` not false, or
// `errors` not an empty array.
bool reports_error(const nlohmann::json& value);

std::optional<std::string> classified_failure(Provider provider, std::string_view out, std::string_view err);
NativeError failed_run(Provider provider, std::string_view out, std::string_view err);

}  // namespace velmar::agents
