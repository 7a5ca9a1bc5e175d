#pragma once
// Downloads of the page views in one web context go through the views'
// download hooks; a download from any other view of the context is
// cancelled, so nothing lands in a folder nobody chose.
#include <webkit2/webkit2.h>

namespace velmar::platform {

// Once per context.
void route_downloads(WebKitWebContext* context);

}  // namespace velmar::platform
