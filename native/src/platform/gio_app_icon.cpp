// The application-icon area of the service bridge: the icon GIO names for a
// path (a desktop entry's own icon, a folder's, or the icon of the content
// type guessed from the file name alone), looked up in the GTK icon theme
// at 64 px and drawn centred on a transparent 64 by 64 canvas. Files are
// never opened or thumbnailed: a thumbnailer is an outside program run on
// an untrusted file.
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "bridge/app_icon_entries.hpp"
#include "bridge/bridge_text.hpp"

namespace {

constexpr int kIconSize = 64;

std::string failure(const char* message) { return std::string("error: ") + message; }

GIcon* icon_for(const char* path) {
  if (g_str_has_suffix(path, ".desktop")) {
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(path);
    if (!app) return nullptr;
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(app));
    if (icon) g_object_ref(icon);
    g_object_unref(app);
    return icon;
  }
  if (g_file_test(path, G_FILE_TEST_IS_DIR)) return g_themed_icon_new("folder");
  gchar* name = g_path_get_basename(path);
  gchar* type = g_content_type_guess(name, nullptr, 0, nullptr);
  GIcon* icon = g_content_type_get_icon(type);
  g_free(type);
  g_free(name);
  return icon;
}

GtkIconTheme* icon_theme() {
  // The screen's theme in the window; a theme of its own where none runs.
  if (gdk_screen_get_default()) return GTK_ICON_THEME(g_object_ref(gtk_icon_theme_get_default()));
  return gtk_icon_theme_new();
}

// Runs on the main thread: "error: …" or the base64 of the PNG.
std::string draw_icon(const char* path) {
  GIcon* icon = icon_for(path);
  if (!icon) return failure("the desktop returned no application icon");
  GtkIconTheme* theme = icon_theme();
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(theme, icon, kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE);
  g_object_unref(icon);
  g_object_unref(theme);
  if (!info) return failure("the desktop returned no application icon");
  GdkPixbuf* image = gtk_icon_info_load_icon(info, nullptr);
  g_object_unref(info);
  if (!image) return failure("the desktop returned no application icon");

  GdkPixbuf* canvas = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize);
  if (!canvas) {
    g_object_unref(image);
    return failure("could not allocate an icon bitmap");
  }
  gdk_pixbuf_fill(canvas, 0);
  const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  const double scale = static_cast<double>(kIconSize) / std::max(width, height);
  const int drawn_w = std::max(1, static_cast<int>(width * scale)), drawn_h = std::max(1, static_cast<int>(height * scale));
  const int x = (kIconSize - drawn_w) / 2, y = (kIconSize - drawn_h) / 2;
  gdk_pixbuf_composite(image, canvas, x, y, drawn_w, drawn_h, x, y, scale, scale, GDK_INTERP_HYPER, 255);
  g_object_unref(image);

  gchar* png = nullptr;
  gsize size = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(canvas, &png, &size, "png", nullptr, nullptr);
  g_object_unref(canvas);
  if (!saved || size == 0) {
    g_free(png);
    return failure("could not encode the application icon");
  }
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(png), size);
  std::string out = text;
  g_free(text);
  g_free(png);
  return out;
}

struct Drawing {
  const char* path;
  std::string result;
  bool done = false;
  std::mutex lock;
  std::condition_variable finished;
};

}  // namespace

extern "C" {

char* velmar_app_icon_png_base64(const char* path) {
  if (path == nullptr) return velmar::bridge::copy_text(failure("application path is missing"));
  if (*path == '\0' || !g_utf8_validate(path, -1, nullptr))
    return velmar::bridge::copy_text(failure("application path is invalid"));
  Drawing drawing{path};
  if (g_main_context_is_owner(g_main_context_default())) {
    drawing.result = draw_icon(path);
  } else {
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* d = static_cast<Drawing*>(data);
          std::string result = draw_icon(d->path);
          std::lock_guard hold(d->lock);
          d->result = std::move(result);
          d->done = true;
          d->finished.notify_all();
          return G_SOURCE_REMOVE;
        },
        &drawing);
    std::unique_lock hold(drawing.lock);
    drawing.finished.wait(hold, [&] { return drawing.done; });
  }
  if (drawing.result.empty()) drawing.result = failure("the desktop returned no application icon data");
  return velmar::bridge::copy_text(drawing.result);
}

void velmar_app_icon_free(char* text) { std::free(text); }

}  // extern "C"
