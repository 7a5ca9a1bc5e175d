#pragma once
// Files dropped onto an app view: the view keeps its own in-page drag and
// drop, and the shell also tells the page which local paths are dragged
// (velmar://drag-enter, -over, -drop, -leave) and records the paths of a
// genuine drop in the file-access scope.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_access_scope.hpp"
#include "support/json.hpp"

namespace velmar::app {

// The local paths of a text/uri-list: file URIs without a host (or with
// "localhost") whose path is valid UTF-8 without a backslash, since the
// page can only name such a path exactly. Other lines are skipped.
std::vector<std::string> dropped_paths(std::string_view uri_list);

// Sends a drag event to the view's page.
using DropEmit = std::function<void(std::string_view event, Json payload)>;

void attach_drop_target(WebKitWebView* view, DropEmit emit, std::shared_ptr<FileAccessScope> scope);

}  // namespace velmar::app
