#pragma once
// A depth-first, pre-order walk of one tree that never follows symbolic
// links, in the order the system lists each directory, holding at most ten
// directory handles open. Every folder is opened relative to the open folder
// above it, one component at a time, so a folder swapped for a link while
// the walk runs is not entered and the walk cannot leave its root.
// Searches and watchers both walk with it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "fs/entry_at.hpp"

namespace velmar::search {

enum class EntryKind { File, Directory, Symlink, Other };

struct WalkEntry {
  std::string_view path;  // the root joined with the relative path
  std::string_view name;  // the last component
  std::size_t depth;      // 0 for the root
  EntryKind kind;
  // The errno when the walk failed on this entry (an unreadable directory,
  // a vanished root); kind is then meaningless.
  int error = 0;
  // The folder holding the entry, open while the visitor runs, for *at
  // calls on `name`; -1 on an entry that reports an error.
  int dir = -1;
  // Which folder `dir` is, so a visitor can tell folders apart without
  // inspecting the descriptor for every entry.
  EntryIdentity folder{};
};

enum class WalkStep { Continue, SkipChildren, Stop };

struct WalkOptions {
  std::size_t max_depth;
  // Directories on another device than the root are listed but not entered.
  bool same_device = false;
};

// Walks the entry `name` of the open folder `parent` (shown as `root`);
// `parent` stays open for the whole walk. Returns false when the visitor
// stopped the walk.
bool walk_tree_at(int parent, const std::string& name, const std::string& root, const WalkOptions& options,
                  const std::function<WalkStep(const WalkEntry&)>& visit);
// The same for a root named by path, whose parent folder is opened by path.
bool walk_tree(const std::string& root, const WalkOptions& options,
               const std::function<WalkStep(const WalkEntry&)>& visit);

}  // namespace velmar::search
