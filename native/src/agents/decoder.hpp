#pragma once
// The line decoder of one live agent run. Each protocol turns one parsed
// line into an Update and, once, stores the run's final result.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/live.hpp"
#include "agents/provider.hpp"

namespace velmar::agents {

using FinalResult = std::optional<Result<LiveOutput, NativeError>>;

class Protocol {
 public:
  virtual ~Protocol() = default;
  virtual std::optional<nlohmann::json> initial() const { return std::nullopt; }
  virtual Result<Update, NativeError> handle(const nlohmann::json& message) = 0;
  virtual bool tools_running() const = 0;
  // Codex only: the turn's input images and requested effort.
  virtual void set_image_inputs(std::vector<std::string>) {}
  virtual void set_effort(std::optional<Effort>) {}
  FinalResult final_result;
};

enum class CodexProfile { Chat, Coding, Image };

struct CodexStart {
  std::optional<std::string> model;
  std::string cwd;
  nlohmann::json tool_server;
  std::string prompt;
  std::string followup_prompt;
  std::optional<std::string> resume_thread;
  CodexProfile profile = CodexProfile::Chat;
};

class Decoder {
 public:
  static Decoder claude(bool resume_requested);
  static Decoder codex(std::optional<std::string> model, std::string cwd, nlohmann::json tool_server,
                       std::string prompt, std::string followup_prompt, std::optional<std::string> resume_thread);
  static Decoder coding_codex(std::optional<std::string> model, std::string cwd, nlohmann::json tool_server,
                              std::string prompt);
  static Decoder image_codex(std::string cwd, std::string prompt, std::vector<std::string> image_inputs);

  // Codex: the turn's localImage inputs; Claude takes its images otherwise.
  void with_image_inputs(std::vector<std::string> paths) { protocol_->set_image_inputs(std::move(paths)); }
  // Codex: the effort the turn asks for; none sends no effort.
  void set_effort(std::optional<Effort> effort) { protocol_->set_effort(effort); }

  std::optional<nlohmann::json> initial() const { return protocol_->initial(); }
  Result<Update, NativeError> line(std::string_view bytes);
  bool has_final() const { return protocol_->final_result.has_value(); }
  bool tools_pending() const { return !has_final() && protocol_->tools_running(); }
  bool image_run() const { return image_; }
  Result<LiveOutput, NativeError> finish();

 private:
  explicit Decoder(std::unique_ptr<Protocol> p, bool image = false) : protocol_(std::move(p)), image_(image) {}
  std::unique_ptr<Protocol> protocol_;
  bool image_ = false;
};

// Built by each protocol's own file.
std::unique_ptr<Protocol> make_claude_protocol(bool resume_requested);
std::unique_ptr<Protocol> make_codex_protocol(CodexStart start);

}  // namespace velmar::agents
