#include "app/browser_host.hpp"

#include "platform/browser/overlay_browser_host.hpp"

namespace velmar::app {

void register_browser_host(App& app, GtkShell& shell) {
  auto host = std::make_shared<platform::OverlayBrowserHost>(
      [&shell] { return shell.main_overlay(); }, [&shell] { return shell.create_browser_controls(); },
      platform::default_page_view_setup());
  app.states().manage<browser::BrowserHost>(host);
}

}  // namespace velmar::app
