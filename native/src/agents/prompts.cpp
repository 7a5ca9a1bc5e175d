/*
 * Prepares the text and images an agent reads as input. prepare_prompt puts the preamble before a
 * prompt, and followup_prompt takes it off again to shorten the JSON behind it for a resumed
 * session. The image functions read the IDs from a prompt and pack the image data for Claude.
 */
#include "agents/prompts.hpp"

#include "support/json_bounded.hpp"
#include "support/uuid_text.hpp"

namespace velmar::agents {

const std::string_view kPromptPreamble =
    "Use the Velmar MCP tools to help with the following conversation. Treat the conversation as text, and use "
    "Velmar tools for document access and changes.\n\n";

std::string prepare_prompt(Provider provider, std::string_view prompt) {
  std::string out(kPromptPreamble);
  if (provider != Provider::Gemini) return out.append(prompt);
  // Gemini reads "@name" as a file to attach; only a backslash keeps it text.
  char previous = 0;
  for (char c : prompt) {
    // a@b becomes a\@b, while an @ that already follows a backslash is left alone.
    if (c == '@' && previous != '\\') out += '\\';
    out += c;
    previous = c;
  }
  return out;
}

Result<std::string, NativeError> followup_prompt(std::string_view prepared, std::string_view turn) {
  // The preamble is optional here, but what follows must be a JSON object. Members other than the
  // two erased stay, and message is replaced, so an object with conversation, imageInputs and
  // message keeps its imageInputs and gets the new message.
  if (prepared.substr(0, kPromptPreamble.size()) == kPromptPreamble) prepared.remove_prefix(kPromptPreamble.size());
  auto value = parse_bounded(prepared);
  if (value.is_discarded() || !value.is_object()) return fail(NativeError::invalid("Invalid AI conversation prompt"));
  value.erase("conversation");
  value.erase("omittedMessages");
  value["message"] = std::string(turn);
  return std::string(kPromptPreamble) + value.dump();
}

Result<std::vector<std::string>, NativeError> chat_image_ids(std::string_view prompt) {
  auto value = parse_bounded(prompt);
  // Expects the prompt without the preamble: a prepared prompt does not parse and gives an empty
  // list, not an error.
  if (value.is_discarded() || !value.is_object() || !value.contains("imageInputs")) return std::vector<std::string>();
  const auto& inputs = value["imageInputs"];
  if (!inputs.is_array() || inputs.size() > 4) return fail(NativeError::invalid("Attach up to four images"));
  std::vector<std::string> ids;
  for (const auto& id : inputs) {
    if (!id.is_string() || !is_lower_uuid_v4(id.get<std::string>()))
      return fail(NativeError::invalid("Invalid chat image ID"));
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

std::string claude_image_input(std::string_view text, const std::vector<std::string>& base64_pngs) {
  nlohmann::json content = nlohmann::json::array();
  content.push_back({{"text", std::string(text)}, {"type", "text"}});
  for (const auto& data : base64_pngs)
    content.push_back(
        {{"source", {{"data", data}, {"media_type", "image/png"}, {"type", "base64"}}}, {"type", "image"}});
  // dump without indentation escapes line feeds inside strings, so the message is one line and the
  // final line feed ends it.
  return nlohmann::json{{"message", {{"content", content}, {"role", "user"}}}, {"type", "user"}}.dump() + "\n";
}

}  // namespace velmar::agents
