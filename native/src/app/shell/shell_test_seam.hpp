#pragma once
// What a test executable adds to the shell: WebDriver automation, the
// benchmark's bare scheme and the web inspector. The test hooks library fills
// this table once before the main loop; the product leaves it empty, so no
// argument, variable or file can turn any of it on there.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace velmar::app {

class GtkShell;

struct ShellTestSeam {
  // Whether the launch arguments ask for WebDriver automation.
  bool (*automation_requested)(const std::vector<std::string>& args) = nullptr;
  // Called once the app's own schemes are registered on the context.
  void (*attach)(GtkShell& shell, WebKitWebContext* context, bool automation) = nullptr;
  // Adjusts the settings of every app web view before it is created.
  void (*configure_view)(WebKitSettings* settings) = nullptr;
  // Appended to the pages' connect-src directive.
  const char* extra_connect_src = nullptr;
};

extern constinit ShellTestSeam shell_test_seam;

}  // namespace velmar::app
