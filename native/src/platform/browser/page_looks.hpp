#pragma once
// How the page view looks and sounds, set apart from what it shows.
#include <webkit2/webkit2.h>

#include "browser/browser_host.hpp"

namespace velmar::platform {

// The engine has no per-view colour setting, so the chosen appearance is a
// user style sheet naming the root's colour scheme; the site's own choice
// still wins. System removes it.
void set_view_appearance(WebKitWebView* view, browser::Appearance appearance);

}  // namespace velmar::platform
