/*
 * Registers the browser's overlay host, website data and download folder record as application
 * states.
 */
#include "app/browser_host.hpp"

#include "app/config_dir.hpp"
#include "browser/download_folders.hpp"
#include "browser/downloads.hpp"
#include "platform/browser/overlay_browser_host.hpp"
#include "platform/browser/page_website_data.hpp"

namespace velmar::app {

void register_browser_host(App& app, GtkShell& shell) {
  // Both callbacks hold the shell by reference and ask it only when called, so it must outlive the
  // host.
  auto host = std::make_shared<platform::OverlayBrowserHost>(
      [&shell] { return shell.main_overlay(); }, [&shell] { return shell.create_browser_controls(); },
      platform::default_page_view_setup());
  app.states().manage<browser::BrowserHost>(host);
  app.states().manage<browser::PageWebsiteData>(
      std::make_shared<platform::DesktopPageWebsiteData>(platform::default_page_view_setup()));
  browser::DownloadFoldersFile folders;
  // Without a configuration folder the file keeps its default value, and the state is registered
  // all the same.
  if (auto dir = app_config_dir()) folders.file = *dir / std::string(browser::kDownloadFoldersFile);
  app.states().manage<browser::DownloadFoldersFile>(std::make_shared<browser::DownloadFoldersFile>(folders));
}

}  // namespace velmar::app
