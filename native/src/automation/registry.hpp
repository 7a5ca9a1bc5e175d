#pragma once
// The process-wide record of admitted automation requests and the switches
// that decide whether any are admitted: on/off, page ready, and the epoch
// that voids everything from before a page reload.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "automation/answer_channel.hpp"
#include "automation/socket_io.hpp"
#include "support/guarded.hpp"
#include "support/json.hpp"

namespace velmar::automation {

inline constexpr std::size_t kMaxPending = 8;

// The AI run a private endpoint belongs to. Current while its epoch is the
// registry's and its stop flag is clear.
struct RunContext {
  std::string request_id;
  Json owner;  // the run owner record, as the run gives it
  std::shared_ptr<std::atomic<bool>> stop;
  std::uint64_t epoch = 0;
  // The agent process the run started (a process_identity): only it and
  // its descendants, such as the tool server it starts, are served. Empty,
  // and so no one served, until the agent is started.
  std::shared_ptr<Guarded<std::string>> agent = std::make_shared<Guarded<std::string>>();

  bool current(std::uint64_t registry_epoch) const { return epoch == registry_epoch && !stop->load(); }
};

struct Pending {
  AnswerSender answer;
  std::optional<Clock::time_point> deadline;
  std::uint64_t epoch = 0;
  std::shared_ptr<RunContext> run;
  bool claimed = false;

  // Claimable and answerable for `epoch` at `now`.
  bool live(std::uint64_t given_epoch, Clock::time_point now) const;
};

struct CancelEvent {
  std::string id;
  std::uint64_t epoch = 0;
  Json to_json() const { return Json{{"id", id}, {"epoch", epoch}}; }
};

struct Registry {
  std::map<std::string, Pending> pending;
  std::set<std::string> pinned;
  std::uint64_t epoch = 0;
  bool enabled = false;
  bool ready = false;

  // Every entry leaves with `error`; one cancel event each.
  std::vector<CancelEvent> cancel_all(const RpcError& error);
  // The entries of one AI run leave with "The originating AI run ended"; their
  // run is stopped.
  std::vector<CancelEvent> cancel_run(const std::string& run_request_id);
};

// Shared by the state, every socket server and every connection thread. An
// operation that throws while holding it marks it unusable for good.
using SharedRegistry = std::shared_ptr<Guarded<Registry>>;

}  // namespace velmar::automation
