#pragma once
// The page's narration request as it arrives: an object with exactly the
// known keys (provider optional, Gemini when left out) or the same fields as
// an array of seven in that order. Anything else refuses the whole request
// before any content rule is applied.
#include "narration/validation.hpp"
#include "support/json.hpp"

namespace velmar::narration {

// A provider as its name or as an object whose one key is the name, mapped
// to null.
std::optional<Provider> provider_from_json(const Json& value);

// invalid_argument "Invalid narration input: ..." naming the first fault.
Result<NarrationInput, NativeError> narration_input_from_json(const Json& value);

}  // namespace velmar::narration
