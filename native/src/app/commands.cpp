// The command bodies of this build, by subsystem. Commands of subsystems
// not in this build keep no body and answer `unsupported`.
#include "app/app.hpp"
#include "app/menu.hpp"
#include "app/open_paths.hpp"
#include "app/smoke_probe.hpp"

namespace velmar::app {

void register_command_handlers(catalogue::HandlerTable& table) {
  using catalogue::CommandId;
  // Application shell.
  table.main_thread(CommandId::menu_set_accelerators, menu_set_accelerators);
  table.main_thread(CommandId::menu_set_recording, menu_set_recording);
  table.main_thread(CommandId::release_smoke_probe, release_smoke_probe_command);
  table.main_thread(CommandId::take_pending_open_paths, take_pending_open_paths_command);
}

}  // namespace velmar::app
