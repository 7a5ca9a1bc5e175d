#include "platform/browser/page_view.hpp"

#include <map>
#include <memory>

#include "browser/page_keymap.hpp"
#include "browser/page_messages.hpp"
#include "browser/page_scripts.hpp"
#include "browser/user_agent.hpp"
#include "platform/browser/media_capture.hpp"
#include "platform/browser/page_downloads.hpp"
#include "platform/browser/page_menu.hpp"
#include "platform/browser/page_windows.hpp"

namespace velmar::platform {

namespace {

WebKitWebContext* page_context(const PageViewSetup& setup) {
  // One context per data folder for the whole run: two data managers over
  // the same folder would fight over its files.
  static auto* contexts = new std::map<std::string, WebKitWebContext*>();
  auto& slot = (*contexts)[setup.data_dir];
  if (slot) return slot;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", setup.data_dir.c_str(), "base-cache-directory", setup.cache_dir.c_str(), nullptr);
  slot = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  route_downloads(slot);
  return slot;
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition) return false;
  while (*disposition == ' ' || *disposition == '\t') ++disposition;
  return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// What the view cannot show, or what is sent as an attachment, becomes a
// download, which asks the user where it goes.
gboolean download_unshown(WebKitResponsePolicyDecision* decision) {
  const bool shown = webkit_response_policy_decision_is_mime_type_supported(decision) &&
                     !is_attachment(webkit_response_policy_decision_get_response(decision));
  if (shown) return FALSE;
  webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

constexpr const char* kHooksKey = "velmar-page-hooks";

browser::PageHooks& hooks_of(gpointer data) { return *static_cast<browser::PageHooks*>(data); }

// The hooks are read from the view at each decision: a window's view gets
// its hooks only once the page's request for it is decided.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return download_unshown(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const browser::PageHooks* hooks = view_hooks(view);
  bool allow = false;
  if (hooks && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    allow = hooks->new_window && hooks->new_window(browser::NewWindowRequest{url, false});
  else if (hooks)
    allow = hooks->navigation && hooks->navigation(browser::NavigationRequest{url});
  if (allow)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Scripts opening windows, and links whose new window was allowed, arrive
// here: the engine gets a view for the window, or none.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A window opened without an address shows the empty document.
  const std::string url = uri && *uri ? uri : "about:blank";
  return open_page_window(view, url, hooks_of(data));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  auto& hooks = hooks_of(data);
  if (hooks.load_changed)
    hooks.load_changed(event == WEBKIT_LOAD_STARTED ? browser::PageLoad::Started : browser::PageLoad::Finished,
                       uri ? uri : "");
}

void on_title(GObject*, GParamSpec*, gpointer data) {
  auto& hooks = hooks_of(data);
  if (hooks.title_changed) hooks.title_changed();
}

constexpr const char* kPageViewKey = "velmar-page-view";

// A window a page opens gets its opener's content manager from the engine,
// so the page's scripts run in popups too. Only what they post while the
// page view itself has the keyboard counts: pages in other windows reach
// nothing. (The hooks belong to the page view, which may be gone.)
bool page_view_has_keyboard(WebKitUserContentManager* content) {
  auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(content), kPageViewKey));
  gpointer view = ref ? g_weak_ref_get(ref) : nullptr;
  const bool focused = view && gtk_widget_has_focus(GTK_WIDGET(view));
  if (view) g_object_unref(view);
  return focused;
}

void on_page_message(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer data) {
  if (!page_view_has_keyboard(content)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  g_autofree char* text = jsc_value_to_string(value);
  auto& hooks = hooks_of(data);
  if (hooks.page_message && text) hooks.page_message(text);
}

// The page's scripts run in a world of their own: the site's scripts share
// the document with them but none of their globals, and the message
// handler exists in that world only.
void add_page_scripts(WebKitUserContentManager* content, gpointer hooks) {
  const std::string world(browser::kPageWorld);
  for (const std::string& source : browser::page_document_scripts(browser::page_keymap_json())) {
    WebKitUserScript* script =
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  const std::string handler(browser::kPageMessageHandler);
  webkit_user_content_manager_register_script_message_handler_in_world(content, handler.c_str(), world.c_str());
  const std::string signal = "script-message-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_message), hooks);
}

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<browser::PageAnswer> answered(static_cast<browser::PageAnswer*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::optional<std::string> text;
  if (value && jsc_value_is_string(value)) {
    g_autofree char* s = jsc_value_to_string(value);
    if (s) text = s;
  }
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  if (*answered) (*answered)(std::move(text));
}

}  // namespace

void evaluate_in_page_world(WebKitWebView* view, const std::string& script, browser::PageAnswer answered) {
  const std::string world(browser::kPageWorld);
  auto* held = new browser::PageAnswer(std::move(answered));
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), world.c_str(),
                                      nullptr, nullptr, on_evaluated, held);
}

browser::PageHooks* set_view_hooks(WebKitWebView* view, browser::PageHooks hooks) {
  auto* held = new browser::PageHooks(std::move(hooks));
  g_object_set_data_full(G_OBJECT(view), kHooksKey, held, [](gpointer p) { delete static_cast<browser::PageHooks*>(p); });
  return held;
}

browser::PageHooks* view_hooks(WebKitWebView* view) {
  return static_cast<browser::PageHooks*>(g_object_get_data(G_OBJECT(view), kHooksKey));
}

void follow_view_hooks(WebKitWebView* view, browser::PageHooks hooks) {
  (void)set_view_hooks(view, std::move(hooks));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

WebKitWebsiteDataManager* page_data_manager(const PageViewSetup& setup) {
  return webkit_web_context_get_website_data_manager(page_context(setup));
}

PageViewSetup default_page_view_setup() {
  g_autofree char* data = g_build_filename(g_get_user_data_dir(), "com.velmar.app", "browser", nullptr);
  g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), "com.velmar.app", "browser", nullptr);
  return {data, cache, browser::safari_user_agent()};
}

WebKitWebView* new_page_view(const PageViewSetup& setup, const std::string& url, browser::PageHooks hooks) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_user_agent(settings, setup.user_agent.c_str());
  // Back and forward by a two-finger swipe, as on any browser page.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);
  // Pages may ask for the camera and microphone; the user answers each time.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // A content manager of its own: its one message handler lives in the
  // page scripts' world, so the site's scripts have nothing to post to.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", page_context(setup),
                                            "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  browser::PageHooks* held = set_view_hooks(view, std::move(hooks));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), held);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), held);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), held);
  connect_page_menu(view, held);
  prompt_media_capture(view);
  add_page_scripts(content, held);
  auto* page_ref = g_new0(GWeakRef, 1);
  g_weak_ref_init(page_ref, view);
  g_object_set_data_full(G_OBJECT(content), kPageViewKey, page_ref, [](gpointer p) {
    g_weak_ref_clear(static_cast<GWeakRef*>(p));
    g_free(p);
  });
  g_object_unref(content);
  webkit_web_view_load_uri(view, url.c_str());
  return view;
}

}  // namespace velmar::platform
