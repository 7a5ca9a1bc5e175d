/*
 * Draws HTML in an offscreen view, waits for the load to finish, takes a snapshot, flattens it to
 * the asked size and hands it over as JPEG bytes. One SnapshotJob is shared by the time limit, the
 * view's signal handlers and the snapshot under way, each holding its own boxed shared_ptr, so the
 * job lives until the last of them lets go. Whichever ends first settles the job through
 * complete(), which answers and releases the view; what comes later finds `settled` set.
 */
#include "platform/canvas/canvas_snapshot.hpp"

#include <memory>

#include "platform/canvas/offscreen_view.hpp"
#include "support/utf8.hpp"

namespace velmar::platform {

namespace {

struct SnapshotJob {
  OffscreenView view;
  int width = 0;
  int height = 0;
  media::PictureCallback done = nullptr;
  void* context = nullptr;
  bool settled = false;

  // The first of picture, failure and time limit answers; the rest is ignored.
  void complete(const std::string* jpeg) {
    if (settled) return;
    settled = true;
    auto finish = done;
    done = nullptr;
    // The bytes are encoded()'s local string, gone soon after the callback returns.
    if (jpeg)
      finish(context, reinterpret_cast<const std::uint8_t*>(jpeg->data()), jpeg->size());
    else
      finish(context, nullptr, 0);
    release_offscreen_view(view);
  }
};

using Held = std::shared_ptr<SnapshotJob>;

// One more reference, boxed for a C callback's data pointer. Each box is deleted once: by drop(),
// or by the unique_ptr in encoded().
Held* hold(const Held& job) { return new Held(job); }
void drop(gpointer data, GClosure* = nullptr) { delete static_cast<Held*>(data); }

void encoded(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes the box over, so every early return below frees it.
  std::unique_ptr<Held> job(static_cast<Held*>(data));
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (!surface) return (*job)->complete(nullptr);
  cairo_surface_t* flat = flatten_snapshot(surface, (*job)->width, (*job)->height);
  cairo_surface_destroy(surface);
  GdkPixbuf* pixels = flat ? gdk_pixbuf_get_from_surface(flat, 0, 0, (*job)->width, (*job)->height) : nullptr;
  if (flat) cairo_surface_destroy(flat);
  gchar* buffer = nullptr;
  gsize length = 0;
  const bool saved = pixels && gdk_pixbuf_save_to_buffer(pixels, &buffer, &length, "jpeg", nullptr, "quality", "85",
                                                         nullptr);
  if (pixels) g_object_unref(pixels);
  if (!saved) return (*job)->complete(nullptr);
  const std::string jpeg(buffer, length);
  g_free(buffer);
  (*job)->complete(&jpeg);
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  const Held& job = *static_cast<Held*>(data);
  // The signal also comes for earlier stages of a load, and WebKit reports a finished load after a
  // failed one too; `settled` keeps that from starting a snapshot.
  if (event != WEBKIT_LOAD_FINISHED || job->settled) return;
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, encoded,
                               hold(job));
}

gboolean load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  (*static_cast<Held*>(data))->complete(nullptr);
  // FALSE lets WebKit's own handling of the failure go on.
  return FALSE;
}

}  // namespace

void start_canvas_snapshot(std::string html, int width, int height, media::PictureCallback done, void* context,
                           std::chrono::milliseconds limit) {
  auto job = std::make_shared<SnapshotJob>();
  job->width = width;
  job->height = height;
  job->done = done;
  job->context = context;
  // The limit's source keeps the job until it runs, even after an answer.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<Held*>(data))->complete(nullptr);
        return G_SOURCE_REMOVE;
      },
      hold(job), [](gpointer data) { drop(data); });
  // Text that is not UTF-8 leaves the page without a body.
  std::string page = std::string(media::kSnapshotPrefix) + (is_valid_utf8(html) ? html : std::string());
  make_offscreen_view(width, height, CanvasScripts::None, [job, page = std::move(page)](OffscreenView view) {
    // The limit passed while the view was being made. complete() never knew this view, so it is
    // released here.
    if (job->settled) return release_offscreen_view(view);
    if (!view.view) return job->complete(nullptr);
    // Stored before the load starts, so that complete() can release it from any handler.
    job->view = view;
    g_signal_connect_data(view.view, "load-changed", G_CALLBACK(load_changed), hold(job), drop, GConnectFlags{});
    g_signal_connect_data(view.view, "load-failed", G_CALLBACK(load_failed), hold(job), drop, GConnectFlags{});
    webkit_web_view_load_html(view.view, page.c_str(), nullptr);
  });
}

}  // namespace velmar::platform
