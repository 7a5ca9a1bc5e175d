#include "app/shell/gtk_shell.hpp"

#include <sys/random.h>

#include <cstdio>

#include "app/shell/bridge_script.hpp"
#include "app/shell/content_policy.hpp"
#include "app/shell/drop_target.hpp"
#include "app/shell/shell_test_seam.hpp"
#include "app/shell/window_size.hpp"
#include "browser/page_rules.hpp"
#include "config/app_config.hpp"
#include "platform/focus_first_keys.hpp"
#include "platform/panels/gdk_monitor_source.hpp"
#include "platform/panels/x11_coverage.hpp"
#include "platform/panels/x11_present.hpp"
#include "support/json_dump.hpp"

namespace velmar::app {

constinit ShellTestSeam shell_test_seam;

namespace {

std::string random_key() {
  unsigned char raw[32];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : raw) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

WebKitWebContext* new_app_context() {
  // Website data (local and session storage of the interface) persists
  // per user; the embedded browser has a context of its own.
  g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), "com.velmar.app", "webview", nullptr);
  g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), "com.velmar.app", "webview", nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}
// The height the window's own menu bar asks for, 0 without one.
int menu_bar_height(GtkWindow* window) {
  int height = 0;
  gtk_container_forall(
      GTK_CONTAINER(window),
      [](GtkWidget* child, gpointer data) {
        if (GTK_IS_MENU_BAR(child)) gtk_widget_get_preferred_height(child, nullptr, static_cast<int*>(data));
      },
      &height);
  return height;
}
}  // namespace

GtkShell::GtkShell(App& app, GtkApplication* gtk_app, Options options, ViewHooks hooks)
    : app_(app), gtk_app_(gtk_app), options_(options), hooks_(std::move(hooks)), invoke_key_(random_key()) {
  context_ = new_app_context();
  auto reg = [this](const char* scheme, void (GtkShell::*handler)(WebKitURISchemeRequest*)) {
    struct Binding {
      GtkShell* shell;
      void (GtkShell::*handler)(WebKitURISchemeRequest*);
    };
    webkit_web_context_register_uri_scheme(
        context_, scheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
          auto* b = static_cast<Binding*>(data);
          (b->shell->*(b->handler))(request);
        },
        new Binding{this, handler}, [](gpointer data) { delete static_cast<Binding*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  };
  reg("velmar", &GtkShell::handle_app_request);
  reg("velmar-ipc", &GtkShell::handle_ipc_request);
  reg("velmar-asset", &GtkShell::handle_asset_request);
  if (shell_test_seam.attach) shell_test_seam.attach(*this, context_, options_.automation);
}

GtkShell::~GtkShell() {
  end_close_request();
  end_reload_offer();
  if (lost_view_) g_object_unref(lost_view_);
  if (context_) g_object_unref(context_);
}

bool GtkShell::create_main_window() {
  const auto& cfg = config::kMainWindow;
  // The menu's shortcuts act after the focused page has seen every key
  // typed before them, and not when the page takes the key itself.
  GtkWidget* window = platform::focus_first_window_new(gtk_app_);
  if (!window) return false;
  gtk_window_set_title(GTK_WINDOW(window), std::string(cfg.title).c_str());
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  main_window_ = GTK_WINDOW(window);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_main_window_destroyed), this);

  WebKitWebView* view = create_app_view(std::string(cfg.label), std::string(cfg.label), main_window_);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), this);
  // The smallest size is the page's own room; the menu bar comes on top.
  gtk_widget_set_size_request(GTK_WIDGET(view), kMinPageWidth, kMinPageHeight);
  // The interface's view fills an overlay, over which the browser's views lie.
  main_overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(main_overlay_), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(main_overlay_));
  // The configured size is the page's, as on a desktop whose title bar lies
  // over the page: the menu bar, made when the window is realized, comes on top.
  gtk_widget_realize(window);
  gtk_window_set_default_size(GTK_WINDOW(window), cfg.width, cfg.height + menu_bar_height(main_window_));
  gtk_widget_show_all(window);
  gtk_window_present(main_window_);
  webkit_web_view_load_uri(view, (std::string(kAppPagePrefix) + std::string(cfg.page)).c_str());
  return true;
}

WebKitWebView* GtkShell::create_app_view(const std::string& label, const std::string& window_label,
                                         GtkWindow* window) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge goes only into top frames of the app origin: frames and
  // other origins never see the invoke key.
  const char* allow[] = {"velmar://localhost/*", nullptr};
  std::string source = bridge_script(invoke_key_, window_label, label);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The bridge sends its small commands as script messages (invoke_message.cpp).
  const std::string handler(kInvokeMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  struct Binding {
    GtkShell* shell;
    std::string label;
  };
  g_signal_connect_data(
      content, ("script-message-with-reply-received::" + handler).c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        b->shell->handle_invoke_message(b->label, message, reply);
        return TRUE;
      }),
      new Binding{this, label}, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags{});

  WebKitSettings* settings = webkit_settings_new();
  // The app's own pages use no WebGL, 3D transforms or video: painted without
  // the compositor, the web process leaves out the GL stack it would load
  // (half its memory idle under a software renderer). A view of outside
  // pages would make settings of its own.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (shell_test_seam.configure_view) shell_test_seam.configure_view(settings);
  std::string policy = content_policy({});
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            options_.automation ? TRUE : FALSE, "default-content-security-policy",
                                            policy.c_str(), nullptr));
  g_object_unref(settings);
  g_object_unref(content);

  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  attach_drop_target(
      view,
      [this, label](std::string_view event, Json payload) {
        deliver_event(event, payload, catalogue::EventTarget::webview(label));
      },
      file_access_scope(app_.states()));
  views_[label] = View{label, window_label, view, window};
  return view;
}

