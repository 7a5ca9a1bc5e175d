#include "app/shell/scheme_response.hpp"

#include <libsoup/soup.h>

#include <algorithm>

#include "platform/main_loop.hpp"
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
constexpr std::size_t kMaxBody = 256u * 1024 * 1024;

// Reads the whole stream with blocking reads; false on a read error or
// past the limit.
bool gather_body(GInputStream* stream, std::string& body) {
  constexpr std::size_t kFirstPiece = 16 * 1024;
  std::size_t got = 0;
  for (;;) {
    if (got == body.size()) {
      if (got > kMaxBody) return false;
      resize_large(body, std::min(kMaxBody + 1, std::max(got * 2, kFirstPiece)));
    }
    gssize n = g_input_stream_read(stream, body.data() + got, body.size() - got, nullptr, nullptr);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxBody) return false;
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

void read_scheme_body(WebKitURISchemeRequest* request, const OffMainJob& off_main,
                      std::function<void(std::string, bool)> done) {
  // Ours to release; WebKit made it on the main thread, so it goes back there.
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) {
    done({}, true);
    return;
  }
  off_main([stream, done = std::move(done)]() mutable {
    std::string body;
    const bool ok = gather_body(stream, body);
    post_main([stream, done = std::move(done), body = std::move(body), ok]() mutable {
      g_object_unref(stream);
      done(ok ? std::move(body) : std::string(), ok);
    });
  });
}

const char* scheme_request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

}  // namespace velmar::app
