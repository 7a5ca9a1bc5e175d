#pragma once
// The events that one pass sends: the differences between two snapshots,
// with renames paired by identity, and their JSON payload.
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
// (shallowest first), changes in place (in path order).
std::vector<NativeWatchEvent> compare_snapshots(const Snapshot& old_snapshot, const Snapshot& new_snapshot);

// The payloads of "velmar-native-watch-event".
Json event_envelope(const std::string& watch_id, const NativeWatchEvent& event);
Json error_envelope(const std::string& watch_id, const std::string& message);

}  // namespace velmar::watcher
