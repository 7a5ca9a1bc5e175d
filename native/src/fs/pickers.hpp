#pragma once
// The grant pickers: a native dialog chosen by the user is the only way a
// picker grants a path (the page may ask for a dialog, never name its
// result); plus the read-only grant status and grant list commands. The
// dialogs are the process-wide FileDialogs state.
#include <memory>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "fs/file_dialog.hpp"
#include "fs/grant_registry.hpp"
#include "support/state_registry.hpp"

namespace velmar {

// Grants what a dialog returned under `role` (a URI is first turned into a
// local path). Shared by every picker, also those of other areas.
Result<GrantSelection, NativeError> register_native_selection(StateRegistry& states, GrantRole role,
                                                              const DialogSelection& selection);

boost::asio::awaitable<catalogue::Answer> pick_home_grant(catalogue::CommandContext& ctx, catalogue::CommandArgs args);
boost::asio::awaitable<catalogue::Answer> pick_workspace_grants(catalogue::CommandContext& ctx,
                                                                catalogue::CommandArgs args);
boost::asio::awaitable<catalogue::Answer> pick_local_resource_grant(catalogue::CommandContext& ctx,
                                                                    catalogue::CommandArgs args);
boost::asio::awaitable<catalogue::Answer> pick_single_file_grant(catalogue::CommandContext& ctx,
                                                                 catalogue::CommandArgs args);
boost::asio::awaitable<catalogue::Answer> pick_document_destination_grant(catalogue::CommandContext& ctx,
                                                                          catalogue::CommandArgs args);
// The folder that backups and recovery copies are written into.
boost::asio::awaitable<catalogue::Answer> pick_backup_folder_grant(catalogue::CommandContext& ctx,
                                                                   catalogue::CommandArgs args);

catalogue::Answer authorization_status(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);
catalogue::Answer list_native_grants(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);

}  // namespace velmar
