/*
 * Switches the automation bridge on and off and carries out the page's side of a request: claim,
 * optionally ask for attention, then respond. All of these work on the registry shared with the
 * connection code, and a change of switch or page moves the epoch on, so that calls made for an
 * earlier epoch are refused. Cancelled requests are answered under the registry lock, and the page
 * is told after it is released. A failed result means the registry is unusable or the input
 * invalid, while a plain false means the request can no longer be acted on.
 */
#include "automation/mcp_state.hpp"

#include <cstdio>
#include <cstdlib>

#include "automation/emit.hpp"

namespace velmar::automation {

namespace {
const RpcError kSessionEnded{"cancelled", "Renderer session ended"};
}  // namespace

Json Status::to_json() const {
  Json j{{"supported", true}, {"enabled", enabled}, {"ready", ready}, {"epoch", epoch}, {"protocolVersion", 1}};
  if (socket_path) j["socketPath"] = *socket_path;
  if (descriptor_path) j["descriptorPath"] = *descriptor_path;
  return j;
}

Json ClientCommand::to_json() const {
  return {{"command", command}, {"args", {"--mcp-stdio", "--socket", socket_path}}, {"socketPath", socket_path}};
}

McpState::McpState(std::shared_ptr<PagePort> page, Options options)
    : page_(std::move(page)), options_(std::move(options)) {}

McpState::~McpState() = default;

Result<Status, NativeError> McpState::enable(bool on) {
  // Held across the server's start and stop, so two switches run in turn; a
  // switch that throws part-way leaves the slot refused from then on.
  auto switched = server_slot_.with([&](std::unique_ptr<Server>& server) -> Result<Ok, NativeError> {
    if (on) {
      if (!server) {
        // The per-user folder above the endpoint's own is held to the same rule.
        const auto dir = options_.socket_path.parent_path();
        // For /run/user/1000/velmar/mcp-release the parent is named "velmar" and is created or
        // checked first. For /tmp/velmar-mcp-1000-release the parent is /tmp, which is left alone.
        if (dir.has_parent_path() && dir.parent_path().filename() == "velmar")
          VELMAR_TRY_VOID(private_directory(dir.parent_path()));
        VELMAR_TRY(server, Server::start_at(page_, registry_, options_.descriptor_path, options_.socket_path,
                                            nullptr, options_.limits));
      }
      auto done = registry_->with([](Registry& r) {
        // Switching on twice keeps the epoch, so requests already pending survive the second call.
        if (!r.enabled) {
          r.enabled = true;
          ++r.epoch;
        }
        return true;
      });
      if (!done) return fail(unavailable());
    } else {
      // Admission is closed and the pending requests are answered before the server goes, so their
      // connections can still pass on the reason. From epoch 4, switching off gives 5 and on again
      // 6, so a late response for 4 is refused.
      auto cancelled = registry_->with([](Registry& r) {
        r.enabled = false;
        ++r.epoch;
        return r.cancel_all(kSessionEnded);
      });
      if (!cancelled) return fail(unavailable());
      emit_cancelled(*page_, *cancelled);
      cancel_ai_work();
      server.reset();
    }
    return Ok{};
  });
  // The outer result tells whether the slot could be used at all; the inner one, unpacked next, is
  // the error of the switch itself.
  if (!switched) return fail(NativeError::invalid("MCP server is unavailable"));
  VELMAR_TRY_VOID(std::move(*switched));
  emit_status();
  return status();
}

Result<std::uint64_t, NativeError> McpState::ready(bool ready) {
  std::uint64_t epoch = 0;
  auto cancelled = registry_->with([&](Registry& r) {
    // Cancel events still carry the old epoch, because each takes it from its entry and not from
    // the registry.
    ++r.epoch;
    auto events = r.cancel_all(kSessionEnded);
    r.ready = ready;
    epoch = r.epoch;
    return events;
  });
  if (!cancelled) return fail(unavailable());
  // Called after the registry lock is released, since cancel_run takes that same lock.
  cancel_ai_work();
  emit_cancelled(*page_, *cancelled);
  emit_status();
  return epoch;
}

Result<Status, NativeError> McpState::status() {
  auto status = registry_->with([&](Registry& r) {
    Status s{r.enabled, r.ready, r.epoch, std::nullopt, std::nullopt};
    // The paths are told only while automation is on.
    if (r.enabled) {
      s.socket_path = display_path(options_.socket_path);
      s.descriptor_path = display_path(options_.descriptor_path);
    }
    return s;
  });
  if (!status) return fail(unavailable());
  return *status;
}

Result<ClientCommand, NativeError> McpState::client_command() const {
  if (!options_.own_executable) return fail(NativeError::invalid("Velmar's executable is unknown"));
  VELMAR_TRY(std::filesystem::path executable, options_.own_executable());
  return ClientCommand{display_path(executable), display_path(options_.socket_path)};
}

// Takes the registry lock through status(), so it is called outside any registry operation.
void McpState::emit_status() {
  if (!page_->has_main_window()) return;
  if (auto s = status()) (void)page_->emit("mcp-status", s->to_json());
}

Result<bool, NativeError> McpState::claim(const std::string& id, std::uint64_t epoch) {
  auto claimed = registry_->with([&](Registry& r) {
    if (!r.enabled || !r.ready || r.epoch != epoch) return false;
    auto it = r.pending.find(id);
    // The first claim wins: a second one for the same id gets false, as does one after the
    // deadline or after the run has stopped.
    if (it == r.pending.end() || it->second.claimed || !it->second.live(epoch, Clock::now())) return false;
    it->second.claimed = true;
    return true;
  });
  if (!claimed) return fail(unavailable());
  return *claimed;
}

Result<bool, NativeError> McpState::request_attention(const std::string& id, std::uint64_t epoch) {
  bool pinned_now = false;
  auto known = registry_->with([&](Registry& r) {
    auto it = r.pending.find(id);
    if (it == r.pending.end() || it->second.epoch != epoch || !it->second.claimed) return false;
    // An outside tool's request now waits for the user, however long; an AI
    // run's keeps its deadline, since the run itself is bounded.
    if (!it->second.run) it->second.deadline.reset();
    std::fprintf(stderr, "Velmar MCP: request %s is waiting for Allow\n", id.c_str());
    // When the system cannot tell the focus, the window counts as unfocused and is pinned.
    if (!page_->has_main_window() || page_->main_window_focused().value_or(false)) return true;
    // Raised for the first pin only, matching unpin: with A and B pinned, ending A leaves the
    // window up and ending B lowers it.
    if (r.pinned.empty()) page_->set_main_window_above(true);
    r.pinned.insert(id);
    pinned_now = true;
    return true;
  });
  if (!known) return fail(unavailable());
  if (pinned_now) page_->request_attention();
  return *known;
}

Result<bool, NativeError> McpState::respond(const std::string& id, std::uint64_t epoch, const Json& result,
                                            const std::optional<RpcError>& error) {
  // The limits are in bytes and inclusive: a code of 64 bytes passes, one of 65 is refused.
  if (error && (!result.is_null() || error->code.size() > 64 || error->message.size() > 2048))
    return fail(NativeError::invalid("Invalid MCP response"));
  Outcome outcome = error ? Outcome(*error) : Outcome(result);
  auto sent = registry_->with([&](Registry& r) {
    auto it = r.pending.find(id);
    if (it == r.pending.end() || !r.enabled || !r.ready || r.epoch != epoch || !it->second.claimed ||
        !it->second.live(epoch, Clock::now()))
      return false;
    // Moved out before the erase, which would otherwise destroy the sender needed on the next
    // line. A second response finds no entry and gets false.
    Pending entry = std::move(it->second);
    r.pending.erase(it);
    return entry.answer.send(std::move(outcome));
  });
  if (!sent) return fail(unavailable());
  return *sent;
}

void McpState::cancel_run(const std::string& run_request_id) {
  auto cancelled = registry_->with([&](Registry& r) { return r.cancel_run(run_request_id); });
  if (cancelled) emit_cancelled(*page_, *cancelled);
}

void McpState::start_from_environment() {
  const char* value = std::getenv("VELMAR_MCP_ENABLED");
  // An exact match: "true" or "01" leaves automation off.
  if (!value || std::string_view(value) != "1") return;
  if (auto on = enable(true); !on)
    std::fprintf(stderr, "Velmar: local automation could not start: %s\n", on.error().text().c_str());
}

}  // namespace velmar::automation
