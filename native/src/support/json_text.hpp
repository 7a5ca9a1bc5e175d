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

// A folder listing that the command wrote itself in the bridge's packed
// form (bridge/answer_body.hpp); the bridge sends the text as it stands.
// Only callers that said they take one get one
// (`CommandContext::takes_packed_listings`); everyone else gets the value.
// The text is moved, never copied: it can run to tens of MiB.
Json packed_listing(std::string text);
// The text of a packed listing, or null for any other value; the bridge
// moves it out.
std::string* packed_listing_of(Json& value);

}  // namespace velmar
