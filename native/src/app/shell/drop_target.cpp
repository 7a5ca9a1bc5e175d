/*
 * Follows one drag at a time over a view and turns GTK's drag signals into page events. Motion
 * notes which drag is current, received data supplies its paths and announces the entry, and only
 * after that do motion, leave and drop send anything. The handlers share a DropState stored on the
 * widget, which must be there before they are connected because they use it unchecked. Motion and
 * drop return FALSE, leaving the drag itself to the view.
 */
#include "app/shell/drop_target.hpp"

#include <cstdint>

#include "fs/path_syntax.hpp"

namespace velmar::app {

namespace {

constexpr const char* kStateKey = "velmar-drop-target";

struct DropState {
  DropEmit emit;
  std::shared_ptr<FileAccessScope> scope;
  GdkDragContext* drag = nullptr;  // the drag over the view, not owned
  // True once usable paths have arrived; until then the page hears nothing of the drag.
  bool entered = false;
  std::vector<std::string> paths;
  // Moves on with every drop or leave, so a leave queued just before a
  // drop (GTK sends leave first) is not delivered.
  std::uint64_t generation = 0;
};

DropState* drop_state_of(GtkWidget* widget) {
  return static_cast<DropState*>(g_object_get_data(G_OBJECT(widget), kStateKey));
}

// GTK gives logical pixels and the page is told device pixels: at scale 2, (100, 40) is sent as
// (200, 80).
Json position(GtkWidget* widget, int x, int y) {
  const int scale = gtk_widget_get_scale_factor(widget);
  return Json{{"x", x * scale}, {"y", y * scale}};
}

void reset(DropState& s) {
  s.drag = nullptr;
  s.entered = false;
  s.paths.clear();
  ++s.generation;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* drag, int x, int y, guint, gpointer) {
  DropState& s = *drop_state_of(widget);
  // A different context means a new drag, so paths left from an earlier one must not carry over.
  if (s.drag != drag) {
    reset(s);
    s.drag = drag;
  }
  if (s.entered) s.emit("velmar://drag-over", Json{{"position", position(widget, x, y)}});
  return FALSE;  // the view still runs its own drag handling
}

void on_data_received(GtkWidget* widget, GdkDragContext* drag, int x, int y, GtkSelectionData* data, guint, guint,
                      gpointer) {
  DropState& s = *drop_state_of(widget);
  // Data may come for a drag no longer current, or repeatedly; only the first usable list of the
  // current drag counts.
  if (s.drag != drag || s.entered) return;
  g_autofree char* target = gdk_atom_name(gtk_selection_data_get_target(data));
  if (!target || std::string_view(target) != "text/uri-list") return;
  const guchar* bytes = gtk_selection_data_get_data(data);
  const int length = gtk_selection_data_get_length(data);
  if (!bytes || length <= 0) return;
  s.paths = dropped_paths(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  if (s.paths.empty()) return;
  s.entered = true;
  s.emit("velmar://drag-enter", Json{{"paths", s.paths}, {"position", position(widget, x, y)}});
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
  DropState& s = *drop_state_of(widget);
  if (!s.entered) return;
  struct Pending {
    GtkWidget* widget;
    std::uint64_t generation;
  };
  // Held back so that a drop can still find the paths. If the leave was queued at generation 4 and
  // the drop's reset moves it to 5, the callback sends nothing. The reference taken on the widget
  // keeps it alive until the callback's data is freed.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        DropState* s = drop_state_of(p->widget);
        if (s && s->generation == p->generation && s->entered) {
          reset(*s);
          s->emit("velmar://drag-leave", nullptr);
        }
        return G_SOURCE_REMOVE;
      },
      new Pending{GTK_WIDGET(g_object_ref(widget)), s.generation},
      [](gpointer data) {
        auto* p = static_cast<Pending*>(data);
        g_object_unref(p->widget);
        delete p;
      });
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* drag, int x, int y, guint, gpointer) {
  DropState& s = *drop_state_of(widget);
  if (s.drag == drag && s.entered) {
    // Only a drop the user made on this window puts paths in the scope.
    for (const auto& path : s.paths) s.scope->allow(path);
    s.emit("velmar://drag-drop", Json{{"paths", s.paths}, {"position", position(widget, x, y)}});
  }
  reset(s);
  return FALSE;
}

}  // namespace

std::vector<std::string> dropped_paths(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    std::size_t end = uri_list.find('\n');
    std::string line(uri_list.substr(0, end));
    // Without a final newline end is npos, and end + 1 would wrap to 0, reading the same line
    // forever.
    uri_list.remove_prefix(end == std::string_view::npos ? uri_list.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    gchar* host = nullptr;
    g_autofree gchar* name = g_filename_from_uri(line.c_str(), &host, nullptr);
    const bool local = name && (!host || g_ascii_strcasecmp(host, "localhost") == 0);
    g_free(host);
    if (local && is_exact_path_text(name)) paths.emplace_back(name);
  }
  return paths;
}

void attach_drop_target(WebKitWebView* view, DropEmit emit, std::shared_ptr<FileAccessScope> scope) {
  g_object_set_data_full(G_OBJECT(view), kStateKey, new DropState{std::move(emit), std::move(scope)},
                         [](gpointer data) { delete static_cast<DropState*>(data); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
}

}  // namespace velmar::app
