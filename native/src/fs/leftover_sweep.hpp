#pragma once
// Removes what writers killed mid-way left in a folder: entries named
// ".velmar-<label>-<pid>-<ns>-<n><suffix>" (the write kit's fresh names) of
// a process that no longer exists, and, for work this process runs one at
// a time, of this process too. Everything else is kept: only our own names
// of the expected kind, looked at and removed through the folder's
// descriptor without following a link. Every failure is ignored: the sweep
// is only housekeeping.
#include <string_view>

namespace velmar {

struct LeftoverKind {
  std::string_view label;   // "backup" for ".velmar-backup-…"
  std::string_view suffix;  // ".tmp" for a temporary file; none for a folder
  bool folder = false;      // a folder tree rather than a regular file
  // This process runs only one such piece of work at a time, so its own
  // entries are leftovers too.
  bool own_process = false;
};

void sweep_leftovers(int dir, const LeftoverKind& kind);

// The writer's process id when `name` is a leftover name of `kind`.
bool parse_leftover_name(std::string_view name, const LeftoverKind& kind, unsigned long& pid);

}  // namespace velmar
