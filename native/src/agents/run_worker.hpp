#pragma once
// One agent turn for the interface: the run is admitted through the ready
// gate, gets its own private automation endpoint, streams its events to
// the window while the agent works, and answers only if it still belongs
// to the interface at the end. Everything it took is released on every
// path.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agents/generate.hpp"
#include "agents/run_registry.hpp"
#include "agents/terminal.hpp"
#include "automation/mcp_state.hpp"

namespace velmar::agents {

// The agent runs' share of the application, registered at start-up.
struct AgentSettings {
  RunServices services;
  std::filesystem::path config_directory;  // empty: not known
  std::shared_ptr<TerminalLauncher> terminal;
};

struct RunInput {
  Provider provider = Provider::OpenAi;
  std::optional<std::string> model;
  Effort effort = Effort::Auto;
  std::string prompt;
  std::string request_id;
  RunOwner owner;
  std::optional<std::string> project_token;
};

// The four steps that pass through the ready gate.
Result<std::pair<std::uint64_t, Lease>, NativeError> reserve_run(automation::McpState& mcp, AiState& ai,
                                                                 const std::string& request_id, const RunOwner& owner);
Result<Ok, NativeError> deliver_event(automation::McpState& mcp, AiState& ai, const ActiveRun& run,
                                      Guarded<EventBudget>& budget, const LiveEvent& event);
Result<Ok, NativeError> confirm_run(automation::McpState& mcp, AiState& ai, const ActiveRun& run);
Result<std::pair<CancelFlag, std::uint64_t>, NativeError> lend_run_token(automation::McpState& mcp, AiState& ai,
                                                                         const std::string& request_id,
                                                                         const RunOwner& owner);

// The `Reply` of one turn: text, provider, continuation, streaming.
Result<Json, NativeError> run_turn(automation::McpState& mcp, AiState& ai, const AgentSettings& settings,
                                   const RunInput& input);

// Stops every agent run and its pending automation requests. Never fails.
void cancel_all(const StateRegistry& states);
// At exit: stops everything, waits up to 2 s for the runs to end, then
// removes the kept sign-in folders that are still the same folders.
void shutdown(const StateRegistry& states, std::chrono::milliseconds wait = std::chrono::seconds(2));

}  // namespace velmar::agents
