#pragma once
// The `--mcp-stdio` mode: a Model Context Protocol server over standard
// input and output that lists the workspace tools and relays each call to
// the running application's automation socket.
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "automation/request_line.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::automation {

inline constexpr std::size_t kMaxPendingCalls = 8;

class StdioServer : public std::enable_shared_from_this<StdioServer> {
 public:
  using Requester =
      std::function<Result<Json, NativeError>(const std::string& tool, const Json& arguments, const std::atomic<bool>& cancel)>;
  // Messages are written whole to `write_line` (line feed included); it
  // returns false when the output is gone.
  using Writer = std::function<bool(const std::string& line)>;

  // `response_limit` is smaller only in tests, which would otherwise build
  // answers of 64 MiB to reach it.
  StdioServer(Requester requester, Writer writer, std::size_t response_limit = kMaxResponseBytes);

  // Answers one input line. False when the output failed (the process ends).
  bool handle_line(std::string_view line);
  // Marks every pending call cancelled, so none of them answers.
  void cancel_all();
  // Sends the frame error for a broken or oversized input line.
  bool send_frame_error();

 private:
  bool send(const Json& message);
  bool send_error(const Json& id, int code, const std::string& message);
  bool send_result(const Json& id, Json result);
  bool start_call(const Json& id, const std::string& key, const std::string& tool, Json arguments);
  void finish_call(const Json& id, const std::string& key, const std::shared_ptr<std::atomic<bool>>& cancel,
                   const Result<Json, NativeError>& outcome);

  Requester requester_;
  Writer writer_;
  std::size_t response_limit_;
  std::mutex output_mutex_;
  std::mutex pending_mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> pending_;
  bool initialized_ = false;
  bool client_ready_ = false;
};

// The tool result of a finished call.
Json tool_result(const Result<Json, NativeError>& outcome);

// Reads JSON-RPC lines from `in` until it ends; the process exit code.
int serve_stdio(StdioServer& server, int in_fd);

// Claims the process when its first argument is `--mcp-stdio`: the exit code
// to end with. Absent for every other command line.
std::optional<int> run_stdio_from_arguments(int argc, char** argv);

}  // namespace velmar::automation
