/*
 * Answers the page's requests to check, preview and stop work in a coding workspace. Check and
 * preview parse their arguments first, then hand answer_coding_task a body that validates, takes
 * the workspace through the automation gate and starts the sandbox. A check keeps its lease until
 * the program has ended and its receipt is stored, while a preview answers once a detached worker
 * owns both server and lease. Stop meets them only through the shared flags: it raises those and
 * cancels the agent runs that hold the same ones.
 */
#include "coding/run_commands.hpp"

#include <algorithm>
#include <set>

#include "automation/mcp_state.hpp"
#include "coding/command_prelude.hpp"
#include "coding/lease.hpp"
#include "coding/preview_run.hpp"
#include "coding/stop.hpp"
#include "coding_checks/check.hpp"
#include "fs/pool_answer.hpp"
#include "support/start_thread.hpp"

namespace velmar::coding {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using coding_checks::ProjectCommand;
using RunResult = Result<Json, NativeError>;

// The limits are spelled out here and again in port_allowed, so a change to one needs the other.
constexpr const char* kPortRule = "Choose a local preview port from 1024 to 65535, excluding Velmar's port 1420";

// The automation gate: work on a workspace starts only while automation is
// on and the page has declared itself ready.
template <class Body>
auto through_gate(const StateRegistry& states, Body&& body) -> decltype(body()) {
  // Without a registered McpState the body does not run and the caller gets a cancellation, so the
  // body must return a Result that can hold a NativeError.
  auto mcp = states.try_get<automation::McpState>();
  if (!mcp) return fail(NativeError::cancelled());
  return mcp->with_ready_epoch([&](std::uint64_t) { return body(); });
}

boost::asio::awaitable<Answer> coding_workspace_check(CommandContext& ctx, CommandArgs args) {
  auto prelude = prepare(ctx, args);
  if (!prelude) co_return answer_error(prelude.error());
  auto command = coding_checks::command_from_json(args.json("command"));
  if (!command) co_return answer_error(command.error());
  StateRegistry& states = ctx.states();
  auto body = [p = std::move(*prelude), command = std::move(*command), token = args.text("token"),
               &states]() -> RunResult {
    // The owner is validated when the body runs, not when the command is parsed, so the answer
    // reflects the state at that moment.
    VELMAR_TRY_VOID(p.owner.validate(states));
    VELMAR_TRY_VOID(coding_checks::validate_command(command));
    auto settings = states.try_get<PreviewSettings>();
    if (!settings) return fail(NativeError::invalid("Coding checks unavailable"));
    // One flag serves both sides: reserve records it with the workspace, where stop finds it, and
    // the StopSignal built over it is what the running check watches.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto wake = std::make_shared<sandbox::StopSignal>(flag);
    // Only the reservation happens inside the gate; the check itself runs after it. The lease is a
    // local, so every return below this point gives the workspace back.
    VELMAR_TRY(CodingLease lease,
               through_gate(states, [&] { return reserve(*p.state, p.owner, token, flag, wake); }));
    VELMAR_TRY(auto receipt, coding_checks::run_check(lease.path(), command, settings->relay, *wake,
                                                                *steady_wait_clock()));
    // A working copy removed while its check ran leaves no result to trust.
    VELMAR_TRY_VOID(directory_identity(lease.path()));
    {
      // The workspace lock is taken only to store the receipt, not by this body around the run,
      // which may be long.
      std::lock_guard held(lease.workspace()->lock);
      lease.workspace()->state.check = receipt;
    }
    return coding_checks::receipt_to_json(receipt);
  };
  co_return co_await answer_coding_task(ctx, std::move(body));
}

// Takes the full 64-bit value so that the test comes before any narrowing: 66560 is refused here,
// whereas cast to 16 bits first it would become 1024 and pass.
bool port_allowed(std::uint64_t port) { return port >= 1024 && port <= 65535 && port != 1420; }

// Everything of a preview up to its worker: registration, the sandbox
// prepared and started on its reserved port, the worker running. Any
// failure drops the lease, which ends the "starting" receipt.
RunResult start_preview(const Prepared& p, const StateRegistry& states, const std::string& token,
                         const ProjectCommand& command, std::uint16_t port) {
  auto settings = states.try_get<PreviewSettings>();
  if (!settings) return fail(NativeError::invalid("Coding previews unavailable"));
  // Finding the workspace and registering the preview share one pass through the gate, so neither
  // happens while automation is off.
  VELMAR_TRY(auto registered, through_gate(states, [&]() -> Result<std::pair<PreviewLease, PreviewReceipt>, NativeError> {
               VELMAR_TRY(WorkspaceHandle handle, get(*p.state, p.owner, token));
               return register_preview(handle, port);
             }));
  PreviewLease lease = std::move(registered.first);
  const PreviewReceipt receipt = std::move(registered.second);
  // From registration on, a stop can reach this preview's flag; one that came already ends it
  // here, before any process is started.
  if (lease.flag()->load()) return fail(NativeError::cancelled());
  // Declared after the lease, so on an early return the preview is destroyed first and the
  // workspace is released only afterwards.
  std::unique_ptr<sandbox::Preview> preview;
  {
    // Held while the copy is prepared and the server started, and released before the lease moves
    // into the worker. A stop still gets through, as it takes stop_lock instead.
    std::lock_guard held(lease.workspace()->lock);
    VELMAR_TRY(auto prepared, coding_checks::prepare(lease.workspace()->state.path / "project", command));
    sandbox::Limits limits;
    // Only the time limit differs from the sandbox's defaults.
    limits.time_limit = kPreviewLife;
    VELMAR_TRY(preview, sandbox::Preview::start(std::move(prepared.profile), prepared.program, port,
                                                 settings->relay, *settings->clock, limits));
  }
  // The closure takes over the preview and the lease, so neither may be used here afterwards. The
  // id is copied because the receipt is still needed for the answer, and the shared clock stays
  // alive as long as the thread holds it.
  VELMAR_TRY(std::thread worker,
             start_thread("velmar-coding-preview",
                          [preview = std::move(preview), lease = std::move(lease), id = receipt.id,
                           clock = settings->clock]() mutable {
                            supervise(std::move(preview), std::move(lease), std::move(id), std::move(clock));
                          }));
  worker.detach();
  // This is the receipt as made at registration; later changes by the worker do not show in this
  // answer.
  return preview_to_json(receipt);
}

boost::asio::awaitable<Answer> coding_workspace_preview(CommandContext& ctx, CommandArgs args) {
  auto prelude = prepare(ctx, args);
  if (!prelude) co_return answer_error(prelude.error());
  auto command = coding_checks::command_from_json(args.json("command"));
  if (!command) co_return answer_error(command.error());
  StateRegistry& states = ctx.states();
  auto body = [p = std::move(*prelude), command = std::move(*command), token = args.text("token"),
               port = args.unsigned_int("port"), &states]() -> RunResult {
    VELMAR_TRY_VOID(p.owner.validate(states));
    VELMAR_TRY_VOID(coding_checks::validate_command(command));
    // Must stay ahead of the cast to 16 bits in the next statement.
    if (!port_allowed(port)) return fail(NativeError::invalid(kPortRule));
    return start_preview(p, states, token, command, static_cast<std::uint16_t>(port));
  };
  co_return co_await answer_coding_task(ctx, std::move(body));
}

// The agent runs that registered pending automation requests under one of
// `flags` (their stop flag is the one they hold the workspace with).
std::set<std::string> runs_with_flags(automation::McpState& mcp, const std::vector<CodingFlag>& flags) {
  auto ids = mcp.registry()->with([&](automation::Registry& r) {
    std::set<std::string> out;
    // The match is on the flag itself, not on whether it is raised. A run with several pending
    // requests appears once, as the ids form a set.
    for (const auto& [id, pending] : r.pending)
      if (pending.run && std::find(flags.begin(), flags.end(), pending.run->stop) != flags.end())
        out.insert(pending.run->request_id);
    return out;
  });
  // If the registry cannot be read, no run is cancelled, but the flags raised before stay raised.
  return ids ? std::move(*ids) : std::set<std::string>{};
}

// On the main thread: only flags are raised, nothing is waited for. The
// owner must match the one that selected the workspace in all five fields,
// which `stop` checks as `get` does; its files were checked at selection.
Answer coding_workspace_stop(CommandContext& ctx, const CommandArgs& args) {
  auto prelude = prepare(ctx, args);
  if (!prelude) return answer_error(prelude.error());
  if (auto ids = prelude->owner.validate_ids(); !ids) return answer_error(ids.error());
  auto raised = stop(*prelude->state, prelude->owner, args.text("token"));
  if (!raised) return answer_error(raised.error());
  // Tests the flags and not `newly`, so a repeated stop still cancels runs whose flag was already
  // up.
  if (auto mcp = ctx.states().try_get<automation::McpState>(); mcp && !raised->flags.empty())
    for (const auto& id : runs_with_flags(*mcp, raised->flags)) mcp->cancel_run(id);
  // True when this call raised at least one flag; a second stop of the same work answers false.
  return Json(raised->newly);
}

}  // namespace

void register_run_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::coding_workspace_check, coding_workspace_check);
  table.task(CommandId::coding_workspace_preview, coding_workspace_preview);
  table.main_thread(CommandId::coding_workspace_stop, coding_workspace_stop);
}

}  // namespace velmar::coding
