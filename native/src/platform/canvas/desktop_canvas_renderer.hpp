#pragma once
// The canvas renderer of the desktop: offscreen WebKitGTK views for
// previews and movies, gdk-pixbuf for thumbnails.
#include <memory>

#include "media/canvas_renderer.hpp"

namespace velmar::platform {

std::shared_ptr<media::CanvasRenderer> make_desktop_canvas_renderer();

}  // namespace velmar::platform
