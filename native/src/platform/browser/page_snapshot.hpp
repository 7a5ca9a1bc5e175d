#pragma once
// A still image of a web view's visible area, as JPEG bytes at the
// encoder's default quality.
#include <webkit2/webkit2.h>

#include "browser/browser_host.hpp"

namespace velmar::platform {

// `taken` gets the bytes, or none when the view gave no image or it did not
// encode; on the main thread.
void snapshot_view(WebKitWebView* view, browser::SnapshotAnswer taken);

}  // namespace velmar::platform
