// The start-up bench's peer: a bare GTK window with one WebKitGTK view whose
// page, served from a custom scheme as ours is, makes one round trip to the
// native side as soon as its script runs. The native side writes the marker
// named by the first argument when that request arrives, as our first
// command does, and answers; the process then waits to be ended.
//   velmar-bare-window-peer MARKER
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* marker = nullptr;

constexpr const char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><title>Peer</title></head>
<body><script>
fetch("peer-ipc://localhost/first", { method: "POST", body: "{}" }).then((r) => r.text());
</script></body></html>)";

void answer(WebKitURISchemeRequest* request, const char* type, const char* body) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body), static_cast<gssize>(std::strlen(body)), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(body)));
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "peer://localhost");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) { answer(request, "text/html", kPage); }

void serve_round_trip(WebKitURISchemeRequest* request, gpointer) {
  // Published without replacement, as the app's own first command does.
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)::write(fd, "peer", 4);
    ::close(fd);
  }
  answer(request, "application/json", "true");
}

void on_activate(GtkApplication* app, gpointer) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "peer", serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "peer-ipc", serve_round_trip, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "peer");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "peer-ipc");
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "peer://localhost/index.html");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmar-bare-window-peer MARKER\n");
    return 2;
  }
  marker = argv[1];
  g_setenv("GDK_BACKEND", "x11", FALSE);
  GtkApplication* app = gtk_application_new("com.velmar.bench.peer", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  return status;
}
