#include "platform/skool_login_window.hpp"

#include "platform/main_loop.hpp"

namespace velmar {
namespace {

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Popups would be views outside this window's rules: none are made.
GtkWidget* refuse_popup(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

struct CookieRead {
  std::function<void(skool::CookieListing)> done;
};

void on_cookies(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CookieRead> read(static_cast<CookieRead*>(data));
  GError* error = nullptr;
  GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (error) {
    std::string text = error->message;
    g_error_free(error);
    read->done(fail(std::move(text)));
    return;
  }
  std::vector<skool::SiteCookie> listed;
  for (GList* c = cookies; c; c = c->next) {
    auto* cookie = static_cast<SoupCookie*>(c->data);
    const char* domain = soup_cookie_get_domain(cookie);
    listed.push_back({domain ? std::optional<std::string>(domain) : std::nullopt, soup_cookie_get_name(cookie),
                      soup_cookie_get_value(cookie)});
  }
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  read->done(std::move(listed));
}

}  // namespace

std::shared_ptr<GtkSkoolLoginWindow> GtkSkoolLoginWindow::create(std::filesystem::path data_dir,
                                                                 std::filesystem::path cache_dir) {
  return std::shared_ptr<GtkSkoolLoginWindow>(new GtkSkoolLoginWindow(std::move(data_dir), std::move(cache_dir)));
}

std::shared_ptr<GtkSkoolLoginWindow> GtkSkoolLoginWindow::create_for_user() {
  const std::filesystem::path data = g_get_user_data_dir();
  const std::filesystem::path cache = g_get_user_cache_dir();
  return create(data / "com.velmar.app" / "skool-login", cache / "com.velmar.app" / "skool-login");
}

GtkSkoolLoginWindow::~GtkSkoolLoginWindow() {
  if (context_) g_object_unref(context_);
  if (data_) g_object_unref(data_);
}

WebKitWebsiteDataManager* GtkSkoolLoginWindow::data_manager() {
  if (!data_) {
    data_ = webkit_website_data_manager_new("base-data-directory", data_dir_.c_str(), "base-cache-directory",
                                            cache_dir_.c_str(), nullptr);
    // Cookies are kept on disk, so the site's sign-in outlives the window.
    const auto cookies = data_dir_ / "cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context_ = webkit_web_context_new_with_website_data_manager(data_);
  }
  return data_;
}

Result<Ok, std::string> GtkSkoolLoginWindow::open(const std::string& url) {
  open_.store(true);
  auto self = shared_from_this();
  post_main([self, url] { self->show(url); });
  return Ok{};
}

void GtkSkoolLoginWindow::show(const std::string& url) {
  if (window_) {
    gtk_window_present(GTK_WINDOW(window_));
    return;
  }
  data_manager();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, skool::kLoginWindowLabel);
  gtk_window_set_title(GTK_WINDOW(window_), skool::kLoginWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window_), skool::kLoginWindowWidth, skool::kLoginWindowHeight);
  GtkWidget* view = webkit_web_view_new_with_context(context_);
  g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(refuse_popup), nullptr);
  gtk_container_add(GTK_CONTAINER(window_), view);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroyed), this);
  // The window holds a reference to this object until it is gone.
  g_object_set_data_full(G_OBJECT(window_), "velmar-owner", new std::shared_ptr<GtkSkoolLoginWindow>(shared_from_this()),
                         [](gpointer p) { delete static_cast<std::shared_ptr<GtkSkoolLoginWindow>*>(p); });
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkSkoolLoginWindow::on_destroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkSkoolLoginWindow*>(data);
  self->window_ = nullptr;
  self->open_.store(false);
}

void GtkSkoolLoginWindow::focus() {
  auto self = shared_from_this();
  post_main([self] {
    if (self->window_) gtk_window_present(GTK_WINDOW(self->window_));
  });
}

void GtkSkoolLoginWindow::close() {
  auto self = shared_from_this();
  post_main([self] {
    if (self->window_) gtk_widget_destroy(self->window_);
  });
}

void GtkSkoolLoginWindow::list_cookies(std::function<void(skool::CookieListing)> done) {
  auto self = shared_from_this();
  post_main([self, done = std::move(done)]() mutable {
    if (!self->window_) {
      done(fail(std::string("the sign-in window is closed")));
      return;
    }
    // Every cookie of this window's own website data, host-only ones of the
    // site's other hosts included; the capture keeps only the site's.
    auto* read = new CookieRead{std::move(done)};
    webkit_cookie_manager_get_all_cookies(webkit_website_data_manager_get_cookie_manager(self->data_manager()),
                                          nullptr, on_cookies, read);
  });
}

}  // namespace velmar
