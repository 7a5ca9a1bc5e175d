#pragma once
// The update status record and the check loop that keeps it current.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/update/feed.hpp"
#include "app/update/update_state.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::update {

// The registered state (registering one if setup has not).
std::shared_ptr<UpdateState> state_of(catalogue::CommandContext& ctx);

// The update settings, when this build has them and runs from an
// installation it may replace; read afresh on every call.
std::optional<Config> config(const UpdateState& state);

UpdateStatus status_of(const UpdateState& state, const Manifest* manifest, std::optional<std::int64_t> checked_at,
                       std::optional<std::string> error);

// One check: fetch and verify the feed, store the new status and announce
// it with `update-status`. Without settings nothing is fetched or stored.
boost::asio::awaitable<UpdateStatus> check(catalogue::CommandContext& ctx);

struct LoopTimes {
  std::chrono::steady_clock::duration first = std::chrono::seconds(20);
  std::chrono::steady_clock::duration period = std::chrono::seconds(21'600);
};

// Spawns the check loop on the task runtime; it runs until the process ends.
void start_loop(catalogue::CommandContext& ctx, LoopTimes times = {});

}  // namespace velmar::update
