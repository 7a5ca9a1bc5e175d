#pragma once
// Finishing a custom-scheme request with a body, a status and headers.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmar::app {

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sent after `body`, kept apart so that a large text is never copied.
  std::string tail;
};

// Main thread only. Takes ownership of nothing; the request stays the caller's.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response);

// Finishes the request as a network failure (the page gets no answer).
void fail_scheme_request(WebKitURISchemeRequest* request, const char* why);

// The largest command body either way of sending it.
inline constexpr std::size_t kMaxCommandBody = 256u * 1024 * 1024;

// Gathers the request body (at most kMaxCommandBody) with blocking reads on one of
// GLib's worker threads, then calls done(body, ok) on the main thread:
// gathered piece by piece on the main loop, a body of a hundred MiB kept the
// window from drawing.
void read_scheme_body(WebKitURISchemeRequest* request, std::function<void(std::string, bool)> done);

// Reads a request header (nullptr when absent).
const char* scheme_request_header(WebKitURISchemeRequest* request, const char* name);

}  // namespace velmar::app
