/*
 * Wraps one provider protocol behind a common line interface: a factory picks the protocol, line()
 * parses each line and hands it over, and finish() gives out the result the protocol stored.
 * Callers feed lines until has_final() is true or the stream ends, then call finish().
 */
#include "agents/decoder.hpp"
#include "support/json_bounded.hpp"

namespace velmar::agents {

Decoder Decoder::claude(bool resume_requested) { return Decoder(make_claude_protocol(resume_requested)); }

Decoder Decoder::codex(std::optional<std::string> model, std::string cwd, nlohmann::json tool_server,
                       std::string prompt, std::string followup_prompt, std::optional<std::string> resume_thread) {
  return Decoder(make_codex_protocol({std::move(model), std::move(cwd), std::move(tool_server), std::move(prompt),
                                      std::move(followup_prompt), std::move(resume_thread), CodexProfile::Chat}));
}

Decoder Decoder::coding_codex(std::optional<std::string> model, std::string cwd, nlohmann::json tool_server,
                              std::string prompt) {
  // Copied before prompt is moved from below. These runs never resume, so both prompts are the
  // same.
  std::string followup = prompt;
  return Decoder(make_codex_protocol({std::move(model), std::move(cwd), std::move(tool_server), std::move(prompt),
                                      std::move(followup), std::nullopt, CodexProfile::Coding}));
}

Decoder Decoder::image_codex(std::string cwd, std::string prompt, std::vector<std::string> image_inputs) {
  std::string followup = prompt;
  Decoder d(make_codex_protocol({std::nullopt, std::move(cwd), nlohmann::json{{"enabled", true}}, std::move(prompt),
                                 std::move(followup), std::nullopt, CodexProfile::Image}),
            true);
  // The images must be set before the turn is requested, as they are read when its input is built.
  d.with_image_inputs(std::move(image_inputs));
  return d;
}

Result<Update, NativeError> Decoder::line(std::string_view bytes) {
  // Blank lines are allowed and give an empty update.
  if (bytes.empty()) return Update{};
  auto value = parse_bounded(bytes);
  if (value.is_discarded()) return fail(NativeError::invalid("The provider returned a malformed stream event"));
  return protocol_->handle(value);
}

Result<LiveOutput, NativeError> Decoder::finish() {
  if (!protocol_->final_result)
    return fail(NativeError::invalid("The provider stream ended before a terminal response"));
  // Moves the result out while has_final() stays true, so call this once.
  return std::move(*protocol_->final_result);
}

}  // namespace velmar::agents
