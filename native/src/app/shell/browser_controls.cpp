// The browser's controls strip: one more app view of the window `main`,
// laid over the page by the browser's host.
#include "app/shell/gtk_shell.hpp"
#include "config/app_config.hpp"

namespace velmar::app {

Result<WebKitWebView*, std::string> GtkShell::create_browser_controls() {
  if (!main_window_) return fail(std::string("The main window is unavailable"));
  const std::string label(config::kBrowserControlsView);
  WebKitWebView* view = create_app_view(label, std::string(config::kMainWindow.label), main_window_);
  const std::string page = std::string(kAppPagePrefix) + "browser-controls.html";
  webkit_web_view_load_uri(view, page.c_str());
  return view;
}

}  // namespace velmar::app
