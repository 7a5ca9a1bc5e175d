#pragma once
// The page view: a web view for outside sites, in a web context of its own
// with its own persistent website data and no command bridge. Nothing of
// the application's schemes or script messages is reachable from it.
#include <webkit2/webkit2.h>

#include <string>

#include "browser/browser_host.hpp"

namespace velmar::platform {

struct PageViewSetup {
  std::string data_dir;   // website data (cookies, storage)
  std::string cache_dir;  // the HTTP cache
  std::string user_agent;
};

// The browser's folders under the user's data and cache directories.
PageViewSetup default_page_view_setup();

// A new page view loading `url`, its hooks connected. The web context is
// made once per data folder and shared by later page views.
// Evaluates `script` in the page's script world; `answered` (may be empty)
// gets the text it returns, or none.
void evaluate_in_page_world(WebKitWebView* view, const std::string& script, browser::PageAnswer answered);

// The data store the page views of `setup` share, made on first use.
WebKitWebsiteDataManager* page_data_manager(const PageViewSetup& setup);

// The hooks a view answers to, kept with the view: its navigations and
// downloads read them at each decision. Replacing them frees the old ones.
browser::PageHooks* set_view_hooks(WebKitWebView* view, browser::PageHooks hooks);
browser::PageHooks* view_hooks(WebKitWebView* view);
// Sets the hooks and has the view's navigations decided by them.
void follow_view_hooks(WebKitWebView* view, browser::PageHooks hooks);

WebKitWebView* new_page_view(const PageViewSetup& setup, const std::string& url, browser::PageHooks hooks);

}  // namespace velmar::platform
