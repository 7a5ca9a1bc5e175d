/*
 * Turns the page's JSON into a `NarrationInput`, stopping at the first fault. `fields_of` brings
 * the object and array forms to one list of seven pointers, which `narration_input_from_json` then
 * reads by position. Those pointers refer into the caller's JSON, which must stay alive and
 * unchanged until parsing ends.
 */
#include "narration/input_json.hpp"

#include <array>
#include <string>

namespace velmar::narration {

namespace {

// The order is a contract: it is the order of the array form, and the code below relies on index 0
// for the provider, 1 to 5 for the texts and 6 for the sections.
constexpr std::array<const char*, 7> kFields{"provider", "title", "model", "voice", "language", "style", "sections"};

NativeError refused(const std::string& why) { return NativeError::invalid("Invalid narration input: " + why); }

Result<std::string, NativeError> text_field(const Json& value, const char* key) {
  if (!value.is_string()) return fail(refused(std::string("`") + key + "` must be text"));
  return value.get<std::string>();
}

Result<Section, NativeError> section_from_json(const Json& value, std::size_t index) {
  // Counted from 1 in messages: a fault in `sections[0]` is reported as "section 1".
  const std::string at = "section " + std::to_string(index + 1);
  if (!value.is_object()) return fail(refused(at + " must be an object"));
  for (const auto& [key, _] : value.items())
    if (key != "title" && key != "text") return fail(refused(at + " has the unknown key `" + key + "`"));
  if (!value.contains("title") || !value.contains("text")) return fail(refused(at + " needs `title` and `text`"));
  VELMAR_TRY(std::string title, text_field(value.at("title"), "title"));
  VELMAR_TRY(std::string text, text_field(value.at("text"), "text"));
  return Section{std::move(title), std::move(text)};
}

// The seven fields in table order; a missing provider is null.
Result<std::array<const Json*, 7>, NativeError> fields_of(const Json& value) {
  std::array<const Json*, 7> fields{};
  if (value.is_array()) {
    // The array form has no optional element: a caller without a provider must still send null in
    // first place.
    if (value.size() != fields.size()) return fail(refused("an array needs exactly seven elements"));
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = &value[i];
    return fields;
  }
  if (!value.is_object()) return fail(refused("expected an object or an array"));
  for (const auto& [key, _] : value.items()) {
    bool known = false;
    for (const char* field : kFields) known = known || key == field;
    if (!known) return fail(refused("unknown key `" + key + "`"));
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (value.contains(kFields[i])) {
      fields[i] = &value.at(kFields[i]);
    } else if (i != 0) {
      return fail(refused(std::string("missing key `") + kFields[i] + "`"));
    }
  }
  return fields;
}

}  // namespace

// Accepts "name" or {"name": null}. An object with two keys or a value other than null gives no
// provider, as does a name that `provider_from_name` does not know.
std::optional<Provider> provider_from_json(const Json& value) {
  if (value.is_string()) return provider_from_name(value.get<std::string>());
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
    return provider_from_name(value.begin().key());
  return std::nullopt;
}

Result<NarrationInput, NativeError> narration_input_from_json(const Json& value) {
  VELMAR_TRY(auto fields, fields_of(value));
  NarrationInput input;
  // Left out or null, the provider keeps the default that `NarrationInput` starts with.
  if (fields[0] != nullptr && !fields[0]->is_null()) {
    auto provider = provider_from_json(*fields[0]);
    if (!provider) return fail(refused("unknown `provider`"));
    input.provider = *provider;
  }
  std::string* texts[] = {&input.title, &input.model, &input.voice, &input.language, &input.style};
  // Text i comes from field i + 1, past the provider: i = 0 fills the title from field 1, and i =
  // 4 fills the style from field 5.
  for (std::size_t i = 0; i < 5; ++i) {
    VELMAR_TRY(*texts[i], text_field(*fields[i + 1], kFields[i + 1]));
  }
  const Json& sections = *fields[6];
  if (!sections.is_array()) return fail(refused("`sections` must be an array"));
  for (std::size_t i = 0; i < sections.size(); ++i) {
    VELMAR_TRY(Section section, section_from_json(sections[i], i));
    input.sections.push_back(std::move(section));
  }
  return input;
}

}  // namespace velmar::narration
