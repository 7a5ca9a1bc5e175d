#pragma once
// Arguments of one command after decoding: the payload has been checked
// against the command's declared keys and types, so the accessors below
// cannot fail for a declared key.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::catalogue {

class CommandArgs {
 public:
  CommandArgs() : payload_(nlohmann::json::object()) {}
  CommandArgs(nlohmann::json payload, std::string calling_window)
      : payload_(std::move(payload)), calling_window_(std::move(calling_window)) {}

  // True when the key is present and not null.
  bool has(std::string_view key) const;

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_boolean(std::string_view key) const;
  std::uint64_t unsigned_int(std::string_view key) const;
  std::optional<std::uint64_t> opt_unsigned_int(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  std::vector<std::string> texts(std::string_view key) const;
  // Records, lists and any-JSON values, as they came.
  const nlohmann::json& json(std::string_view key) const;
  // Overwrites the text under `key` where it lies and empties it, once a
  // command has taken a secret into a buffer of its own: no readable copy
  // stays in the decoded arguments. Nothing for an absent or other value.
  void wipe_text(std::string_view key);

  const nlohmann::json& payload() const { return payload_; }
  // The window that sent the request (injected, never read from the payload).
  const std::string& calling_window() const { return calling_window_; }

 private:
  nlohmann::json payload_;
  std::string calling_window_;
};

}  // namespace velmar::catalogue
