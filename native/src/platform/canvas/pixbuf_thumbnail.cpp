/*
 * Turns encoded image bytes into a small PNG in one pass: decode, turn upright, shrink if needed,
 * encode. Each path calls the callback exactly once before returning, with null and 0 when a step
 * fails.
 */
#include "platform/canvas/pixbuf_thumbnail.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace velmar::platform {

namespace {

GdkPixbuf* decode(const std::uint8_t* bytes, std::size_t length) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool written = gdk_pixbuf_loader_write(loader, bytes, length, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* image = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the image it decoded, so a reference is taken before the loader goes.
  if (image) g_object_ref(image);
  g_object_unref(loader);
  return image;
}

}  // namespace

void pixbuf_thumbnail(const std::uint8_t* bytes, std::size_t length, std::uint32_t max_side,
                      media::PictureCallback done, void* context) {
  // A max_side of 50 becomes 144, and 4000 becomes 1000.
  const int bound = static_cast<int>(std::clamp<std::uint32_t>(max_side, 144, 1000));
  GdkPixbuf* image = bytes && length ? decode(bytes, length) : nullptr;
  if (!image) return done(context, nullptr, 0);
  GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(image);
  g_object_unref(image);
  if (!upright) return done(context, nullptr, 0);
  const int width = gdk_pixbuf_get_width(upright), height = gdk_pixbuf_get_height(upright);
  const int longer = std::max(width, height);
  GdkPixbuf* scaled = upright;
  if (longer > bound) {
    // With a bound of 1000, 4000x3000 becomes 1000x750. For 5000x2 the height rounds to 0, so it
    // is raised to 1.
    const double factor = double(bound) / longer;
    const int to_width = std::max(1, static_cast<int>(std::lround(width * factor)));
    const int to_height = std::max(1, static_cast<int>(std::lround(height * factor)));
    scaled = gdk_pixbuf_scale_simple(upright, to_width, to_height, GDK_INTERP_HYPER);
    g_object_unref(upright);
    if (!scaled) return done(context, nullptr, 0);
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(scaled, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(scaled);
  if (!saved) return done(context, nullptr, 0);
  // The bytes are freed right after this call, so the callback must copy whatever it keeps.
  done(context, reinterpret_cast<const std::uint8_t*>(buffer), size);
  g_free(buffer);
}

}  // namespace velmar::platform
