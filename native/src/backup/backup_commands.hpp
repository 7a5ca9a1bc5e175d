#pragma once
// The page's backup commands: create_backup_v2, cancel_backup,
// backup_folder_usage_v1 and pick_backup_destination_grant.
#include <filesystem>
#include <vector>

#include "backup/backup_engine.hpp"
#include "catalogue/handler_table.hpp"
#include "support/state_registry.hpp"

namespace velmar::backup {

// Checks the chosen files and the destination against the grants, adds each
// document's saved conversations after the chosen files, and runs the backup.
Result<BackupReceipt, NativeError> backup_authorized(const StateRegistry& states,
                                                     const std::vector<std::string>& file_paths,
                                                     const std::string& destination, ProgressSink progress);

// With the resource-archive commands.
void register_backup_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::backup
