#pragma once
// Answers a command wrote as text itself, carried through the bridge
// without building a value first.
#include <string>

#include "support/json.hpp"

namespace velmar {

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
