#pragma once
// The events that one pass sends: the differences between two snapshots,
// with renames paired by identity, and their JSON payload.
#include <cstddef>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "watcher/snapshot.hpp"

namespace velmar::watcher {

struct NativeWatchEvent {
  enum class Kind { CreateFile, CreateFolder, ModifyData, ModifyRename, RemoveFile, RemoveFolder } kind;
  std::vector<std::string> paths;
};

NativeWatchEvent create_event(std::string path, bool is_folder);
NativeWatchEvent remove_event(std::string path, bool is_folder);

// In sending order: renames, removals (deepest first), creations
// (shallowest first), changes in place (in path order), then changes of
// renamed files at their new paths (in path order).
std::vector<NativeWatchEvent> compare_snapshots(const Snapshot& old_snapshot, const Snapshot& new_snapshot);

// The most events one envelope carries: a burst of outside changes (a
// checkout, a sync, a folder copied in) reaches the page as a few bridge
// events, each small enough to parse at once.
inline constexpr std::size_t kEventsPerBatch = 1000;

// The payloads of "velmar-native-watch-event": a pass's events in order,
// at most kEventsPerBatch to an envelope; none for an empty pass.
std::vector<Json> batch_envelopes(const std::string& watch_id, const std::vector<NativeWatchEvent>& events);
Json error_envelope(const std::string& watch_id, const std::string& message);

}  // namespace velmar::watcher
