#pragma once
// A watched root renamed within its folder (a document renamed in a file
// manager) is followed to its new name, so the page sees a rename rather
// than the document going away.
#include <atomic>
#include <string>
#include <vector>

#include "watcher/snapshot.hpp"

namespace velmar::watcher {

// For each root that `previous` held and `scanned` lacks: when its folder now
// holds the same entry (device and inode) under another name, the root takes
// that name and `scanned` takes its entries. True when a root moved.
bool follow_moved_roots(std::vector<std::string>& roots, const Snapshot& previous, Snapshot& scanned, bool recursive,
                        const std::atomic<bool>& cancelled);

}  // namespace velmar::watcher
