// The application-icon area of the service bridge: the icon GIO names for a
// path (a desktop entry's own icon, a folder's, or the icon of the content
// type guessed from the file name alone), looked up in the GTK icon theme
// at 64 px and drawn centred on a transparent 64 by 64 canvas. Files are
// never opened or thumbnailed: a thumbnailer is an outside program run on
// an untrusted file.
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/app_icon_entries.hpp"
#include "bridge/bridge_text.hpp"
#include "support/platform_words.hpp"

namespace {

constexpr int kIconSize = 64;

std::string failure(const std::string& message) { return "error: " + message; }

const std::string kNoIcon = velmar::platform_words::kTheSystem + " returned no application icon";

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
  if (!icon) return failure(kNoIcon);
  GtkIconTheme* theme = icon_theme();
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(theme, icon, kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE);
  g_object_unref(icon);
  g_object_unref(theme);
  if (!info) return failure(kNoIcon);
  GdkPixbuf* image = gtk_icon_info_load_icon(info, nullptr);
  g_object_unref(info);
  if (!image) return failure(kNoIcon);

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

// Shared with the main-thread source, which may run after a caller that
// stopped waiting has gone.
struct Drawing {
  std::string path;
  std::string result;
  bool done = false;
  std::mutex lock;
  std::condition_variable finished;
};

}  // namespace

namespace velmar::bridge {

char* app_icon_png_base64_within(const char* path, std::chrono::milliseconds limit) {
  if (path == nullptr) return copy_text(failure("application path is missing"));
  if (*path == '\0' || !g_utf8_validate(path, -1, nullptr)) return copy_text(failure("application path is invalid"));
  std::string result;
  if (g_main_context_is_owner(g_main_context_default())) {
    result = draw_icon(path);
  } else {
    auto drawing = std::make_shared<Drawing>();
    drawing->path = path;
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto& d = **static_cast<std::shared_ptr<Drawing>*>(data);
          std::string drawn = draw_icon(d.path.c_str());
          std::lock_guard hold(d.lock);
          d.result = std::move(drawn);
          d.done = true;
          d.finished.notify_all();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Drawing>(drawing), [](gpointer data) { delete static_cast<std::shared_ptr<Drawing>*>(data); });
    // A main thread that is stuck or already gone leaves no text.
    std::unique_lock hold(drawing->lock);
    if (drawing->finished.wait_for(hold, limit, [&] { return drawing->done; })) result = std::move(drawing->result);
  }
  if (result.empty()) result = failure(kNoIcon + " data");
  return copy_text(result);
}

}  // namespace velmar::bridge

extern "C" {

char* velmar_app_icon_png_base64(const char* path) {
  return velmar::bridge::app_icon_png_base64_within(path, velmar::bridge::kAppIconDrawingLimit);
}

void velmar_app_icon_free(char* text) { std::free(text); }

}  // extern "C"
