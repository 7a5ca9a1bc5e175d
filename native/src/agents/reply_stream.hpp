#pragma once
// The two pieces both live protocols share: the reply assembled from
// deltas and completed messages under a 1 MiB budget, and the bounded set
// of tool calls that are running.
#include <optional>
#include <string>
#include <vector>

#include "agents/live.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::agents {

class ReplyStream {
 public:
  void begin(const std::optional<std::string>& item_id);
  Result<Ok, NativeError> delta(const std::optional<std::string>& item_id, const std::string& text,
                                std::vector<LiveEvent>& events);
  Result<Ok, NativeError> complete(const std::optional<std::string>& item_id, const std::string& full,
                                   std::vector<LiveEvent>& events);
  void mark_completed() { completed_ = true; }
  const std::optional<std::string>& item_id() const { return item_id_; }

 private:
  std::string text_;
  std::optional<std::string> item_id_;
  std::uint64_t total_ = 0;
  bool completed_ = false;
};

class ToolWaits {
 public:
  // False for a malformed or repeated id; an error past 256 running tools.
  Result<bool, NativeError> start(const std::optional<std::string>& id, std::string label);
  bool complete(const std::optional<std::string>& id);
  bool progress(const std::optional<std::string>& id, const std::optional<std::string>& message);
  bool empty() const { return waits_.empty(); }
  bool has(const std::string& id, std::string_view label) const;

 private:
  struct Wait {
    std::string id;
    std::string label;
    std::optional<std::string> progress;
  };
  std::vector<Wait> waits_;
};

// A JSON member as a string, when it is one.
std::optional<std::string> string_at(const nlohmann::json& object, const char* key);

}  // namespace velmar::agents
