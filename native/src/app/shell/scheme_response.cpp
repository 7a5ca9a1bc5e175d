#include "app/shell/scheme_response.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <exception>

#include "support/large_buffer.hpp"

namespace velmar::app {

namespace {
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    default: return "Error";
  }
}

// Reads the whole stream with blocking reads; false on a read error or
// past the limit.
bool gather_body(GInputStream* stream, std::string& body) {
  constexpr std::size_t kFirstPiece = 16 * 1024;
  std::size_t got = 0;
  for (;;) {
    if (got == body.size()) {
      if (got > kMaxCommandBody) return false;
      resize_large(body, std::min(kMaxCommandBody + 1, std::max(got * 2, kFirstPiece)));
    }
    gssize n = g_input_stream_read(stream, body.data() + got, body.size() - got, nullptr, nullptr);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxCommandBody) return false;
  body.resize(got);
  return true;
}

}  // namespace

namespace {
// The string's own buffer, released with the stream.
GBytes* bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}
}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
  const auto size = static_cast<gint64>(response.body.size() + response.tail.size());
  GBytes* bytes = bytes_of(std::move(response.body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  if (!response.tail.empty()) {
    GBytes* tail = bytes_of(std::move(response.tail));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), tail);
    g_bytes_unref(tail);
  }
  WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(r, response.status, reason_phrase(response.status));
  if (!response.content_type.empty()) webkit_uri_scheme_response_set_content_type(r, response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(r, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, r);
  g_object_unref(r);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void fail_scheme_request(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

namespace {
// A body being gathered: the stream is ours to release (WebKit hands over a
// new one), on the main thread where WebKit made it.
struct Gathering {
  GInputStream* stream;
  std::function<void(std::string, bool)> done;
  std::string body;
  bool ok = false;
};
}  // namespace

void read_scheme_body(WebKitURISchemeRequest* request, std::function<void(std::string, bool)> done) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) {
    done({}, true);
    return;
  }
  auto* gathering = new Gathering{stream, std::move(done), {}};
  // The callback runs in the main context, current when the task is made.
  GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult*, gpointer data) {
    auto* g = static_cast<Gathering*>(data);
    g_object_unref(g->stream);
    g->done(g->ok ? std::move(g->body) : std::string(), g->ok);
    delete g;
  }, gathering);
  g_task_set_task_data(task, gathering, nullptr);
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* g = static_cast<Gathering*>(data);
    // Nothing may leave a GLib pool thread: a body that cannot be held
    // (no memory for it) is a body that could not be read.
    try {
      g->ok = gather_body(g->stream, g->body);
    } catch (const std::exception&) {
      g->body.clear();
      g->ok = false;
    }
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

const char* scheme_request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

}  // namespace velmar::app
