#pragma once
// The rules every narration request meets before anything is asked of a
// speech service, and again when a saved narration is read back: a title,
// a supported model and voice (and for Grok a listed style), a language
// code, a bounded style and 1 to 16 bounded sections. Also how one section
// becomes the texts sent one request at a time.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "narration/records.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::narration {

// Lengths are UTF-8 byte counts.
inline constexpr std::size_t kMaxTitleBytes = 800;
inline constexpr std::size_t kMaxLanguageBytes = 35;
inline constexpr std::size_t kMaxStyleBytes = 1'024;
inline constexpr std::size_t kMaxSections = 16;
inline constexpr std::size_t kMaxSectionTextBytes = 16'384;
inline constexpr std::size_t kMaxTotalTextBytes = 65'536;
// One OpenAI request: the instruction text and its piece of the section.
inline constexpr std::size_t kOpenAiRequestBytes = 1'800;

inline constexpr std::string_view kNarrationRules =
    "Use 1\u201316 narration sections, at most 16 KiB each and 64 KiB total, with a supported voice and model.";

struct Section {
  std::string title;
  std::string text;
};

struct NarrationInput {
  Provider provider = Provider::Gemini;
  std::string title;
  std::string model;
  std::string voice;
  std::string language;
  std::string style;
  std::vector<Section> sections;
};

// The whole request accepted, or refused with the one message above.
Result<Ok, NativeError> validate(const NarrationInput& input);

// "Speak in language {language}. {style}": what an OpenAI request says
// besides the text.
std::string openai_instruction(const NarrationInput& input);

// The texts to request for `section` of an input that passed validate, in
// speaking order, each with the section's title. Gemini and Grok take a
// section whole; OpenAI's are cut to fit beside the instruction, after
// white space in the second half of a piece where there is some, never
// inside a character. Joined in order they give the section text exactly.
std::vector<Section> request_sections(const NarrationInput& input, const Section& section);

}  // namespace velmar::narration
