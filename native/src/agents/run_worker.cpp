/*
 * Carries one agent turn from its reservation to its reply, and stops turns that are running. A
 * turn takes an epoch and a lease at the start; its events and its final reply are then checked
 * against them inside the ready gate, so a run that lost its place ends with a cancelled error.
 * One flag is shared by the run's endpoint, workspace and agent request. Stopping sets that flag
 * and leaves the worker to release what it holds.
 */
#include "agents/run_worker.hpp"

#include <thread>

#include "agents/run_directory.hpp"
#include "automation/run_endpoint.hpp"
#include "coding/lease.hpp"
#include "coding/stop.hpp"
#include "media/image_jobs.hpp"
#include "narration/job_registry.hpp"

namespace velmar::agents {

// The epoch goes back with the lease because deliver_event and confirm_run later compare it with
// the gate's current one. A failed reservation returns its error and no lease.
Result<std::pair<std::uint64_t, Lease>, NativeError> reserve_run(automation::McpState& mcp, AiState& ai,
                                                                 const std::string& request_id, const RunOwner& owner) {
  return mcp.with_ready_epoch([&](std::uint64_t epoch) -> Result<std::pair<std::uint64_t, Lease>, NativeError> {
    VELMAR_TRY(Lease lease, ai.reserve(request_id, owner, epoch));
    return std::pair<std::uint64_t, Lease>(epoch, std::move(lease));
  });
}

Result<Ok, NativeError> deliver_event(automation::McpState& mcp, AiState& ai, const ActiveRun& run,
                                      Guarded<EventBudget>& budget, const LiveEvent& event) {
  return mcp.with_ready_epoch([&](std::uint64_t epoch) -> Result<Ok, NativeError> {
    if (epoch != run.epoch || !ai.owns(run.request_id, run.owner, run.epoch, run.flag))
      return fail(NativeError::cancelled());
    // The sequence number is taken and the event emitted within one budget access. The result has
    // two layers: no value when the budget could not be used, false when the event was refused or
    // the page did not take it. Both end as cancelled.
    auto sent = budget.with([&](EventBudget& b) {
      auto sequence = b.accept(event.kind, event.text.size());
      if (!sequence) return false;
      const Json payload = {{"requestId", run.request_id},
                            {"owner", run.owner.to_json()},
                            {"sequence", *sequence},
                            {"kind", event.kind},
                            {"text", event.text}};
      return mcp.page()->emit("ai-run-event", payload);
    });
    if (!sent || !*sent) return fail(NativeError::cancelled());
    return Ok{};
  });
}

// Makes the same test as deliver_event but sends nothing. A run reserved under epoch 4 is refused
// once the gate reports 5, even if its flag is still clear.
Result<Ok, NativeError> confirm_run(automation::McpState& mcp, AiState& ai, const ActiveRun& run) {
  return mcp.with_ready_epoch([&](std::uint64_t epoch) -> Result<Ok, NativeError> {
    if (epoch != run.epoch || !ai.owns(run.request_id, run.owner, run.epoch, run.flag))
      return fail(NativeError::cancelled());
    return Ok{};
  });
}

Result<std::pair<CancelFlag, std::uint64_t>, NativeError> lend_run_token(automation::McpState& mcp, AiState& ai,
                                                                         const std::string& request_id,
                                                                         const RunOwner& owner) {
  return mcp.with_ready_epoch([&](std::uint64_t epoch) -> Result<std::pair<CancelFlag, std::uint64_t>, NativeError> {
    // The flag is looked up under the same epoch that is returned, so the pair belongs together.
    VELMAR_TRY(CancelFlag flag, ai.image_cancellation(request_id, owner, epoch));
    return std::pair<CancelFlag, std::uint64_t>(std::move(flag), epoch);
  });
}

Result<Json, NativeError> run_turn(automation::McpState& mcp, AiState& ai, const AgentSettings& settings,
                                   const RunInput& input) {
  VELMAR_TRY_VOID(input.owner.validate(*settings.services.states));
  VELMAR_TRY(auto reserved, reserve_run(mcp, ai, input.request_id, input.owner));
  // Declared before the endpoint and the workspace, so it is destroyed last on every return. The
  // run therefore stays registered until both are released, which shutdown relies on when it waits
  // for the count to reach zero.
  Lease lease = std::move(reserved.second);
  const ActiveRun run{input.request_id, input.owner, lease.flag(), reserved.first};
  VELMAR_TRY(auto endpoint,
             automation::RunEndpoint::open(mcp, input.request_id, input.owner.to_json(), run.epoch, run.flag));
  // Declared after the endpoint, so it is released before it.
  std::optional<coding::CodingLease> workspace;
  if (input.project_token) {
    auto state = settings.services.states->try_get<coding::CodingState>();
    if (!state) return fail(NativeError::invalid("Coding workspaces unavailable"));
    VELMAR_TRY(coding::CodingLease leased, coding::reserve(*state, input.owner, *input.project_token, run.flag));
    workspace.emplace(std::move(leased));
  }
  if (settings.config_directory.empty())
    return fail(NativeError::invalid("Locate AI runtime state: the configuration folder is unknown"));
  Guarded<EventBudget> budget;
  TurnRequest request{input.provider,
                      input.model,
                      input.effort,
                      input.prompt,
                      endpoint->socket_path(),
                      run.flag,
                      input.owner,
                      settings.config_directory,
                      [&](const LiveEvent& event) {
                        // The sink returns nothing, so a refused event is reported through the
                        // run's flag: the 16,385th event gets no sequence number, delivery fails
                        // and the flag is set. It captures locals by reference and must not be
                        // called after this function returns.
                        if (!deliver_event(mcp, ai, run, budget, event)) run.flag->store(true);
                      },
                      workspace ? std::optional<std::filesystem::path>(workspace->path()) : std::nullopt,
                      [&endpoint](pid_t agent) { endpoint->bind_agent(agent); }};
  VELMAR_TRY(TurnResult turn, generate(request, settings.services));
  // The agent may finish after the page changed or the run was cancelled, so ownership is tested
  // again before the text is handed over.
  VELMAR_TRY_VOID(confirm_run(mcp, ai, run));
  return Json{{"text", turn.text},
              {"provider", std::string(conversations::provider_name(input.provider))},
              {"continuation", turn.continuation},
              {"streaming", turn.streaming}};
}

void cancel_all(const StateRegistry& states) {
  // Image jobs first: one may outlive the run that started it. The app stops
  // dictation and read-back beside this (app::cancel_ai_work). Checks and
  // previews stop even when no agent run was ever possible.
  media::cancel_all(states);
  coding::stop_all(states);
  // Narrations only see their flags set; each ends itself within 100 ms.
  narration::cancel_all(states);
  auto ai = states.try_get<AiState>();
  if (!ai) return;
  // Read before the flags are set: a run that ends quickly could leave the table first, and its
  // pending automation requests would then be missed.
  const auto ids = ai->active_ids();
  (void)ai->cancel(std::nullopt);
  if (auto mcp = states.try_get<automation::McpState>())
    for (const auto& id : ids) mcp->cancel_run(id);
}

void shutdown(const StateRegistry& states, std::chrono::milliseconds wait) {
  cancel_all(states);
  auto ai = states.try_get<AiState>();
  if (!ai) return;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto count = ai->active_count();
    // An unusable table ends the wait at once, as there is nothing to count. With the default 2 s
    // and 20 ms pauses, this loops about 100 times at most.
    if (!count || *count == 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Runs even when the deadline passed with runs still active. Taking the list empties it, so a
  // second call finds no folder to remove.
  if (auto kept = ai->take_kept_folders())
    for (const auto& folder : *kept) remove_if_same(folder);
}

}  // namespace velmar::agents
