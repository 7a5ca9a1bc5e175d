// Before the turn starts, a Codex session makes sure nothing is sent under
// a wrong configuration: the thread's model must offer the requested
// effort, and the application's own tool server must be connected with its
// tools while every other configured server is switched off.
#include "agents/codex_session.hpp"
#include "agents/model_catalogue.hpp"
#include "agents/prompts.hpp"

namespace velmar::agents {

namespace {

constexpr int kMaxModelPages = 10;
// With the first page, which has no cursor, this allows 32 status pages in one listing.
constexpr std::size_t kMaxCursors = 31;
constexpr int kMaxRechecks = 3;
constexpr std::size_t kMaxEarlyReady = 8;
constexpr const char* kOwnTools[] = {"velmar_read_document", "velmar_read_design", "velmar_read_design_sources",
                                     "velmar_save_design"};

NativeError verify_failure() {
  return NativeError::invalid(
      "Couldn't verify this model's effort options. Refresh the Codex model list or choose another listed model.");
}

NativeError effort_failure() {
  return NativeError::invalid(
      "This Codex model does not support the selected effort. Choose Automatic or an effort listed for this model.");
}

bool cursor_text(const nlohmann::json& v) {
  return v.is_string() && !v.get_ref<const std::string&>().empty() && v.get_ref<const std::string&>().size() <= 4096;
}

// Matches on the `name` inside each entry, not on the object's key. Further tools do no harm, but
// a single missing one fails the check.
bool has_own_tools(const nlohmann::json& tools) {
  if (!tools.is_object() || tools.empty()) return false;
  for (const char* wanted : kOwnTools) {
    bool found = false;
    for (const auto& [key, tool] : tools.items()) found = found || string_at(tool, "name") == wanted;
    if (!found) return false;
  }
  return true;
}

}  // namespace

// First step of the chain: model_page looks for the model and fixes the effort, start_listing asks
// for the servers, and status_page sends the turn once the last page is in order.
void CodexSession::start_effort_check(Update& u) {
  phase_ = 8;
  send_model_page(std::nullopt, u);
}

void CodexSession::start_listing(Update& u) {
  phase_ = 3;
  // Each listing starts from nothing. After a recheck, leftover state would make the application's
  // own server look like a duplicate, and old cursors would look like a loop.
  server_state_ = ServerState::Unseen;
  cursors_.clear();
  send_status_page(std::nullopt, u);
}

void CodexSession::send_model_page(const std::optional<std::string>& cursor, Update& u) {
  u.requests.push_back({{"id", 5},
                        {"method", "model/list"},
                        {"params", {{"cursor", cursor ? nlohmann::json(*cursor) : nlohmann::json()},
                                    {"includeHidden", true},
                                    {"limit", 100}}}});
}

void CodexSession::send_status_page(const std::optional<std::string>& cursor, Update& u) {
  nlohmann::json params = {{"threadId", thread_id_ ? nlohmann::json(*thread_id_) : nlohmann::json()},
                           {"detail", "toolsAndAuthOnly"},
                           {"limit", 100}};
  if (cursor) params["cursor"] = *cursor;
  u.requests.push_back({{"id", 3}, {"method", "mcpServerStatus/list"}, {"params", params}});
}

Result<Ok, NativeError> CodexSession::model_page(const nlohmann::json& result, Update& u) {
  u.active = true;
  if (!result.is_object() || !result.contains("data") || !result["data"].is_array()) return fail(verify_failure());
  const nlohmann::json* entry = nullptr;
  for (const auto& e : result["data"]) {
    auto name = string_at(e, "model");
    // `id` is used only when an entry has no `model` text.
    if (!name) name = string_at(e, "id");
    if (name && name == s_.model) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    // Counting from 0, pages one to nine without the model may ask for another; the tenth fails.
    if (++model_pages_ > kMaxModelPages - 1) return fail(verify_failure());
    if (!result.contains("nextCursor") || !cursor_text(result["nextCursor"])) return fail(verify_failure());
    send_model_page(result["nextCursor"].get<std::string>(), u);
    return Ok{};
  }
  std::vector<std::string> supported;
  if (entry->contains("supportedReasoningEfforts") && (*entry)["supportedReasoningEfforts"].is_array())
    for (const auto& level : (*entry)["supportedReasoningEfforts"])
      if (auto name = string_at(level, "reasoningEffort"); name && valid_effort(*name)) supported.push_back(*name);
  const auto contains = [&](const std::string& n) {
    return std::find(supported.begin(), supported.end(), n) != supported.end();
  };
  // Automatic prefers "medium", then the model's own default if it is listed, then no effort at
  // all if the list is empty. So low and medium with default low give medium; low and high with
  // default high give high; low alone without a default fails.
  if (*effort_request_ == Effort::Auto) {
    auto def = string_at(*entry, "defaultReasoningEffort");
    if (contains("medium")) effort_ = "medium";
    else if (def && contains(*def)) effort_ = def;
    else if (supported.empty()) effort_.reset();
    else return fail(effort_failure());
  } else {
    // A requested effort is used exactly or refused, never replaced by a near one.
    const std::string name(effort_name(*effort_request_));
    if (!contains(name)) return fail(effort_failure());
    effort_ = name;
  }
  start_listing(u);
  return Ok{};
}

Result<Ok, NativeError> CodexSession::status_page(const nlohmann::json& result, Update& u) {
  if (!result.is_object() || !result.contains("data") || !result["data"].is_array()) return fail(codex_connect_failure());
  for (const auto& server : result["data"]) {
    const auto name = string_at(server, "name");
    const nlohmann::json tools = server.is_object() && server.contains("tools") ? server["tools"] : nlohmann::json();
    if (name == "velmar") {
      const auto status = string_at(server, "runtimeStatus");
      const bool tools_error = server.contains("toolsError") && !server["toolsError"].is_null();
      // The state is no longer Unseen once the server was met, so a second entry with this name
      // fails, even on a later page.
      if (server_state_ != ServerState::Unseen || tools_error || !status) return fail(codex_connect_failure());
      if (*status == "connected") {
        if (!has_own_tools(tools)) return fail(codex_connect_failure());
        server_state_ = ServerState::Connected;
      } else if (*status == "notStarted" || *status == "starting") {
        server_state_ = ServerState::Starting;
      } else {
        return fail(codex_connect_failure());
      }
    } else if (string_at(server, "runtimeStatus") != "disabled" || !tools.is_object() || !tools.empty()) {
      return fail(codex_isolation_failure());
    }
  }
  if (result.contains("nextCursor") && !result["nextCursor"].is_null()) {
    const auto& next = result["nextCursor"];
    // The text check comes first because get needs a string. A cursor seen before would make the
    // paging go round in circles.
    if (!cursor_text(next) || cursors_.count(next.get<std::string>()) || cursors_.size() >= kMaxCursors)
      return fail(codex_connect_failure());
    cursors_.insert(next.get<std::string>());
    send_status_page(next.get<std::string>(), u);
    return Ok{};
  }
  // Decided only after the last page, so that an enabled foreign server on any page stops the
  // session before a turn is sent.
  switch (server_state_) {
    case ServerState::Unseen:
      return fail(codex_connect_failure());
    case ServerState::Connected:
      send_turn(u);
      return Ok{};
    case ServerState::Starting:
      // A ready notice may have come while the pages were being read, and no second one need
      // follow, so the list is asked for again at once. Otherwise phase 4 waits for status_notice.
      if (ready_notice_seen_) return recheck(u);
      phase_ = 4;
      return Ok{};
  }
  return Ok{};
}

Result<Ok, NativeError> CodexSession::recheck(Update& u) {
  // Three rechecks are allowed and a fourth fails, so a server that reports ready but stays
  // "starting" cannot keep the session going round.
  if (rechecks_ >= kMaxRechecks) return fail(codex_connect_failure());
  ++rechecks_;
  // Cleared before the new listing, so that only a notice that comes after this point can cause
  // another recheck.
  ready_notice_seen_ = false;
  start_listing(u);
  return Ok{};
}

Result<Ok, NativeError> CodexSession::status_notice(const nlohmann::json& params, Update& u) {
  if (string_at(params, "name") != "velmar") return Ok{};
  const auto status = string_at(params, "status");
  const bool has_thread = params.is_object() && params.contains("threadId");
  const auto thread = string_at(params, "threadId");
  // A notice without a threadId is taken as meant for this session. One whose threadId is present
  // but not text matches no thread and is ignored.
  if (!has_thread || (thread_id_ && thread == thread_id_)) {
    if (status == "failed" || status == "cancelled") return fail(codex_connect_failure());
    if (status == "ready") {
      ready_notice_seen_ = true;
      // In other phases the flag alone is set, and status_page reads it when its last page
      // arrives.
      if (phase_ == 4) return recheck(u);
    }
    return Ok{};
  }
  // The thread's id may not be known yet when its server becomes ready, so ready threads are
  // remembered, each once and up to eight; a ninth fails. Failures for a named thread are ignored
  // at this stage, as they may belong to another one.
  if (!thread_id_) {
    if (status == "ready" && thread && safe_session_id(*thread) &&
        std::find(early_ready_threads_.begin(), early_ready_threads_.end(), *thread) == early_ready_threads_.end()) {
      if (early_ready_threads_.size() >= kMaxEarlyReady) return fail(codex_connect_failure());
      early_ready_threads_.push_back(*thread);
    }
  }
  return Ok{};
}

}  // namespace velmar::agents
