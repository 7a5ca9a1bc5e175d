/*
 * Answers JSON-RPC 2.0 messages, one per line, and relays tool calls through a requester callback.
 * The read loop cuts the input into lines; the line handler replies to protocol methods itself and
 * gives each tool call a detached worker thread. Reader and workers share the map of pending calls
 * under one mutex and the output under another, while the handshake flags belong to the reading
 * thread alone. A client sends initialize, then the initialized notification, before tool methods
 * work. When input ends, every pending call is flagged cancelled.
 */
#include "automation/stdio_server.hpp"

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "automation/request_line.hpp"
#include "automation/socket_client.hpp"
#include "automation/tool_list.hpp"
#include "support/json_bounded.hpp"
#include "support/json_dump.hpp"
#include "support/start_thread.hpp"
#include "support/thread_name.hpp"

namespace velmar::automation {

namespace {

// Counts the line feed, so the text of a line can have at most 1,048,575 bytes.
constexpr std::size_t kMaxFrame = 1024 * 1024;
constexpr const char* kVersions[] = {"2024-10-07", "2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};

// Parsed at the first tools/list and kept for the life of the process.
const Json& parsed_tools() {
  static const Json tools = Json::parse(tool_list_json());
  return tools;
}

// Integers and strings pass, the empty string without the text check; null, booleans and fractions
// are refused.
bool valid_id(const Json& id) {
  if (id.is_number_integer()) return true;
  return id.is_string() && (id.get_ref<const std::string&>().empty() || is_clean_text(id.get_ref<const std::string&>(), 128));
}

// The prefix keeps the number 1 and the string "1" apart: they become "n:1" and "s:1", so both can
// be pending at once.
std::string id_key(const Json& id) { return id.is_string() ? "s:" + id.get<std::string>() : "n:" + id.dump(); }

// Picks the protocol version to answer with: the requested one if it is listed, otherwise the
// newest listed, so "2024-01-01" gets "2025-11-25". An absent result means malformed parameters,
// not an unknown version.
std::optional<std::string> negotiate(const Json& params) {
  // The order matters: indexing a const object by a missing key is undefined, so contains has to
  // come first.
  const auto text = [&](const Json& j, const char* key) { return j.is_object() && j.contains(key) && j[key].is_string(); };
  if (!text(params, "protocolVersion")) return std::nullopt;
  const auto& requested = params["protocolVersion"].get_ref<const std::string&>();
  if (requested.empty() || requested.size() > 64) return std::nullopt;
  if (!params.contains("capabilities") || !params["capabilities"].is_object()) return std::nullopt;
  if (!params.contains("clientInfo") || !text(params["clientInfo"], "name") || !text(params["clientInfo"], "version"))
    return std::nullopt;
  for (const char* known : kVersions)
    if (requested == known) return requested;
  return std::string("2025-11-25");
}

// Looks at the alphabet only, not at length or padding, so an empty string passes. The cast is
// needed because isalnum is undefined for negative char values.
bool base64_text(const std::string& s) {
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return false;
  return true;
}

// Failing a test here is no error: tool_result then sends the whole value as text.
bool valid_image(const Json& value) {
  if (!value.is_object() || !value.contains("image")) return false;
  const Json& image = value["image"];
  if (!image.is_object() || !image.contains("mimeType") || !image.contains("data")) return false;
  if (image["mimeType"] != "image/png" && image["mimeType"] != "image/jpeg") return false;
  if (!image["data"].is_string()) return false;
  const auto& data = image["data"].get_ref<const std::string&>();
  return data.size() <= 44739244 && base64_text(data);
}

// Every message of this server is written with each object's keys in byte
// order: the plain DOM sorts them.
nlohmann::json sorted(const Json& value) { return convert_json<nlohmann::json>(value); }

Json text_item(std::string text) { return Json{{"text", std::move(text)}, {"type", "text"}}; }

}  // namespace

// A failed outcome still travels as a JSON-RPC result, marked by isError, not as a JSON-RPC error.
// With a valid image the value is split: {"image": ..., "width": 3} gives the text {"width":3}, a
// separate image item, and structured content without the image.
Json tool_result(const Result<Json, NativeError>& outcome) {
  if (!outcome) return Json{{"content", Json::array({text_item(outcome.error().text())})}, {"isError", true}};
  const Json& value = *outcome;
  if (valid_image(value)) {
    Json rest = value;
    rest.erase("image");
    const Json& image = value["image"];
    Json image_item{{"data", image["data"]}, {"mimeType", image["mimeType"]}, {"type", "image"}};
    return Json{{"content", Json::array({text_item(lossy_dump(sorted(rest))), image_item})},
                {"isError", false},
                {"structuredContent", rest}};
  }
  Json result{{"content", Json::array({text_item(lossy_dump(sorted(value)))})}, {"isError", false}};
  // An array, number or string travels as text alone; only objects are repeated as structured
  // content.
  if (value.is_object()) result["structuredContent"] = value;
  return result;
}

StdioServer::StdioServer(Requester requester, Writer writer, std::size_t response_limit)
    : requester_(std::move(requester)), writer_(std::move(writer)), response_limit_(response_limit) {}

// Builds the line before taking the lock, which then covers just the write, so lines from workers
// and reader cannot mix. A message over the limit is replaced by an error with the same id, so the
// request still gets its answer: a limit of 100 admits 99 bytes of JSON.
bool StdioServer::send(const Json& message) {
  std::string line = lossy_dump(sorted(message));
  // The limit holds the line feed too.
  if (line.size() + 1 > response_limit_) {
    Json id = message.contains("id") ? message["id"] : Json(nullptr);
    line = lossy_dump(nlohmann::json{{"error", {{"code", -32000}, {"message", "The MCP response exceeds 64 MiB"}}},
                                    {"id", id},
                                    {"jsonrpc", "2.0"}});
  }
  line += '\n';
  std::lock_guard lock(output_mutex_);
  return writer_(line);
}

bool StdioServer::send_error(const Json& id, int code, const std::string& message) {
  return send(Json{{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}});
}

bool StdioServer::send_result(const Json& id, Json result) {
  return send(Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}});
}

