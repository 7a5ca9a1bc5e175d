#include "platform/browser/page_windows.hpp"

#include <map>
#include <memory>

#include "browser/page_rules.hpp"
#include "platform/browser/media_capture.hpp"
#include "platform/browser/page_view.hpp"

namespace velmar::platform {

namespace {

constexpr const char* kPendingKey = "velmar-window-pending";

// The open windows by label; main thread only.
std::map<std::string, GtkWindow*>& windows() {
  static auto* open = new std::map<std::string, GtkWindow*>();
  return *open;
}

// What a view made for a window waits with until it is to be shown.
struct Pending {
  std::function<std::optional<browser::OpenedWindow>(const browser::NewWindowRequest&)> opened;
  std::string url;
  GtkWidget* opener_window = nullptr;  // weak: cleared when it goes
  // The size and position the page asked for. The engine sets them right
  // after the view is made, in the same turn of the main loop; later it
  // sets a whole rectangle of its own, asked for or not.
  GdkRectangle asked{0, 0, 0, 0};
  bool asked_known = false;
};

Pending* pending_of(gpointer view) { return static_cast<Pending*>(g_object_get_data(G_OBJECT(view), kPendingKey)); }

void on_geometry(WebKitWindowProperties* properties, GParamSpec*, gpointer view) {
  Pending* pending = pending_of(view);
  if (pending && !pending->asked_known) webkit_window_properties_get_geometry(properties, &pending->asked);
}

gboolean on_asked_known(gpointer view) {
  if (Pending* pending = pending_of(view)) pending->asked_known = true;
  return G_SOURCE_REMOVE;
}

void forget_opener(Pending& pending) {
  if (pending.opener_window)
    g_object_remove_weak_pointer(G_OBJECT(pending.opener_window), reinterpret_cast<gpointer*>(&pending.opener_window));
  pending.opener_window = nullptr;
}

// A view the page will not get: dropped once the engine is done with the
// signal that brought it.
void drop(WebKitWebView* view) {
  g_object_ref_sink(view);
  g_idle_add(
      [](gpointer v) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(v));
        g_object_unref(v);
        return G_SOURCE_REMOVE;
      },
      view);
}

// The page's script closed its own window: only popups are closed so.
void on_script_close(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
}

void on_window_destroyed(GtkWidget* window, gpointer label) {
  auto& open = windows();
  auto it = open.find(static_cast<const char*>(label));
  if (it != open.end() && GTK_WIDGET(it->second) == window) open.erase(it);
}

void make_window(WebKitWebView* view, browser::OpenedWindow opened, const GdkRectangle& geometry, bool sized,
                 GtkWidget* opener_window) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!opened.title.empty()) gtk_window_set_title(window, opened.title.c_str());
  if (sized) gtk_window_set_default_size(window, geometry.width, geometry.height);
  if (sized && (geometry.x != 0 || geometry.y != 0)) gtk_window_move(window, geometry.x, geometry.y);
  if (opened.shown && opener_window && GTK_IS_WINDOW(opener_window)) {
    gtk_window_set_transient_for(window, GTK_WINDOW(opener_window));
    gtk_window_set_destroy_with_parent(window, TRUE);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  follow_view_hooks(view, std::move(*opened.hooks));
  char* label = g_strdup(opened.label.c_str());
  g_object_set_data_full(G_OBJECT(window), "velmar-window-label", label, g_free);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), label);
  windows()[opened.label] = window;
  gtk_widget_show(GTK_WIDGET(view));
  if (!opened.shown) return;  // a capture window is never shown
  g_signal_connect(view, "close", G_CALLBACK(on_script_close), nullptr);
  prompt_media_capture(view);
  gtk_window_present(window);
}

void on_ready_to_show(WebKitWebView* view, gpointer) {
  Pending* pending = pending_of(view);
  if (!pending) return;
  const GdkRectangle geometry = pending->asked;
  // Only a page that gave both a width and a height sized its window.
  const bool sized = geometry.width > 0 && geometry.height > 0;
  auto opened = pending->opened ? pending->opened(browser::NewWindowRequest{pending->url, sized}) : std::nullopt;
  GtkWidget* opener_window = pending->opener_window;
  if (opened && opened->hooks)
    make_window(view, std::move(*opened), geometry, sized, opener_window);
  else
    drop(view);
  g_object_set_data(G_OBJECT(view), kPendingKey, nullptr);
}

}  // namespace

GtkWidget* open_page_window(WebKitWebView* opener, const std::string& url, const browser::PageHooks& opener_hooks) {
  if (!opener_hooks.window_opened || !browser::new_window_possible(url)) return nullptr;
  // The engine gives the view the opener's configuration whatever is asked
  // for, content manager included (see the page view's message handler).
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
  // No navigation until the window is decided.
  follow_view_hooks(view, browser::PageHooks{});
  auto* pending = new Pending{opener_hooks.window_opened, url, gtk_widget_get_toplevel(GTK_WIDGET(opener))};
  if (!gtk_widget_is_toplevel(pending->opener_window)) pending->opener_window = nullptr;
  if (pending->opener_window)
    g_object_add_weak_pointer(G_OBJECT(pending->opener_window), reinterpret_cast<gpointer*>(&pending->opener_window));
  g_object_set_data_full(G_OBJECT(view), kPendingKey, pending, [](gpointer p) {
    auto* held = static_cast<Pending*>(p);
    forget_opener(*held);
    delete held;
  });
  g_signal_connect(webkit_web_view_get_window_properties(view), "notify::geometry", G_CALLBACK(on_geometry), view);
  g_idle_add_full(G_PRIORITY_HIGH, on_asked_known, g_object_ref(view), g_object_unref);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
  return GTK_WIDGET(view);
}

GtkWindow* page_window(const std::string& label) {
  auto& open = windows();
  auto it = open.find(label);
  return it == open.end() ? nullptr : it->second;
}

void close_page_window(const std::string& label) {
  if (GtkWindow* window = page_window(label)) gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace velmar::platform
