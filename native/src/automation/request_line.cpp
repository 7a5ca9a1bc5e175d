/*
 * Turns one request line into a checked Request and one Outcome back into a response line. A
 * request passes through a size limit, strict_object, a check of its key set and types, and then
 * checks of the values; the first failure decides the error. For a line that fails, salvage_id
 * reads it again under looser rules to find an id. Apart from the counter in next_request_number,
 * the functions keep no state between calls.
 */
#include "automation/request_line.hpp"

#include <atomic>
#include <set>

#include "automation/tool_list.hpp"
#include "support/json_bounded.hpp"
#include "support/json_dump.hpp"
#include "support/white_space.hpp"

namespace velmar::automation {

namespace {

RpcError invalid(std::string message) { return {"invalid_request", std::move(message)}; }

// Code points below U+0020 and U+007F to U+009F. The text is valid UTF-8
// (the JSON reader checked it), so C1 controls are the pairs C2 80..C2 9F.
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
  }
  return false;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  // Counts the bytes that are not continuation bytes (10xxxxxx), so C3 A9 adds one, not two.
  for (unsigned char c : text) n += (c & 0xc0) != 0x80;
  return n;
}

// Decodes a JSON object whose top-level keys each appear once.
std::optional<Json> strict_object(std::string_view bytes) {
  bool duplicate = false;
  std::set<std::string> keys;
  // The parsed object can't show a repeated key, so repeats are caught while parsing. Depth 1
  // limits this to top-level keys. The callback returns true even for a repeat; the refusal comes
  // after the parse.
  auto cb = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second)
      duplicate = true;
    return true;
  };
  auto value = parse_bounded<Json>(bytes, cb);
  if (value.is_discarded() || duplicate || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

bool is_clean_text(std::string_view text, std::size_t max_bytes) {
  return !text.empty() && text.size() <= max_bytes && !has_control(text);
}

Result<Request, RpcError> parse_request(std::string_view bytes) {
  if (bytes.size() > kMaxRequestBytes) return fail(invalid("Request exceeds 1 MiB"));
  auto object = strict_object(bytes);
  // Accepts "arguments" with any type here, because its type is checked further down with a
  // different message. Testing `object` first keeps the later dereferences valid.
  const auto shape_ok = [&] {
    if (!object) return false;
    for (const auto& [key, value] : object->items()) {
      if (key == "id" || key == "tool" || key == "client") {
        if (!value.is_string()) return false;
      } else if (key != "arguments") {
        return false;
      }
    }
    return object->contains("id") && object->contains("tool") && object->contains("arguments");
  };
  if (!shape_ok()) return fail(invalid("Expected a JSON request object"));
  Request request;
  request.id = (*object)["id"].get<std::string>();
  request.tool = (*object)["tool"].get<std::string>();
  const RpcError bad = invalid("Invalid request id or arguments");
  if (!is_clean_text(request.id, 128)) return fail(bad);
  if (!(*object)["arguments"].is_object()) return fail(bad);
  request.arguments = std::move((*object)["arguments"]);
  if (object->contains("client")) {
    auto client = (*object)["client"].get<std::string>();
    // The limit of 64 counts code points, so a name of 64 three-byte characters (192 bytes) is
    // accepted. A name of white space alone is refused.
    if (trim_white_space(client).empty() || scalar_count(client) > 64 || has_control(client)) return fail(bad);
    request.client = std::move(client);
  }
  // Tested last, so "unknown_tool" is reported only for a request that is otherwise well formed.
  if (!is_tool_name(request.tool)) return fail(RpcError{"unknown_tool", "This automation tool is not supported"});
  return request;
}

std::string salvage_id(std::string_view line) {
  auto value = parse_bounded(line);
  // Unlike parse_request, this tolerates repeated, extra or missing keys, so a line refused for
  // those can still be answered under its own id.
  if (value.is_discarded() || !value.is_object()) return {};
  auto it = value.find("id");
  if (it == value.end() || !it->is_string()) return {};
  const auto& id = it->get_ref<const std::string&>();
  return id.size() <= 128 && !has_control(id) ? id : std::string();
}

std::uint64_t next_request_number() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

std::string response_line(const std::string& id, const Outcome& outcome) {
  // Built in a buffer that never reaches the limit: an answer too large
  // for it is given up as soon as it gets there.
  std::string line;
  auto put = [&line](std::string_view text) {
    // With >=, the line stays at least one byte below the limit, which leaves room for the line
    // feed. The longest response is therefore exactly kMaxResponseBytes, the most that read_reply
    // in the client accepts.
    if (text.size() >= kMaxResponseBytes - line.size()) return false;
    line += text;
    return true;
  };
  const Json* value = std::get_if<Json>(&outcome);
  const Json error = value ? Json() : std::get<RpcError>(outcome).to_json();
  const bool fits = put("{\"id\":") && append_lossy_dump_below(line, Json(id), kMaxResponseBytes) &&
                    put(value ? ",\"result\":" : ",\"error\":") &&
                    append_lossy_dump_below(line, value ? *value : error, kMaxResponseBytes) && put("}");
  if (!fits) {
    // Swapping with an empty string gives up the large buffer; clear() would normally keep its
    // capacity.
    std::string().swap(line);
    line = "{\"error\":" +
           lossy_dump(RpcError{"response_too_large", "The automation response exceeds 64 MiB"}.to_json()) +
           ",\"id\":" + lossy_dump(Json(id)) + "}";
  }
  line += '\n';
  return line;
}

}  // namespace velmar::automation
