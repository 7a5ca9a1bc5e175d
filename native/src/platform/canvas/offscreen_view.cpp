/*
 * Builds hidden web views and turns their snapshots into plain images. A request for a view first
 * waits on a content filter shared by the whole process; the first request starts compiling it,
 * and requests arriving before it is done are queued and answered together. The view is then
 * created with that filter and a policy handler attached, and handed to the caller, who gives it
 * back through release_offscreen_view. The shared filter state has no lock, so it relies on all
 * calls coming from one thread.
 */
#include "platform/canvas/offscreen_view.hpp"

#include <glib/gstdio.h>

#include <memory>
#include <string>
#include <vector>

namespace velmar::platform {

namespace {

// Everything is blocked, then `data:` (the images a canvas carries inline)
// and `about:` (the page itself) are let through again.
constexpr const char* kLoadRules =
    R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
    R"({"trigger":{"url-filter":"^data:"},"action":{"type":"ignore-previous-rules"}},)"
    R"({"trigger":{"url-filter":"^about:"},"action":{"type":"ignore-previous-rules"}}])";

// A null URI, or one without a scheme, matches nothing. The scheme is compared without its colon:
// "about:blank" matches "about".
bool scheme_is(const char* uri, const char* scheme) {
  // Interned by GLib: never freed.
  const char* found = uri ? g_uri_peek_scheme(uri) : nullptr;
  return found && g_ascii_strcasecmp(found, scheme) == 0;
}

// Navigations (links, redirects, frames, form posts, new windows) only to
// the page itself; responses only for it and for inline data.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  const char* uri = nullptr;
  bool allowed = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    uri = webkit_uri_response_get_uri(response);
    allowed = scheme_is(uri, "about") || scheme_is(uri, "data");
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A new window is refused even for an about: address, because only NAVIGATION_ACTION passes. A
    // data: link is refused here too, though a data: response is accepted above.
    allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && scheme_is(uri, "about");
  }
  if (allowed)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  // TRUE tells WebKit the decision has been made here, so its default handler does not run.
  return TRUE;
}

// The filter is compiled once per process; views asked for meanwhile wait.
struct FilterBook {
  // At most one of compiling, failed and a non-null filter holds at a time; none of them holds
  // before the first request. A failure stays for the life of the process, and so does the filter,
  // whose reference is never dropped.
  bool compiling = false;
  bool failed = false;
  WebKitUserContentFilter* filter = nullptr;
  std::vector<std::function<void(WebKitUserContentFilter*)>> waiting;
  std::string folder;
};

FilterBook& filter_book() {
  static FilterBook book;
  return book;
}

void filter_compiled(GObject* source, GAsyncResult* result, gpointer) {
  FilterBook& book = filter_book();
  GError* error = nullptr;
  // On failure this returns null and sets the error; the waiting callers then receive that null.
  book.filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
  if (error) g_warning("canvas load filter: %s", error->message);
  if (error) g_error_free(error);
  book.failed = book.filter == nullptr;
  book.compiling = false;
  // Drops the reference with_load_filter took when it created the store.
  g_object_unref(source);
  // The compiled rules are held in memory from here on; their folder goes.
  if (GDir* dir = g_dir_open(book.folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      std::string path = book.folder + "/" + name;
      g_unlink(path.c_str());
    }
    g_dir_close(dir);
  }
  // Removes only an empty directory, hence the unlinking of its files first.
  g_rmdir(book.folder.c_str());
  // The list is moved out and the flags are settled before any callback runs, so a callback that
  // asks for another view is answered at once and cannot grow the list being walked.
  auto waiting = std::move(book.waiting);
  for (auto& ready : waiting) ready(book.filter);
}

void with_load_filter(std::function<void(WebKitUserContentFilter*)> ready) {
  FilterBook& book = filter_book();
  if (book.filter || book.failed) return ready(book.filter);
  // Queued before the check for a running compilation, so the request that starts it is answered
  // by the same loop as the later ones.
  book.waiting.push_back(std::move(ready));
  if (book.compiling) return;
  book.compiling = true;
  // A private folder for the compiler's output, in the user's cache.
  std::string parent = std::string(g_get_user_cache_dir()) + "/velmar/tmp";
  g_mkdir_with_parents(parent.c_str(), 0700);
  std::string pattern = parent + "/canvas-filter-XXXXXX";
  // Replaces the XXXXXX in place, so pattern holds the real folder name only after this succeeds.
  // A parent folder that could not be created also ends up here.
  if (!g_mkdtemp_full(pattern.data(), 0700)) {
    book.compiling = false;
    book.failed = true;
    auto waiting = std::move(book.waiting);
    for (auto& r : waiting) r(nullptr);
    return;
  }
  book.folder = pattern;
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(book.folder.c_str());
  // Wraps the constant without copying it, which works because the literal lives as long as the
  // program.
  GBytes* rules = g_bytes_new_static(kLoadRules, std::char_traits<char>::length(kLoadRules));
  webkit_user_content_filter_store_save(store, "canvas-loads", rules, nullptr, filter_compiled, nullptr);
  g_bytes_unref(rules);
}

}  // namespace

void make_offscreen_view(int width, int height, CanvasScripts scripts, std::function<void(OffscreenView)> ready) {
  // Captured by value, since this may run long after make_offscreen_view has returned.
  with_load_filter([width, height, scripts, ready = std::move(ready)](WebKitUserContentFilter* filter) {
    if (!filter) return ready({});
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_add_filter(content, filter);
    WebKitSettings* settings = webkit_settings_new();
    // With scripting off nothing can be evaluated in the page at all. With it on, the markup
    // setting below still keeps the page's own scripts from running.
    webkit_settings_set_enable_javascript(settings, scripts == CanvasScripts::OursOnly);
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    webkit_settings_set_enable_html5_database(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                              "user-content-manager", content, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(context);  // the view holds it
    webkit_web_view_set_is_muted(view, TRUE);
    // Connected before the view is handed over, so no load the caller starts can precede it.
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    ready({window, view});
  });
}

void release_offscreen_view(OffscreenView& view) {
  // An empty view is accepted, and the reset at the end makes a second call do nothing.
  if (!view.window) return;
  webkit_web_view_stop_loading(view.view);
  gtk_widget_destroy(view.window);
  view = {};
}

// The caller owns the returned surface and must destroy it; the snapshot stays the caller's as
// well.
cairo_surface_t* flatten_snapshot(cairo_surface_t* snapshot, int width, int height) {
  if (!snapshot || cairo_surface_status(snapshot) != CAIRO_STATUS_SUCCESS) return nullptr;
  const int from_width = cairo_image_surface_get_width(snapshot);
  const int from_height = cairo_image_surface_get_height(snapshot);
  // Also turns away a surface that is not an image, for which cairo reports a size of 0.
  if (from_width <= 0 || from_height <= 0) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_t* cr = cairo_create(out);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  // Set after the black fill and before the snapshot becomes the source, so that only the snapshot
  // is scaled. One of 1600x1200 drawn into 800x600 gets a factor of 0.5 each way.
  cairo_scale(cr, double(width) / from_width, double(height) / from_height);
  cairo_set_source_surface(cr, snapshot, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!drawn) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_flush(out);
  return out;
}

}  // namespace velmar::platform
