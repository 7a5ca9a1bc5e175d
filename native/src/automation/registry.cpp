/*
 * Decides whether a pending request may still be acted on and cancels requests in bulk, answering
 * each before its entry goes; callers hold the registry lock and send out the returned events.
 */
#include "automation/registry.hpp"

namespace velmar::automation {

bool Pending::live(std::uint64_t given_epoch, Clock::time_point now) const {
  if (epoch != given_epoch) return false;
  // The deadline itself is already too late; an absent one never expires.
  if (deadline && now >= *deadline) return false;
  return !run || run->current(given_epoch);
}

std::vector<CancelEvent> Registry::cancel_all(const RpcError& error) {
  std::vector<CancelEvent> events;
  for (auto& [id, entry] : pending) {
    entry.answer.send(error);
    events.push_back({id, entry.epoch});
  }
  pending.clear();
  return events;
}

std::vector<CancelEvent> Registry::cancel_run(const std::string& run_request_id) {
  std::vector<CancelEvent> events;
  for (auto it = pending.begin(); it != pending.end();) {
    if (!it->second.run || it->second.run->request_id != run_request_id) {
      ++it;
      continue;
    }
    // Stopped before the answer goes out, so the run is no longer current when its caller hears of
    // it.
    it->second.run->stop->store(true);
    it->second.answer.send(RpcError{"cancelled", "The originating AI run ended"});
    events.push_back({it->first, it->second.epoch});
    it = pending.erase(it);
  }
  return events;
}

}  // namespace velmar::automation
