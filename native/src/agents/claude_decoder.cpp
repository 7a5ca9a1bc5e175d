// Claude's stream-json output: one JSON record per line, with partial
// messages. Text deltas stream the reply; tool use and the session become
// activity; the `result` or `error` record ends the run.
#include "agents/decoder.hpp"
#include "agents/failures.hpp"
#include "agents/output_parsing.hpp"
#include "agents/prompts.hpp"
#include "agents/reply_stream.hpp"
#include "support/json_dump.hpp"

namespace velmar::agents {

namespace {

const char* const kUsingTools = "Using Velmar tools";

// Keeps the state of one run between records: the reply being streamed, the tools still awaited
// and the session id. handle sends each record to the branch for its type and returns what that
// record caused; unknown types give an empty update.
class ClaudeProtocol final : public Protocol {
 public:
  explicit ClaudeProtocol(bool resume_requested) : resume_requested_(resume_requested) {}

  bool tools_running() const override { return !tools_.empty(); }

  Result<Update, NativeError> handle(const nlohmann::json& record) override {
    Update u;
    // The first result or error is final, so later records cannot replace it or add events.
    if (final_result || !record.is_object()) return u;
    const auto type = string_at(record, "type");
    if (type == "system") {
      if (string_at(record, "subtype") != "init") return u;
      auto id = string_at(record, "session_id");
      // An id that fails the check is dropped, not reported as an error: the run goes on but ends
      // without a session to resume.
      session_id_ = id && safe_session_id(*id) ? id : std::nullopt;
      u.events.push_back(LiveEvent::activity(resume_requested_ ? "Continuing native provider session"
                                                               : "Starting from saved history"));
    } else if (type == "stream_event") {
      // A missing event is passed as JSON null, which stream_event ignores because it is not an
      // object.
      VELMAR_TRY_VOID(stream_event(record.contains("event") ? record["event"] : nlohmann::json(), u));
    } else if (type == "assistant") {
      VELMAR_TRY_VOID(assistant(record.contains("message") ? record["message"] : nlohmann::json(), u));
    } else if (type == "user") {
      // Tool results come back in records of type "user". Only a result that ToolWaits accepts as
      // completing a tool counts as activity.
      const auto* content = content_of(record);
      if (content)
        for (const auto& block : *content)
          if (string_at(block, "type") == "tool_result" && tools_.complete(string_at(block, "tool_use_id")))
            u.active = true;
    } else if (type == "result") {
      auto text = parse_output(Provider::Anthropic, lossy_dump(record));
      if (text) {
        LiveOutput out;
        out.text = std::move(*text);
        out.session_id = session_id_;
        // Resumed needs both the request and a usable session id from the init record; asking to
        // resume is not enough.
        out.resumed = session_id_.has_value() && resume_requested_;
        final_result.emplace(std::move(out));
      } else {
        final_result.emplace(fail(std::move(text).error()));
      }
    } else if (type == "error") {
      final_result.emplace(fail(failed_run(Provider::Anthropic, lossy_dump(record),
                                           "")));
    }
    return u;
  }

 private:
  // Points into `record`, so the result must not be kept beyond it. Null stands for a message or
  // content of the wrong shape.
  static const nlohmann::json* content_of(const nlohmann::json& record) {
    if (!record.contains("message") || !record["message"].is_object()) return nullptr;
    const auto& message = record["message"];
    if (!message.contains("content") || !message["content"].is_array()) return nullptr;
    return &message["content"];
  }

  // A tool can be announced twice, by the streamed block start and again in the assistant record.
  // The activity event is sent only when ToolWaits says that the id was added.
  Result<Ok, NativeError> start_tool(const std::optional<std::string>& id, Update& u) {
    VELMAR_TRY(bool added, tools_.start(id, "claude"));
    if (added) u.events.push_back(LiveEvent::activity(kUsingTools));
    return Ok{};
  }

  Result<Ok, NativeError> stream_event(const nlohmann::json& ev, Update& u) {
    if (!ev.is_object()) return Ok{};
    const auto type = string_at(ev, "type");
    if (type == "message_start") {
      reply_.begin(ev.contains("message") ? string_at(ev["message"], "id") : std::nullopt);
    } else if (type == "content_block_delta" && ev.contains("delta") && ev["delta"].is_object()) {
      const auto& delta = ev["delta"];
      const auto kind = string_at(delta, "type");
      if (kind == "text_delta") {
        auto text = string_at(delta, "text");
        if (!text) return fail(NativeError::invalid("Invalid assistant text event"));
        // Deltas carry no message id of their own, so the text goes to the message that the last
        // message_start opened.
        VELMAR_TRY_VOID(reply_.delta(reply_.item_id(), *text, u.events));
      } else if (kind == "thinking_delta") {
        auto t = string_at(delta, "thinking");
        // Thinking text and tool input are not shown; when not empty they only mark the run as
        // active. The `||` keeps a mark that was set before.
        u.active = u.active || (t && !t->empty());
      } else if (kind == "input_json_delta") {
        auto t = string_at(delta, "partial_json");
        u.active = u.active || (t && !t->empty());
      }
    } else if (type == "content_block_start" && ev.contains("content_block") &&
               string_at(ev["content_block"], "type") == "tool_use") {
      VELMAR_TRY_VOID(start_tool(string_at(ev["content_block"], "id"), u));
    } else if (type == "message_stop") {
      reply_.mark_completed();
    }
    return Ok{};
  }

  Result<Ok, NativeError> assistant(const nlohmann::json& message, Update& u) {
    if (!message.is_object() || !message.contains("content") || !message["content"].is_array()) return Ok{};
    // The assistant record holds the message in full blocks. Its text blocks are joined without a
    // separator, so "Hel" and "lo" give "Hello", and handed to reply_ as the complete text of that
    // message.
    std::string collected;
    for (const auto& block : message["content"]) {
      const auto type = string_at(block, "type");
      if (type == "tool_use") VELMAR_TRY_VOID(start_tool(string_at(block, "id"), u));
      if (type == "text")
        if (auto t = string_at(block, "text")) collected += *t;
    }
    // Without an id the text cannot be matched to a streamed message and is left out; tools found
    // in the loop have been started by then.
    if (auto id = string_at(message, "id")) VELMAR_TRY_VOID(reply_.complete(id, collected, u.events));
    return Ok{};
  }

  ReplyStream reply_;
  ToolWaits tools_;
  std::optional<std::string> session_id_;
  bool resume_requested_;
};

}  // namespace

std::unique_ptr<Protocol> make_claude_protocol(bool resume_requested) {
  return std::make_unique<ClaudeProtocol>(resume_requested);
}

}  // namespace velmar::agents
