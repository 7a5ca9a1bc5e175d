/*
 * Binds the picker, grant, resource drop and opening commands to their handlers, choosing for each
 * whether it is registered as a task or for the main thread.
 */
#include "fs/file_shell_commands.hpp"

#include "fs/local_open.hpp"
#include "fs/pickers.hpp"
#include "fs/resource_drop.hpp"
#include "fs/reveal.hpp"
#include "fs/web_open.hpp"

namespace velmar {

void register_file_shell_handlers(catalogue::HandlerTable& table) {
  using catalogue::CommandId;
  // The pickers must not occupy the main thread: it has to run the dialog whose answer they wait
  // for.
  table.task(CommandId::pick_home_grant, pick_home_grant);
  table.task(CommandId::pick_workspace_grants, pick_workspace_grants);
  table.task(CommandId::pick_local_resource_grant, pick_local_resource_grant);
  table.task(CommandId::pick_single_file_grant, pick_single_file_grant);
  table.task(CommandId::pick_document_destination_grant, pick_document_destination_grant);
  table.task(CommandId::pick_backup_folder_grant, pick_backup_folder_grant);
  // These two are the only ones registered for the main thread, so they must not block.
  table.main_thread(CommandId::authorization_status, authorization_status);
  table.main_thread(CommandId::list_native_grants, list_native_grants);
  table.task(CommandId::managed_resource_folder, managed_resource_folder);
  table.task(CommandId::accept_resource_drop, accept_resource_drop);
  table.task(CommandId::open_local_resource, open_local_resource);
  table.task(CommandId::show_in_finder, show_in_finder);
  table.task(CommandId::open_url, open_url);
}

}  // namespace velmar
