// The command bodies of this build, by catalogue area. Commands of areas
// not in this build keep no body and answer `unsupported`.
#include "app/app.hpp"
#include "app/config_dir.hpp"
#include "app/menu.hpp"
#include "app/open_paths.hpp"
#include "app/smoke_probe.hpp"
#include "app/update/commands.hpp"
#include "agents/agent_commands.hpp"
#include "cloud_account/account_commands.hpp"
#include "company_account/account_command.hpp"
#include "cloud_index/cloud_index_commands.hpp"
#include "coding/change_commands.hpp"
#include "coding/coding_commands.hpp"
#include "coding/run_commands.hpp"
#include "audio_player/audio_player_commands.hpp"
#include "design_artifacts/design_commands.hpp"
#include "media/media_commands.hpp"
#include "narration/narration_commands.hpp"
#include "narration_jobs/job_commands.hpp"
#include "panels/bubble_bridge.hpp"
#include "panels/quick_search_bridge.hpp"
#include "automation/handoff_commands.hpp"
#include "backup/backup_commands.hpp"
#include "browser/browser_commands.hpp"
#include "conversations/conversation_commands.hpp"
#include "fs/file_commands.hpp"
#include "fs/file_shell_commands.hpp"
#include "layout_relocation/relocation_commands.hpp"
#include "organize/organize_commands.hpp"
#include "organize/organize_recovery.hpp"
#include "locked/locked_commands.hpp"
#include "project_layout/layout_commands.hpp"
#include "transfer/transfer_commands.hpp"
#include "services/alarms/alarm_ring.hpp"
#include "services/voice/voice_commands.hpp"
#include "services/access/page_consent.hpp"
#include "services/app_icons/app_icon_commands.hpp"
#include "device_verification_ui/sheet_commands.hpp"
#include "services/calendar/calendar_commands.hpp"
#include "services/contacts/contacts_commands.hpp"
#include "watcher/watch_commands.hpp"
#include "skool/skool_commands.hpp"
#include "socials/socials_commands.hpp"

namespace velmar::app {

namespace {

// The configuration directory as the cloud files need it: made private
// (0700, owned by the user) before anything is kept in it.
Result<std::filesystem::path, NativeError> cloud_config_dir() {
  auto dir = app_config_dir();
  if (!dir) return fail(NativeError::invalid("No app config directory: " + dir.error()));
  auto made = ensure_private_dir(*dir, "Velmar configuration directory");
  if (!made)
    return fail(NativeError::io_message("Create application config directory", display_path(*dir), made.error()));
  return std::move(*made);
}

}  // namespace

void register_command_handlers(catalogue::HandlerTable& table) {
  using catalogue::CommandId;
  // Application shell.
  table.main_thread(CommandId::menu_set_accelerators, menu_set_accelerators);
  table.main_thread(CommandId::menu_set_recording, menu_set_recording);
  table.main_thread(CommandId::release_smoke_probe, release_smoke_probe_command);
  table.main_thread(CommandId::take_pending_open_paths, take_pending_open_paths_command);
  update::register_update_handlers(table);
  // Native file access.
  register_file_access_handlers(table);
  register_file_shell_handlers(table);
  // Calendars, contacts and application icons.
  services::register_calendar_handlers(table);
  services::register_contacts_handlers(table);
  services::register_app_icon_handlers(table);
  services::register_service_access_handlers(table);
  // Project layout core.
  project_layout::register_project_layout_handlers(table, app_state_path);
  layout_relocation::register_layout_relocation_handlers(table, app_state_path);
  organize::register_organize_handlers(table, app_state_path);
  // A recovery that puts the verified copy at a library's path restarts the
  // watchers of that library, whose streams followed the old folder.
  organize::set_library_restored_listener(watcher::rearm_watches_under);
  // Search and file watching.
  watcher::register_search_and_watch_handlers(table);
  // AI conversations.
  conversations::register_conversation_handlers(table);
  // Transfer archives and Markdown snapshots.
  transfer::register_transfer_handlers(table, app_state_path);
  // Backups.
  backup::register_backup_handlers(table);
  // Locked files.
  locked::register_locked_files_handlers(table);
  // Dictation, read-back and alarms.
  voice::register_voice_handlers(table);
  alarms::register_alarm_handlers(table);
  // The local automation bridge.
  automation::register_automation_handlers(table);
  // AI runs through the user's agent programs.
  agents::register_agent_handlers(table);
  coding::register_coding_handlers(table);
  coding::register_change_handlers(table);
  coding::register_run_handlers(table);
  media::register_media_handlers(table);
  design_artifacts::register_design_handlers(table);
  audio_player::register_audio_player_handlers(table, std::string(kAppIdentifier) + ".desktop");
  narration::register_narration_handlers(table);
  narration::register_narration_job_handlers(table);
  panels::register_bubble_handlers(table);
  panels::register_quick_search_handlers(table);
  // The cloud index and the linkable-path check.
  cloud::register_cloud_index_handlers(table, cloud_config_dir);
  // The cloud status, the interface's cloud proxy and the sign-in command.
  cloud::register_cloud_account_handlers(table);
  company_account::register_company_account_handlers(table);
  socials::register_socials_handlers(table);
  skool::register_skool_handlers(table);
  // The embedded browser's views, navigation and page state.
  browser::register_browser_handlers(table);
  // Whether a native verification or review sheet is open.
  device_verification_ui::register_device_verification_ui_handlers(table);
}

}  // namespace velmar::app
