#pragma once
// The automation bridge of this process: the registry of pending requests,
// its switches, the shared socket server, and the hand-off operations the
// interface calls (claim, attention, respond).
#include <functional>
#include <memory>

#include "automation/page_port.hpp"
#include "automation/registry.hpp"
#include "automation/socket_server.hpp"
#include "support/guarded.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::automation {

struct Status {
  bool enabled = false;
  bool ready = false;
  std::uint64_t epoch = 0;
  std::optional<std::string> socket_path;
  std::optional<std::string> descriptor_path;
  Json to_json() const;
};

// What an outside MCP client runs to reach this app: this executable in its
// stdio mode, pointed at the shared socket.
struct ClientCommand {
  std::string command;
  std::string socket_path;
  // {"command": E, "args": ["--mcp-stdio", "--socket", S], "socketPath": S}
  Json to_json() const;
};

class McpState {
 public:
  struct Options {
    std::filesystem::path descriptor_path;  // <config>/mcp/desktop.json
    std::filesystem::path socket_path;      // shared_socket_path() in the app
    ServerLimits limits;
    // Stops every AI run of the application; called on every switch-off and
    // every page-readiness change. Set by the run owner.
    std::function<void()> cancel_ai_work;
    // This process's executable as the system resolves it; unset, the
    // connection cannot be told.
    std::function<Result<std::filesystem::path, NativeError>()> own_executable;
  };
  McpState(std::shared_ptr<PagePort> page, Options options);
  ~McpState();

  Result<Status, NativeError> enable(bool on);
  // Every call starts a new epoch and cancels every pending request.
  Result<std::uint64_t, NativeError> ready(bool ready);
  Result<Status, NativeError> status();
  // Known whether automation is on or off: a client can be set up first.
  Result<ClientCommand, NativeError> client_command() const;
  void emit_status();

  Result<bool, NativeError> claim(const std::string& id, std::uint64_t epoch);
  Result<bool, NativeError> request_attention(const std::string& id, std::uint64_t epoch);
  // `error` wins over `result`; giving both is refused.
  Result<bool, NativeError> respond(const std::string& id, std::uint64_t epoch, const Json& result,
                                    const std::optional<RpcError>& error);

  // Runs `body(epoch)` under the registry lock while automation is on and the
  // page ready; otherwise `cancelled` and the body does not run. The body must
  // not call back into the bridge.
  template <class Body>
  auto with_ready_epoch(Body&& body) -> decltype(body(std::uint64_t{})) {
    std::optional<std::uint64_t> epoch;
    std::optional<decltype(body(std::uint64_t{}))> out;
    auto ran = registry_->with([&](Registry& r) {
      if (r.enabled && r.ready) out.emplace(body(r.epoch));
      return true;
    });
    if (!ran) return fail(unavailable());
    if (!out) return fail(NativeError::cancelled());
    return std::move(*out);
  }

  // Removes the pending requests of one AI run, stopping the run; one
  // "mcp-cancel" each.
  void cancel_run(const std::string& run_request_id);

  // Switches on at start-up when VELMAR_MCP_ENABLED is exactly "1".
  void start_from_environment();
  void shutdown() { (void)enable(false); }

  const SharedRegistry& registry() const { return registry_; }
  const std::shared_ptr<PagePort>& page() const { return page_; }
  const Options& options() const { return options_; }

 private:
  static NativeError unavailable() { return NativeError::invalid("MCP registry is unavailable"); }
  void cancel_ai_work() {
    if (options_.cancel_ai_work) options_.cancel_ai_work();
  }

  std::shared_ptr<PagePort> page_;
  Options options_;
  SharedRegistry registry_ = std::make_shared<Guarded<Registry>>();
  // Taken before the registry lock, never after.
  Guarded<std::unique_ptr<Server>> server_slot_;
};

}  // namespace velmar::automation