const GtkShell::View* GtkShell::find_view(WebKitWebView* view) const {
  if (!view) return nullptr;
  for (const auto& [label, v] : views_)
    if (v.view == view) return &v;
  return nullptr;
}

const GtkShell::View* GtkShell::find_view_by_label(const std::string& label) const {
  auto it = views_.find(label);
  return it == views_.end() || !it->second.view ? nullptr : &it->second;
}

// Events and commands still arrive between a window's destruction and the
// end of the process (a quit, a watch firing): none may reach the freed view.
void GtkShell::on_view_destroyed(GtkWidget* view, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  for (auto& [label, v] : shell->views_) {
    if (v.view != WEBKIT_WEB_VIEW(view)) continue;
    v.view = nullptr;
    v.window = nullptr;
    shell->events_.clear(label);
  }
}

void GtkShell::on_main_window_destroyed(GtkWidget* window, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->main_window_ == GTK_WINDOW(window)) shell->main_window_ = nullptr;
}

bool GtkShell::shows_app_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, kAppPagePrefix);
}

void GtkShell::deliver_event(std::string_view event, const Json& payload,
                             const catalogue::EventTarget& target) {
  deliver_from(event, payload, target, kCoreSender);
}

void GtkShell::deliver_from(std::string_view event, const Json& payload, const catalogue::EventTarget& target,
                            std::string_view source) {
  const std::string name(event);
  for (const auto& [label, v] : views_) {
    // Events carry document text and automation requests: only pages of
    // the app origin may see them.
    if (!v.view || !shows_app_origin(v.view)) continue;
    std::string script = delivery_script(v, name, payload, target, source);
    if (script.empty()) continue;
    webkit_web_view_evaluate_javascript(v.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

std::string GtkShell::delivery_script(const View& v, const std::string& name, const Json& payload,
                                      const catalogue::EventTarget& target, std::string_view source) const {
  auto calls = events_.calls_for(v.label, v.window_label, name, payload, target, source);
  if (calls.empty()) return {};
  Json list = Json::array();
  for (auto& c : calls) list.push_back(Json::array({c.handler, std::move(c.event)}));
  return "window.__VELMAR_INTERNALS__&&window.__VELMAR_INTERNALS__.__deliver(" + lossy_dump(list) + ")";
}

void GtkShell::focus_main_window() {
  if (!main_window_) return;
  gtk_window_deiconify(main_window_);
  gtk_widget_show(GTK_WIDGET(main_window_));
  platform::present_now(main_window_);
}

bool GtkShell::main_window_in_view() const {
  if (!main_window_ || !gtk_widget_get_visible(GTK_WIDGET(main_window_))) return false;
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(main_window_));
  if (!native || (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED)) return false;
  return !platform::x11_window_mostly_covered(main_window_);
}

std::string GtkShell::main_window_display() const {
  return main_window_ ? platform::gdk_display_key_of(GTK_WIDGET(main_window_)) : std::string();
}

void GtkShell::request_main_window_attention() {
  if (main_window_ && !gtk_window_is_active(main_window_)) gtk_window_set_urgency_hint(main_window_, TRUE);
}

void GtkShell::on_active_changed(GObject* window, GParamSpec*, gpointer self) {
  const bool active = gtk_window_is_active(GTK_WINDOW(window));
  auto* shell = static_cast<GtkShell*>(self);
  shell->main_active_.store(active);
  for (const auto& fn : shell->activity_observers_) fn();
  // The user has come to the window: whatever wanted them is answered.
  if (active) gtk_window_set_urgency_hint(GTK_WINDOW(window), FALSE);
}

void GtkShell::keep_main_window_above(bool above) {
  if (main_window_) gtk_window_set_keep_above(main_window_, above);
}

void GtkShell::request_quit() {
  // Quitting is closing the window: the page's close guard sees it the same way.
  if (offer_close_to_page()) return;
  g_application_quit(G_APPLICATION(gtk_app_));
}

void GtkShell::request_quit_unattended() {
  if (offer_close_to_page(false)) return;
  g_application_quit(G_APPLICATION(gtk_app_));
}

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (event != WEBKIT_LOAD_STARTED) return;
  const View* v = shell->find_view(view);
  if (!v) return;
  // A new page has no listeners yet; the old page's are gone with it.
  shell->events_.clear(v->label);
  if (v->label == config::kMainWindow.label && shell->hooks_.main_page_load_started)
    shell->hooks_.main_page_load_started();
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // App views (the controls strip among them) never leave the app origin
  // and never open windows.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && browser::controls_navigation_allowed(uri, config::kAppOrigin)) return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->last_press_ = {true, static_cast<int>(event->button), static_cast<int>(event->x_root),
                        static_cast<int>(event->y_root), event->time};
  return FALSE;  // the page still gets the press
}

gboolean GtkShell::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  return static_cast<GtkShell*>(self)->offer_close_to_page() ? TRUE : FALSE;
}

}  // namespace velmar::app
