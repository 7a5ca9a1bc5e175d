#pragma once
// Removes the temporary archives that crashed backups left in a folder:
// ".velmar-backup-<pid>-<ns>-<n>.tmp" of this process (which runs only the
// current backup) or of a process that no longer exists. Everything else
// is kept, and every failure is ignored: the sweep is only housekeeping.
#include <string_view>

namespace velmar::backup {

void sweep_stale_temporaries(int dir);

// The writer's process id when `name` is a backup temporary name.
bool parse_backup_temporary(std::string_view name, unsigned long& pid);

}  // namespace velmar::backup
