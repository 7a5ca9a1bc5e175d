#include "platform/browser/page_snapshot.hpp"

#include <memory>

namespace velmar::platform {

namespace {

std::optional<std::string> encode_jpeg(cairo_surface_t* surface) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if (width <= 0 || height <= 0) return std::nullopt;
  GdkPixbuf* pixels = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
  if (!pixels) return std::nullopt;
  gchar* bytes = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save_to_buffer(pixels, &bytes, &size, "jpeg", &error, nullptr);
  g_object_unref(pixels);
  if (error) g_error_free(error);
  if (!saved || !bytes) return std::nullopt;
  std::string jpeg(bytes, size);
  g_free(bytes);
  return jpeg;
}

void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<browser::SnapshotAnswer> taken(static_cast<browser::SnapshotAnswer*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error) g_error_free(error);
  std::optional<std::string> jpeg;
  if (surface) {
    jpeg = encode_jpeg(surface);
    cairo_surface_destroy(surface);
  }
  (*taken)(std::move(jpeg));
}

}  // namespace

void snapshot_view(WebKitWebView* view, browser::SnapshotAnswer taken) {
  auto* held = new browser::SnapshotAnswer(std::move(taken));
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               on_snapshot, held);
}

}  // namespace velmar::platform
