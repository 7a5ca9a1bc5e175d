#pragma once
// The page's commands for Canvas images: import one (from Base64 or a PNG
// file in a granted folder), read it whole, its size and revision, or its
// thumbnail; preview and export a canvas (canvas_render_commands.hpp).
#include "catalogue/handler_table.hpp"

namespace velmar::media {

void register_media_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::media
