#pragma once
// The page view's right-click menu: the web view's own items, then the
// application's, which the core decides (browser/page_menu.hpp).
#include <webkit2/webkit2.h>

#include "browser/browser_host.hpp"

namespace velmar::platform {

// Connects the view's menu to `hooks`, which live as long as the view.
void connect_page_menu(WebKitWebView* view, browser::PageHooks* hooks);

}  // namespace velmar::platform