bool StdioServer::send_frame_error() { return send_error(nullptr, -32700, "Invalid or oversized MCP frame"); }

// Sets flags and leaves the entries in place; each worker removes its own in finish_call.
void StdioServer::cancel_all() {
  std::lock_guard lock(pending_mutex_);
  for (auto& [key, flag] : pending_) flag->store(true);
}

// The return value tells only whether the output still works: a refused message gives true once
// its error is written.
bool StdioServer::handle_line(std::string_view line) {
  Json message = parse_bounded<Json>(line);
  if (message.is_discarded()) return send_error(nullptr, -32700, "Invalid JSON");
  const auto shape_ok = [&] {
    if (!message.is_object()) return false;
    // Any other top-level key is refused, so a response such as {"id":1,"result":{}} gets -32600
    // with a null id.
    for (const auto& [key, value] : message.items())
      if (key != "jsonrpc" && key != "method" && key != "id" && key != "params") return false;
    return message.contains("jsonrpc") && message["jsonrpc"] == "2.0" && message.contains("method") &&
           message["method"].is_string() && !message["method"].get_ref<const std::string&>().empty();
  };
  if (!shape_ok()) return send_error(nullptr, -32600, "Expected a JSON-RPC 2.0 request");
  const std::string method = message["method"];
  Json params = message.contains("params") ? message["params"] : Json::object();

  // Without an id the message is a notification: from here on it gets no answer, not even for an
  // unknown method or bad parameters.
  if (!message.contains("id")) {
    if (!params.is_object()) return true;
    if (method == "notifications/cancelled" && params.contains("requestId") && valid_id(params["requestId"])) {
      std::lock_guard lock(pending_mutex_);
      // The entry stays until the worker finishes, so reusing the id right after a cancel is still
      // a duplicate.
      if (auto it = pending_.find(id_key(params["requestId"])); it != pending_.end()) it->second->store(true);
    } else if (method == "notifications/initialized" && initialized_) {
      client_ready_ = true;
    }
    return true;
  }
  const Json id = message["id"];
  if (!valid_id(id)) return send_error(nullptr, -32600, "Invalid request id");
  if (!params.is_object()) return send_error(id, -32602, "MCP parameters must be an object");
  const std::string key = id_key(id);
  {
    // start_call inserts the key under a separate lock. Nothing can add it in between, since
    // workers only erase, provided that a single thread calls handle_line.
    std::lock_guard lock(pending_mutex_);
    if (pending_.contains(key)) return send_error(id, -32600, "Duplicate request id");
  }
  if (method == "ping") return send_result(id, Json::object());
  if (method == "initialize") {
    if (initialized_) return send_error(id, -32600, "MCP is already initialized");
    auto version = negotiate(params);
    if (!version) return send_error(id, -32602, "Invalid initialize parameters");
    const bool sent = send_result(id, Json{{"capabilities", {{"tools", {{"listChanged", false}}}}},
                                           {"protocolVersion", *version},
                                           {"serverInfo", {{"name", "velmar-desktop"}, {"version", "0.3.1"}}}});
    initialized_ = true;
    return sent;
  }
  // Ping and initialize are handled above, so they work before the handshake is complete.
  if (!client_ready_) return send_error(id, -32000, "Initialize MCP first");
  if (method == "tools/list") {
    if (params.contains("cursor")) return send_error(id, -32602, "Tool listing has no additional pages");
    return send_result(id, Json{{"tools", parsed_tools()}});
  }
  if (method == "tools/call") {
    if (!params.contains("name") || !params["name"].is_string()) return send_error(id, -32602, "Tool name is required");
    const std::string name = params["name"];
    if (!is_tool_name(name)) return send_error(id, -32602, "Unknown Velmar tool");
    Json arguments = params.contains("arguments") ? params["arguments"] : Json::object();
    if (!arguments.is_object() || params.contains("task"))
      return send_error(id, -32602, "Tool arguments must be an object; task execution is not supported");
    return start_call(id, key, name, std::move(arguments));
  }
  return send_error(id, -32601, "Method not found");
}

