#pragma once
// Thumbnails through gdk-pixbuf: the whole image decoded, its orientation
// applied, scaled so its longer side is at most the clamped bound (never
// enlarged), encoded as PNG. Synchronous and safe on any thread.
#include <cstddef>
#include <cstdint>

#include "media/canvas_renderer.hpp"

namespace velmar::platform {

void pixbuf_thumbnail(const std::uint8_t* bytes, std::size_t length, std::uint32_t max_side,
                      media::PictureCallback done, void* context);

}  // namespace velmar::platform
