/*
 * Turns an agent's complete output into its reply text or an error. parse_output checks the size,
 * then sends Codex output to a reader that goes through it line by line and parses the rest as a
 * single JSON value. Reported errors are looked for before any reply is taken, and a reply has to
 * pass final_text. Output that shows no clear success counts as incomplete, even if it holds some
 * text.
 */
#include "agents/output_parsing.hpp"

#include "agents/failures.hpp"
#include "support/json_bounded.hpp"
#include "support/white_space.hpp"

namespace velmar::agents {

namespace {

NativeError incomplete() { return NativeError::invalid(kIncompleteResponse); }

bool blank(std::string_view s) { return trim_white_space(s).empty(); }

// Prefers the message found in the event and falls back to the incomplete-response error.
NativeError failure_of(const nlohmann::json& value) {
  if (auto m = event_failure(value)) return NativeError::invalid(*m);
  return incomplete();
}

const nlohmann::json* member_of(const nlohmann::json& object, const char* key) {
  return object.contains(key) ? &object[key] : nullptr;
}

bool has_type(const nlohmann::json& value, std::string_view type) {
  return value.contains("type") && value["type"].is_string() && value["type"].get<std::string>() == type;
}

// Keeps an agent message only while nothing newer replaces it. If message A completes, a tool item
// starts and completes, message B completes and the turn completes, the result is B. Had the tool
// item come last, the reply would be gone and the output incomplete.
Result<std::string, NativeError> codex_lines(std::string_view output) {
  std::optional<std::string> reply;
  bool completed = false;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (blank(line)) continue;
    auto event = parse_bounded(line);
    if (event.is_discarded() || !event.is_object()) return fail(incomplete());
    // Once the turn has completed, a further line that is not blank makes the whole output fail.
    if (!event.contains("type") || !event["type"].is_string() || completed) return fail(incomplete());
    if (reports_error(event)) return fail(failure_of(event));
    const std::string type = event["type"];
    if (type == "error" || type == "turn.failed") return fail(failure_of(event));
    if (type == "turn.started" || type == "item.started") {
      reply.reset();
    } else if (type == "item.completed") {
      const auto* item = member_of(event, "item");
      if (item && item->is_object() && has_type(*item, "agent_message")) {
        VELMAR_TRY(std::string text, final_text(member_of(*item, "text")));
        reply = std::move(text);
      } else {
        reply.reset();
      }
    } else if (type == "turn.completed") {
      completed = true;
    }
  }
  if (completed && reply) return std::move(*reply);
  return fail(incomplete());
}

}  // namespace

// Accepts null for a missing member, so callers can pass the result of member_of directly. The
// limit counts bytes, and a text of exactly 1048576 bytes still passes.
Result<std::string, NativeError> final_text(const nlohmann::json* value) {
  if (!value || !value->is_string()) return fail(incomplete());
  const auto& text = value->get_ref<const std::string&>();
  if (blank(text)) return fail(incomplete());
  if (text.size() > kMaxReplyBytes) return fail(NativeError::limit_reached("AI response exceeds 1 MiB"));
  return text;
}

Result<std::string, NativeError> parse_output(Provider provider, std::string_view output) {
  if (output.size() > kMaxOneShotOutput) return fail(NativeError::limit_reached("AI CLI output exceeds 4 MiB"));
  if (provider == Provider::OpenAi) return codex_lines(output);
  auto value = parse_bounded(output);
  if (value.is_discarded()) return fail(incomplete());
  // Claude may print an array of events instead of one object; the last element is then judged as
  // the result. It is copied out first because it lives inside the array being replaced.
  if (provider == Provider::Anthropic && value.is_array()) {
    if (value.empty()) return fail(incomplete());
    nlohmann::json last = value.back();
    value = std::move(last);
  }
  if (!value.is_object()) return fail(incomplete());
  if (reports_error(value)) return fail(failure_of(value));
  switch (provider) {
    case Provider::Anthropic:
      if (failed_claude_result(value)) return fail(failure_of(value));
      // A missing subtype reads as null and does not match. is_error must be present and the
      // boolean false; null or 0 will not do.
      if (has_type(value, "result") && value.value("subtype", nlohmann::json()) == "success" &&
          value.contains("is_error") && value["is_error"] == false)
        return final_text(member_of(value, "result"));
      return fail(incomplete());
    case Provider::Gemini:
      return final_text(member_of(value, "response"));
    case Provider::Xai: {
      const auto* stop = member_of(value, "stopReason");
      // With another stop reason the text is not returned, even if there is some.
      if (stop && stop->is_string() && (*stop == "EndTurn" || *stop == "end_turn"))
        return final_text(member_of(value, "text"));
      return fail(incomplete());
    }
    default:
      return fail(incomplete());
  }
}

}  // namespace velmar::agents
