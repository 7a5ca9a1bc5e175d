#include "automation/handoff_commands.hpp"

#include "automation/mcp_state.hpp"

namespace velmar::automation {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

// Only the interface drives the bridge: the permission table keeps other web
// views out, and the body refuses them again rather than trust one table.
// Every body answers from the one state; without it nothing can be relayed.
template <class Fn>
Answer with_state(CommandContext& ctx, const CommandArgs& args, Fn&& fn) {
  if (args.calling_window() != "main")
    return answer_error(NativeError::invalid("MCP controls belong to the main webview"));
  auto state = ctx.states().try_get<McpState>();
  if (!state) return answer_error(NativeError::invalid("MCP registry is unavailable"));
  auto out = fn(*state);
  if (!out) return answer_error(out.error());
  return Json(*out);
}

Answer mcp_status(CommandContext& ctx, const CommandArgs& args) {
  return with_state(ctx, args, [](McpState& s) -> Result<Json, NativeError> {
    VELMAR_TRY(Status status, s.status());
    return status.to_json();
  });
}

Answer mcp_connection(CommandContext& ctx, const CommandArgs& args) {
  return with_state(ctx, args, [](McpState& s) -> Result<Json, NativeError> {
    VELMAR_TRY(ClientCommand command, s.client_command());
    return command.to_json();
  });
}

Answer mcp_set_enabled(CommandContext& ctx, const CommandArgs& args) {
  return with_state(ctx, args, [&](McpState& s) -> Result<Json, NativeError> {
    VELMAR_TRY(Status status, s.enable(args.boolean("enabled")));
    return status.to_json();
  });
}

Answer mcp_set_ready(CommandContext& ctx, const CommandArgs& args) {
  return with_state(ctx, args, [&](McpState& s) { return s.ready(args.boolean("ready")); });
}

Answer mcp_claim_request(CommandContext& ctx, const CommandArgs& args) {
  return with_state(ctx, args, [&](McpState& s) { return s.claim(args.text("id"), args.unsigned_int("epoch")); });
}

Answer mcp_request_attention(CommandContext& ctx, const CommandArgs& args) {
  return with_state(ctx, args, [&](McpState& s) { return s.request_attention(args.text("id"), args.unsigned_int("epoch")); });
}

// `error` must be an object with text `code` and `message`; null or absent
// means none.
Answer mcp_respond(CommandContext& ctx, const CommandArgs& args) {
  return with_state(ctx, args, [&](McpState& s) -> Result<bool, NativeError> {
    std::optional<RpcError> error;
    if (args.has("error") && !args.json("error").is_null()) {
      const auto& e = args.json("error");
      if (!e.is_object() || !e.contains("code") || !e["code"].is_string() || !e.contains("message") ||
          !e["message"].is_string())
        return fail(NativeError::invalid("Invalid MCP response"));
      error = RpcError{e["code"].get<std::string>(), e["message"].get<std::string>()};
    }
    // Copied, not written out and parsed again: the result was parsed off
    // the main thread and can be large.
    Json result = args.has("result") ? convert_json<Json>(args.json("result")) : Json(nullptr);
    return s.respond(args.text("id"), args.unsigned_int("epoch"), result, error);
  });
}

}  // namespace

void register_automation_handlers(catalogue::HandlerTable& table) {
  table.main_thread(CommandId::mcp_status, mcp_status);
  table.main_thread(CommandId::mcp_connection, mcp_connection);
  table.main_thread(CommandId::mcp_set_enabled, mcp_set_enabled);
  table.main_thread(CommandId::mcp_set_ready, mcp_set_ready);
  table.main_thread(CommandId::mcp_claim_request, mcp_claim_request);
  table.main_thread(CommandId::mcp_request_attention, mcp_request_attention);
  table.main_thread(CommandId::mcp_respond, mcp_respond);
}

}  // namespace velmar::automation
