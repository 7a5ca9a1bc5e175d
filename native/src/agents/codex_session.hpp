#pragma once
// The client side of one Codex app-server conversation (JSON-RPC, one
// object per line): the handshake, the user's configuration read only to
// switch off every other tool server, a thread with a fixed policy, the
// effort and tool-server checks, one turn, and its notifications.
#include <map>
#include <set>

#include "agents/decoder.hpp"
#include "agents/reply_stream.hpp"

namespace velmar::agents {

class CodexSession final : public Protocol {
 public:
  explicit CodexSession(CodexStart start) : s_(std::move(start)) {}

  std::optional<nlohmann::json> initial() const override;
  Result<Update, NativeError> handle(const nlohmann::json& message) override;
  bool tools_running() const override { return !tools_.empty(); }
  void set_image_inputs(std::vector<std::string> paths) override { image_inputs_ = std::move(paths); }
  void set_effort(std::optional<Effort> effort) override { effort_request_ = effort; }

 private:
  enum class ServerState { Unseen, Starting, Connected };

  // codex_session.cpp
  Result<Ok, NativeError> response(const nlohmann::json& m, Update& u);
  Result<Ok, NativeError> notification(const std::string& method, const nlohmann::json& params, Update& u);
  Result<Ok, NativeError> thread_response(const nlohmann::json& m, Update& u);
  Result<Ok, NativeError> item(const std::string& method, const nlohmann::json& item, Update& u);
  Result<Ok, NativeError> turn_completed(const nlohmann::json& params, Update& u);
  Result<Ok, NativeError> capture_image(const nlohmann::json& item);
  bool remember_message(const std::string& id, const std::string& text);
  void send_thread_request(Update& u);
  void send_turn(Update& u);
  bool ours(const nlohmann::json& params) const;

  // codex_checks.cpp
  void start_effort_check(Update& u);
  void start_listing(Update& u);
  void send_model_page(const std::optional<std::string>& cursor, Update& u);
  void send_status_page(const std::optional<std::string>& cursor, Update& u);
  Result<Ok, NativeError> model_page(const nlohmann::json& result, Update& u);
  Result<Ok, NativeError> status_page(const nlohmann::json& result, Update& u);
  Result<Ok, NativeError> recheck(Update& u);
  Result<Ok, NativeError> status_notice(const nlohmann::json& params, Update& u);

  CodexStart s_;
  std::vector<std::string> image_inputs_;
  std::optional<Effort> effort_request_;
  std::optional<std::string> effort_;
  std::optional<std::string> thread_id_, turn_id_;
  std::vector<std::pair<std::string, bool>> other_servers_;  // name, has a url
  int phase_ = 0;
  bool resumed_ = false;
  // Checks.
  int model_pages_ = 0;
  ServerState server_state_ = ServerState::Unseen;
  bool ready_notice_seen_ = false;
  int rechecks_ = 0;
  std::set<std::string> cursors_;
  std::vector<std::string> early_ready_threads_;
  // Turn.
  std::vector<std::pair<std::string, bool>> reasoning_items_;
  std::vector<std::pair<std::string, std::string>> messages_;  // in order of first appearance
  std::map<std::string, std::size_t> message_index_;
  std::uint64_t message_bytes_ = 0;
  ReplyStream reply_;
  ToolWaits tools_;
  std::vector<std::string> images_;
  std::optional<std::uint32_t> context_tokens_;
};

// The errors that end a Codex turn before any AI request was sent.
NativeError codex_isolation_failure();
NativeError codex_connect_failure();

}  // namespace velmar::agents
