#pragma once
// The windows pages open from a page view: the engine asks for a view when
// the page opens a window and tells the window's size only later, so the
// view is made at once and its window once the size is known. Until then
// the view follows no navigation. Main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "browser/browser_host.hpp"

namespace velmar::platform {

// The view for a window the page in `opener` opens at `url`, or null to
// refuse it. The view shares the opener's web process, settings (the user
// agent) and website data.
GtkWidget* open_page_window(WebKitWebView* opener, const std::string& url, const browser::PageHooks& opener_hooks);

// The open window with that label, or null.
GtkWindow* page_window(const std::string& label);
// Closes it; nothing when it is gone.
void close_page_window(const std::string& label);

}  // namespace velmar::platform
