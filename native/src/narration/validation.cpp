/*
 * Decides whether a request is acceptable, and cuts section text into pieces for OpenAI alone.
 * validate folds its checks into one yes or no, so a refusal carries the same sentence whichever
 * rule failed. request_sections builds on those rules: the language and style limits bound the
 * instruction, and valid UTF-8 lets piece_end find character boundaries.
 */
#include "narration/validation.hpp"

#include <algorithm>
#include <span>

#include "narration/provider_tables.hpp"
#include "support/utf8.hpp"
#include "support/white_space_char.hpp"

namespace velmar::narration {

namespace {

// Something other than white space; text that is not UTF-8 counts as blank
// (the command's decoder never lets such text through).
bool has_content(std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  // next_scalar moves `i` past the character it reads, hence no step in the loop head.
  for (std::size_t i = 0; i < text.size();)
    if (!is_white_space(next_scalar(text, i))) return true;
  return false;
}

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Only length and alphabet are checked, not meaning: pt-BR passes, pt_BR does not.
bool language_code(std::string_view language) {
  if (language.empty() || language.size() > kMaxLanguageBytes) return false;
  return std::all_of(language.begin(), language.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

bool supported_delivery(const NarrationInput& input) {
  const ProviderTable& table = provider_table(input.provider);
  if (!listed(table.models, input.model) || !listed(table.voices, input.voice)) return false;
  // Without a style list any style text will do, and only its length is limited, by validate.
  return !table.styles || listed(*table.styles, input.style);
}

bool sections_fit(const std::vector<Section>& sections) {
  if (sections.empty() || sections.size() > kMaxSections) return false;
  std::size_t total = 0;
  for (const Section& s : sections) {
    if (s.title.size() > kMaxTitleBytes || s.text.size() > kMaxSectionTextBytes) return false;
    if (s.text.find('\0') != std::string::npos || !has_content(s.text)) return false;
    total += s.text.size();
  }
  // Sections that each fit may still be too much together.
  return total <= kMaxTotalTextBytes;
}

// Continuation bytes have the form 10xxxxxx: in C3 A9, A9 & C0 gives 80, while C3 & C0 gives C0
// and so starts a character.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where the next piece of `rest` ends when `rest` is longer than `budget`.
std::size_t piece_end(std::string_view rest, std::size_t budget) {
  // `rest` is longer than `budget`, so rest[cut] exists. Backing up to the first byte of a
  // character keeps it from being split.
  std::size_t cut = budget;
  while (cut > 0 && is_continuation(rest[cut])) --cut;
  // White space in the first half is ignored, as cutting there would make needlessly short pieces.
  // With budget 10, "aaaa bbb cccc" is searched from 5; the space at 8 gives an end of 9. With no
  // white space from 5 on, the end would be 10.
  std::size_t i = cut / 2;
  while (i < cut && is_continuation(rest[i])) ++i;
  std::size_t end = cut;
  const std::string_view head = rest.substr(0, cut);
  while (i < cut) {
    const char32_t c = next_scalar(head, i);
    if (is_white_space(c)) end = i;  // just past the rightmost white space so far
  }
  return end;
}

}  // namespace

Result<Ok, NativeError> validate(const NarrationInput& input) {
  const bool accepted = has_content(input.title) && input.title.size() <= kMaxTitleBytes &&
                        supported_delivery(input) && language_code(input.language) &&
                        input.style.size() <= kMaxStyleBytes && sections_fit(input.sections);
  if (!accepted) return fail(NativeError::invalid(std::string(kNarrationRules)));
  return Ok{};
}

std::string openai_instruction(const NarrationInput& input) {
  return "Speak in language " + input.language + ". " + input.style;
}

std::vector<Section> request_sections(const NarrationInput& input, const Section& section) {
  if (input.provider != Provider::OpenAI) return {section};
  // The instruction counts against the same byte limit: "Speak in language en. Calm" takes 26
  // bytes away from each piece.
  const std::size_t budget = kOpenAiRequestBytes - openai_instruction(input).size();
  std::vector<Section> pieces;
  std::string_view rest = section.text;
  while (rest.size() > budget) {
    // The end is at most `budget`, which is less than what is left, so the last piece below is not
    // empty after a cut.
    const std::size_t end = piece_end(rest, budget);
    pieces.push_back(Section{section.title, std::string(rest.substr(0, end))});
    // White space at a cut stays with the earlier piece, so the pieces joined give back the text
    // byte for byte.
    rest.remove_prefix(end);
  }
  pieces.push_back(Section{section.title, std::string(rest)});
  return pieces;
}

}  // namespace velmar::narration
