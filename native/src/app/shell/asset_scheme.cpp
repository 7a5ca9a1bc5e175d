// The local-file protocol (velmar-asset://localhost/<percent-encoded path>).
// It serves only files in its scope, which starts empty: commands that hand
// a chosen file to the page add it (fs/local_file_scope.hpp).
#include <boost/asio/post.hpp>

#include "app/shell/gtk_shell.hpp"
#include "app/shell/scheme_response.hpp"
#include "config/app_config.hpp"
#include "fs/local_file_scope.hpp"
#include "platform/main_loop.hpp"

namespace velmar::app {

namespace {
// "/%2Fhome%2Fa.png" -> "/home/a.png"; empty when it does not decode.
std::string requested_file(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || *path != '/') return {};
  g_autofree char* decoded = g_uri_unescape_string(path + 1, nullptr);
  return decoded ? decoded : "";
}

SchemeResponse response_of(LocalFileAnswer answer) {
  SchemeResponse r;
  r.status = answer.status;
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kAppOrigin));
  if (answer.status == 403) {
    r.content_type = "text/plain";
    r.body = "Access is not allowed";
    return r;
  }
  r.headers.emplace_back("Accept-Ranges", "bytes");
  if (!answer.content_range.empty()) r.headers.emplace_back("Content-Range", answer.content_range);
  r.content_type = std::move(answer.content_type);
  r.body = std::move(answer.body);
  return r;
}
}  // namespace

void GtkShell::handle_asset_request(WebKitURISchemeRequest* request) {
  g_object_ref(request);
  const char* range = scheme_request_header(request, "Range");
  auto scope = local_file_scope(app_.states());
  boost::asio::post(app_.runtime().blocking_pool(),
                    [request, scope, path = requested_file(request), range = std::string(range ? range : "")] {
                      auto response = response_of(read_local_file(*scope, path, range));
                      post_main([request, response = std::move(response)]() mutable {
                        finish_scheme_request(request, std::move(response));
                        g_object_unref(request);
                      });
                    });
}

}  // namespace velmar::app
