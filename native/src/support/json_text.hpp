#pragma once
// JSON text written without building a value first, for answers of tens of
// thousands of entries, exactly as the bridge writes a value: no spaces,
// text unescaped but for what JSON requires, invalid UTF-8 replaced.
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace velmar {

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

// An answer whose JSON text the command wrote itself; the bridge sends the
// text as it stands. Only callers that said they take one get one
// (`CommandContext::takes_ready_json`); everyone else gets the value.
Json ready_json(std::string text);
// The text of a ready answer, or null for any other value.
const Json::binary_t* ready_json_of(const Json& value);

}  // namespace velmar
