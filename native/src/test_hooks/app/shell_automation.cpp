#include "test_hooks/app/shell_automation.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/gtk_shell.hpp"
#include "app/shell/scheme_response.hpp"
#include "config/app_config.hpp"

namespace velmar::app {

// A friend of the shell: WebDriver asks it for the views it drives.
struct ShellTestHooks {
  static void attach(GtkShell& shell, WebKitWebContext* context, bool automation) {
    // The bare scheme round trip that the bridge's benchmark compares against.
    webkit_web_context_register_uri_scheme(context, "velmar-bench", &handle_bench_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "velmar-bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmar-bench");
    if (automation) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
    }
  }

  // velmar-bench://localhost/ echoes its request body with no checks and no
  // dispatch: the floor a command round trip is measured against.
  // velmar-bench://localhost/bytes?n=N answers N bytes: the floor of a
  // large answer.
  static void handle_bench_request(WebKitURISchemeRequest* request, gpointer) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (path == "/bytes") {
      const std::string uri = webkit_uri_scheme_request_get_uri(request);
      const std::size_t n = std::stoull(uri.substr(uri.find("n=") + 2));
      SchemeResponse r;
      r.content_type = "text/plain";
      r.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kAppOrigin));
      r.body.assign(n, 'a');
      finish_scheme_request(request, std::move(r));
      return;
    }
    g_object_ref(request);
    read_scheme_body(request, [request](std::string body, bool) {
      SchemeResponse r;
      r.content_type = "application/json";
      r.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kAppOrigin));
      r.body = std::move(body);
      finish_scheme_request(request, std::move(r));
      g_object_unref(request);
    });
  }

  // The first browsing context a driver asks for is the window `main`; a
  // second one is the browser's control strip, shown in a window of its own
  // so tests can call commands as that web view.
  static WebKitWebView* create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* s = static_cast<GtkShell*>(data);
    const std::string main(config::kMainWindow.label);
    const std::string controls(config::kBrowserControlsView);
    if (!s->automation_main_claimed_) {
      s->automation_main_claimed_ = true;
      const GtkShell::View* v = s->find_view_by_label(main);
      if (!v) return nullptr;
      // A driver ending its session closes the window as a user would, so the
      // page saves and the app exits instead of waiting to be killed.
      g_signal_connect(v->view, "close", G_CALLBACK(on_driver_closed_main), s);
      return v->view;
    }
    if (const GtkShell::View* v = s->find_view_by_label(controls)) return v->view;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 60);
    WebKitWebView* view = s->create_app_view(controls, main, GTK_WINDOW(window));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, "velmar://localhost/browser-controls.html");
    return view;
  }

  static void on_driver_closed_main(WebKitWebView*, gpointer shell) { quit_unless_page_lost(shell); }

  // The engine lets go of a driven page whose web process ended, telling its
  // driver, just before the shell hears of the end and reloads the page: that
  // close is no one's, and the window stays with its reloaded page. Whether
  // one came between is known once those have run.
  static void quit_unless_page_lost(gpointer shell) {
    struct Close {
      GtkShell* shell;
      std::optional<std::chrono::steady_clock::time_point> reloaded;
    };
    auto* s = static_cast<GtkShell*>(shell);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* close = static_cast<Close*>(data);
          if (close->shell->last_lost_reload_ == close->reloaded) close->shell->request_quit_unattended();
          return G_SOURCE_REMOVE;
        },
        new Close{s, s->last_lost_reload_}, [](gpointer data) { delete static_cast<Close*>(data); });
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer shell) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Velmar");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), shell);
    // The engine lets go of the session when its driver goes. A driver that
    // ends its session kills the app, but one that is itself ended first
    // (it was killed, or its end raced the kill) leaves the app with no one
    // to end it: it then closes its window as a user would, so the page
    // saves and the app exits.
    g_object_weak_ref(G_OBJECT(session), &on_driver_gone, shell);
  }

  static void on_driver_gone(gpointer shell, GObject*) {
    // The context drops its session as the shell is torn down too, after
    // the event loop has ended: nothing is left to close then.
    if (g_main_depth() == 0) return;
    quit_unless_page_lost(shell);
  }
};

}  // namespace velmar::app

namespace velmar::test_hooks {

app::ShellTestSeam shell_seam() {
  app::ShellTestSeam seam;
  seam.automation_requested = [](const std::vector<std::string>& args) {
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), "--automation") != args.end();
  };
  seam.attach = &app::ShellTestHooks::attach;
  seam.configure_view = [](WebKitSettings* settings) { webkit_settings_set_enable_developer_extras(settings, TRUE); };
  seam.extra_connect_src = "velmar-bench:";
  return seam;
}

}  // namespace velmar::test_hooks
