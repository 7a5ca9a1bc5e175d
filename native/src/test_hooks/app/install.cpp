#include "test_hooks/app/install.hpp"

#include "app/shell/shell_test_seam.hpp"
#include "platform/gtk_file_dialogs.hpp"
#include "test_hooks/app/file_dialog_script.hpp"
#include "test_hooks/app/shell_automation.hpp"
#include "test_hooks/app/dictation_audio.hpp"

namespace velmar::test_hooks {

void install() {
  scripted_file_dialog = &scripted_choice;
  app::shell_test_seam = shell_seam();
  install_dictation_from_environment();
}

}  // namespace velmar::test_hooks
