/*
 * Connects the test hooks to the app's seams in one pass; some are set regardless and look at the
 * environment when called, others look at it here.
 */
#include "test_hooks/app/install.hpp"

#include "app/shell/shell_test_seam.hpp"
#include "platform/gtk_file_dialogs.hpp"
#include "test_hooks/app/backup_hold.hpp"
#include "test_hooks/app/cloud_service.hpp"
#include "test_hooks/app/file_dialog_script.hpp"
#include "test_hooks/app/readback_sink.hpp"
#include "test_hooks/app/sheet_request.hpp"
#include "test_hooks/app/shell_automation.hpp"
#include "test_hooks/app/dictation_audio.hpp"
#include "test_hooks/app/step_stall.hpp"
#include "test_hooks/app/update_feed_for_tests.hpp"
#include "test_hooks/app/zernio_service.hpp"

namespace velmar::test_hooks {

void install() {
  // Set even without a script: scripted_choice checks its variable at each request and then
  // returns nothing.
  scripted_file_dialog = &scripted_choice;
  app::shell_test_seam = shell_seam();
  update::update_state_for_tests = &update_state_from_test_feed;
  // Dictation, read-back, step stall and sheet request check their variable during this call and
  // leave their seam alone when it is unset.
  install_dictation_from_environment();
  install_paced_readback_from_environment();
  install_step_stall_from_environment();
  install_backup_hold_from_environment();
  install_sheet_request_from_environment();
  install_cloud_service_from_environment();
  install_zernio_service_from_environment();
  install_skool_service_from_environment();
}

}  // namespace velmar::test_hooks