// The call is registered before its thread starts, so a cancel on the very next input line finds
// it.
bool StdioServer::start_call(const Json& id, const std::string& key, const std::string& tool, Json arguments) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(pending_mutex_);
    // Cancelled calls whose workers still run count too; with eight entries a ninth call is
    // refused.
    if (pending_.size() >= kMaxPendingCalls) return send_error(id, -32000, "Too many pending MCP requests");
    pending_.emplace(key, cancel);
  }
  // The captured shared_ptr keeps the server alive for the detached thread, so the server must
  // itself be owned by a shared_ptr.
  auto worker = start_detached("MCP request worker", [self = shared_from_this(), id, key, tool,
                                                       arguments = std::move(arguments), cancel] {
    name_this_thread("velmar-mcp-stdio");
    // A call cancelled before its thread ran never reaches the requester.
    auto outcome = cancel->load() ? Result<Json, NativeError>(fail(NativeError::cancelled()))
                                  : self->requester_(tool, arguments, *cancel);
    self->finish_call(id, key, cancel, outcome);
  });
  if (!worker) {
    {
      // No worker will run finish_call, so without this the id and one of the eight places would
      // stay taken.
      std::lock_guard lock(pending_mutex_);
      pending_.erase(key);
    }
    return send_error(id, -32603, "Could not start MCP request worker");
  }
  return true;
}

// The mutex is released while sending, so slow output does not hold up other users of the map. The
// entry goes only after the send, which keeps the id from being reused while its answer is
// written. Comparing the flag pointer makes sure the entry is this call's own.
void StdioServer::finish_call(const Json& id, const std::string& key, const std::shared_ptr<std::atomic<bool>>& cancel,
                              const Result<Json, NativeError>& outcome) {
  bool answer = false;
  {
    std::lock_guard lock(pending_mutex_);
    auto it = pending_.find(key);
    answer = it != pending_.end() && it->second == cancel && !cancel->load();
  }
  // A cancelled call is never answered: the client has already moved on.
  if (answer) (void)send_result(id, tool_result(outcome));
  std::lock_guard lock(pending_mutex_);
  if (auto it = pending_.find(key); it != pending_.end() && it->second == cancel) pending_.erase(it);
}

// Ends with 0 only when input stops at a line boundary; a read error, an unfinished last line, an
// oversized line or failed output gives 1.
int serve_stdio(StdioServer& server, int in_fd) {
  std::string line;
  char buf[65536];
  int status = 0;
  for (;;) {
    // One read can bring several lines or a piece of one; `line` carries an unfinished piece into
    // the next round.
    const ssize_t n = ::read(in_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n == 0 && !line.empty())) {
      server.send_frame_error();
      status = 1;
      break;
    }
    if (n == 0) break;
    std::string_view got(buf, static_cast<std::size_t>(n));
    bool failed = false;
    while (!got.empty()) {
      const auto lf = got.find('\n');
      const auto take = lf == std::string_view::npos ? got.size() : lf + 1;
      // Tested before appending, so `line` never outgrows the limit: with 1,048,570 bytes held, a
      // piece of 6 fits and one of 7 fails.
      if (line.size() + take > kMaxFrame) {
        server.send_frame_error();
        failed = true;
        break;
      }
      line.append(got.substr(0, take));
      got.remove_prefix(take);
      if (lf == std::string_view::npos) break;
      line.pop_back();
      if (!server.handle_line(line)) {
        failed = true;
        break;
      }
      line.clear();
    }
    if (failed) {
      status = 1;
      break;
    }
  }
  server.cancel_all();
  return status;
}

// Returns only for another command line or for wrong usage (2); once serving, the process ends in
// here.
std::optional<int> run_stdio_from_arguments(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != "--mcp-stdio") return std::nullopt;
  if (argc != 4 || std::string_view(argv[2]) != "--socket" || argv[3][0] != '/') {
    std::fputs("Usage: Velmar --mcp-stdio --socket ABSOLUTE_PATH\n", stderr);
    return 2;
  }
  // A closed stdout must end the process with 1, not kill it silently.
  std::signal(SIGPIPE, SIG_IGN);
  const std::filesystem::path socket = argv[3];
  auto server = std::make_shared<StdioServer>(
      [socket](const std::string& tool, const Json& arguments, const std::atomic<bool>& cancel) {
        return socket_request(socket, tool, arguments, cancel);
      },
      [](const std::string& line) {
        return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
      });
  const int status = serve_stdio(*server, STDIN_FILENO);
  // _Exit neither flushes stdio nor runs static destructors, so workers still running do not meet
  // destroyed objects.
  std::fflush(stdout);
  // Calls still running are not waited for; their answers are not wanted.
  std::_Exit(status);
}

}  // namespace velmar::automation
