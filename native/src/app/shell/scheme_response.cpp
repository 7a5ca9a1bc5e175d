#include "app/shell/scheme_response.hpp"

#include <libsoup/soup.h>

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
constexpr std::size_t kMaxBody = 256u * 1024 * 1024;

// Reads the whole request body asynchronously, then calls done(body, ok).
struct BodyReader {
  GInputStream* stream;
  std::string body;
  std::function<void(std::string, bool)> done;
  char buffer[64 * 1024];

  static void start(GInputStream* stream, std::function<void(std::string, bool)> done) {
    if (!stream) {
      done({}, true);
      return;
    }
    auto* r = new BodyReader{G_INPUT_STREAM(g_object_ref(stream)), {}, std::move(done), {}};
    r->next();
  }
  void next() {
    g_input_stream_read_async(stream, buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr,
                              [](GObject* source, GAsyncResult* result, gpointer data) {
                                auto* r = static_cast<BodyReader*>(data);
                                GError* error = nullptr;
                                gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
                                if (n > 0 && r->body.size() + static_cast<std::size_t>(n) <= kMaxBody) {
                                  r->body.append(r->buffer, static_cast<std::size_t>(n));
                                  r->next();
                                  return;
                                }
                                const bool ok = n == 0;
                                if (error) g_error_free(error);
                                r->done(std::move(r->body), ok);
                                g_object_unref(r->stream);
                                delete r;
                              },
                              this);
  }
};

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

void read_scheme_body(WebKitURISchemeRequest* request, std::function<void(std::string, bool)> done) {
  BodyReader::start(webkit_uri_scheme_request_get_http_body(request), std::move(done));
}

const char* scheme_request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

}  // namespace velmar::app
