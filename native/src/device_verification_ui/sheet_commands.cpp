/*
 * Registers the command that tells the page whether a sheet request exists, answering the window
 * `main` only.
 */
#include "device_verification_ui/sheet_commands.hpp"

#include "device_verification_ui/native_prompt.hpp"

namespace velmar::device_verification_ui {

void register_device_verification_ui_handlers(catalogue::HandlerTable& table) {
  table.main_thread(catalogue::CommandId::cloud_device_verification_ui_open,
                    [](catalogue::CommandContext&, const catalogue::CommandArgs& args) -> catalogue::Answer {
                      if (args.calling_window() != "main")
                        return answer_error(NativeError::invalid("Account controls belong to the main app."));
                      // Already true before the sheet is drawn, since `start` registers the
                      // request first, and true until `finish` empties the slot.
                      return Json(is_open());
                    });
}

}  // namespace velmar::device_verification_ui
