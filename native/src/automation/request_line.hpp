#pragma once
// The one-line request and response of the automation socket: one JSON
// request per connection, one JSON response back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::automation {

inline constexpr std::size_t kMaxRequestBytes = 1024 * 1024;
inline constexpr std::size_t kMaxResponseBytes = 64 * 1024 * 1024;
// What a client is told while automation is switched off.
inline constexpr std::string_view kAutomationOffText = "Enable local MCP automation in Velmar";

// The error answer sent to a waiting tool.
struct RpcError {
  std::string code;
  std::string message;
  Json to_json() const { return Json{{"code", code}, {"message", message}}; }
  bool operator==(const RpcError&) const = default;
};

// What a request ends with: the interface's result, or an error.
using Outcome = std::variant<Json, RpcError>;

struct Request {
  std::string id;
  std::string tool;
  Json arguments;
  std::optional<std::string> client;
};

// The server's check of a request line (without its line feed); the client
// runs the same check before sending.
Result<Request, RpcError> parse_request(std::string_view bytes);

// The id to answer a refused line with: its `id` when that is short text
// without control characters, else empty.
std::string salvage_id(std::string_view line);

// One response line, line feed included. An answer that would reach the
// response limit becomes a `response_too_large` error with the same id.
std::string response_line(const std::string& id, const Outcome& outcome);

// Text of 1 to `max_bytes` bytes without C0 or C1 control characters.
bool is_clean_text(std::string_view text, std::size_t max_bytes);

// The process-wide numbering of descriptor files, bridge ids and client ids;
// starts at 1, every use takes a fresh value.
std::uint64_t next_request_number();

}  // namespace velmar::automation
