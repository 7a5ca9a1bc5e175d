/*
 * Turns provider message events into reply deltas and tracks tool calls by id from start to
 * completion. Reply text leaves only through delta(), which charges one budget shared by all
 * messages; complete() works out what the deltas left unsent and passes it the same way.
 */
#include "agents/reply_stream.hpp"

#include <algorithm>

#include "agents/prompts.hpp"

namespace velmar::agents {

namespace {

constexpr std::uint64_t kMaxStreamedReply = 1048576;
constexpr std::size_t kMaxTools = 256;
constexpr std::size_t kMaxProgress = 4096;

}  // namespace

// contains() comes first because operator[] on a const object with a missing key is undefined.
std::optional<std::string> string_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  return object[key].get<std::string>();
}

void ReplyStream::begin(const std::optional<std::string>& item_id) {
  // A repeated id keeps the text so far; a missing id starts afresh. total_ survives either way,
  // since the budget spans messages.
  if (item_id && item_id == item_id_) return;
  item_id_ = item_id;
  text_.clear();
  completed_ = false;
}

Result<Ok, NativeError> ReplyStream::delta(const std::optional<std::string>& item_id, const std::string& d,
                                           std::vector<LiveEvent>& events) {
  if (d.empty()) return Ok{};
  if (item_id && item_id != item_id_) begin(item_id);
  if (!item_id && completed_) begin(std::nullopt);
  // A blank line parts messages and counts toward the limit: after "Hi", a new message "Yo" makes
  // 2 + 2 + 2 = 6. text_ leaves it out so that complete() can compare prefixes.
  const std::string separator = text_.empty() && total_ > 0 ? "\n\n" : "";
  const std::uint64_t next = total_ + separator.size() + d.size();
  if (next > kMaxStreamedReply) return fail(NativeError::limit_reached("AI reply exceeded 1 MiB"));
  total_ = next;
  text_ += d;
  events.push_back(LiveEvent::delta(separator + d));
  return Ok{};
}

Result<Ok, NativeError> ReplyStream::complete(const std::optional<std::string>& item_id, const std::string& full,
                                              std::vector<LiveEvent>& events) {
  // Text streamed without an id is taken to be this message; begin() would discard it and the
  // whole text would be sent twice.
  if (!item_id_ && !text_.empty()) {
    item_id_ = item_id;
  } else {
    begin(item_id);
  }
  // With "Hel" streamed and "Hello" complete, only "lo" is sent. If the full text doesn't extend
  // the streamed one, nothing more is sent.
  if (full.size() >= text_.size() && full.compare(0, text_.size(), text_) == 0)
    VELMAR_TRY_VOID(delta(item_id, full.substr(text_.size()), events));
  completed_ = true;
  return Ok{};
}

Result<bool, NativeError> ToolWaits::start(const std::optional<std::string>& id, std::string label) {
  // The same ASCII rule as a session id: std::isalnum would follow the
  // process locale, which the window sets from the user's environment.
  if (!id || !safe_session_id(*id)) return false;
  // Tested before the limit, so a repeated id gives false even with 256 running.
  if (std::any_of(waits_.begin(), waits_.end(), [&](const Wait& w) { return w.id == *id; })) return false;
  if (waits_.size() >= kMaxTools) return fail(NativeError::invalid("The provider started too many concurrent tools"));
  waits_.push_back({*id, std::move(label), std::nullopt});
  return true;
}

bool ToolWaits::complete(const std::optional<std::string>& id) {
  if (!id) return false;
  auto it = std::find_if(waits_.begin(), waits_.end(), [&](const Wait& w) { return w.id == *id; });
  if (it == waits_.end()) return false;
  waits_.erase(it);
  return true;
}

// True only when the text changed; a message over 4096 bytes is dropped whole, not cut.
bool ToolWaits::progress(const std::optional<std::string>& id, const std::optional<std::string>& message) {
  if (!id || !message || message->empty() || message->size() > kMaxProgress) return false;
  auto it = std::find_if(waits_.begin(), waits_.end(), [&](const Wait& w) { return w.id == *id; });
  if (it == waits_.end() || it->progress == message) return false;
  it->progress = message;
  return true;
}

bool ToolWaits::has(const std::string& id, std::string_view label) const {
  return std::any_of(waits_.begin(), waits_.end(), [&](const Wait& w) { return w.id == id && w.label == label; });
}

}  // namespace velmar::agents
