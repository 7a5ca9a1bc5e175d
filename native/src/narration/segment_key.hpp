#pragma once
// The key of one section's audio in the segment cache: SHA-256 over a
// compact JSON array of everything that decides how the section sounds
// (the provider's cache tag, model, voice, language, style and the text).
// Titles are left out, so renaming a section keeps its cached audio.
#include <string>
#include <string_view>

#include "narration/records.hpp"

namespace velmar::narration {

// "gemini-l16-24000/v1", "grok-pcm-24000/v1", "openai-pcm-24000/chunks-v1";
// a new tag retires every segment cached under the old one.
std::string_view cache_tag(Provider provider);

struct SegmentSource {
  Provider provider = Provider::Gemini;
  std::string_view model;
  std::string_view voice;
  std::string_view language;
  std::string_view style;
  std::string_view text;  // the section's text exactly as given
};

// The hashed text: the six strings with only the escapes the key fixes
// (quote, backslash, \b \t \n \f \r, \u00xx for other controls); every
// other character, solidus and non-ASCII included, as its own bytes.
std::string segment_key_text(const SegmentSource& source);
// 64 lower-case hexadecimal digits.
std::string segment_key(const SegmentSource& source);

}  // namespace velmar::narration
