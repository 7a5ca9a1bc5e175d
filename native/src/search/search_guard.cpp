/*
 * Limits how many searches run at once and lets a running one be cancelled by its request id.
 * SearchGuard::begin claims a slot and registers a cancel flag; the guard's destructor undoes
 * both, and cancel_search sets the flag from outside.
 */
#include "search/search_guard.hpp"

#include <unordered_map>

#include "support/guarded.hpp"

namespace velmar::search {

namespace {

using Registry = Guarded<std::unordered_map<std::string, CancelFlag>>;

// ACTIVE_SEARCHES and ACTIVE_WORKERS.
Registry& active_searches() {
  static Registry registry;
  return registry;
}
// Counted apart from the map, because two searches under one id share a single entry but hold two
// slots.
std::atomic<unsigned> active_workers{0};

NativeError poisoned() { return NativeError::invalid("Search registry is poisoned"); }

}  // namespace

Result<SearchGuard, NativeError> SearchGuard::begin(std::string request_id) {
  if (request_id.empty() || request_id.size() > 256)
    return fail(NativeError::invalid("Search request ID must contain between 1 and 256 bytes"));
  // Adding first and testing the old value keeps two callers from both taking the last slot: with
  // two running, a third reads 2 and takes its addition back.
  if (active_workers.fetch_add(1) >= kMaxSearches) {
    active_workers.fetch_sub(1);
    return fail(NativeError::busy("Search"));
  }
  auto flag = std::make_shared<std::atomic<bool>>(false);
  const auto inserted = active_searches().with([&](auto& map) {
    // A newer search under the same id cancels the older one.
    auto [it, fresh] = map.try_emplace(request_id, flag);
    if (!fresh) {
      it->second->store(true);
      it->second = flag;
    }
    return true;
  });
  // No guard exists yet to give the slot back.
  if (!inserted) {
    active_workers.fetch_sub(1);
    return fail(poisoned());
  }
  return SearchGuard(std::move(request_id), std::move(flag));
}

// The moved-from flag is null, so the source's destructor returns early and the slot is released
// once.
SearchGuard::SearchGuard(SearchGuard&& other) noexcept
    : request_id_(std::move(other.request_id_)), flag_(std::move(other.flag_)) {}

SearchGuard::~SearchGuard() {
  if (!flag_) return;
  active_searches().with([&](auto& map) {
    // Comparing flags keeps an older search from removing the entry of a newer one that took over
    // its id.
    if (const auto it = map.find(request_id_); it != map.end() && it->second == flag_) map.erase(it);
    return true;
  });
  active_workers.fetch_sub(1);
}

Result<bool, NativeError> cancel_search(const std::string& request_id) {
  const auto found = active_searches().with([&](auto& map) {
    const auto it = map.find(request_id);
    if (it == map.end()) return false;
    it->second->store(true);
    return true;
  });
  if (!found) return fail(poisoned());
  return *found;
}

}  // namespace velmar::search
