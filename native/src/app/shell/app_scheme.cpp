// The application scheme (velmar://localhost/…): serves the interface
// compiled into the executable.
#include <boost/asio/post.hpp>

#include "app/shell/content_policy.hpp"
#include "app/shell/gtk_shell.hpp"
#include "app/shell/scheme_response.hpp"
#include "assets/asset_table.hpp"
#include "config/app_config.hpp"
#include "platform/main_loop.hpp"

namespace velmar::app {

namespace {
SchemeResponse serve(const std::string& uri) {
  SchemeResponse r;
  auto asset = assets::resolve_asset(uri);
  if (!asset) {
    r.status = 404;
    r.content_type = "text/plain";
    r.body = asset.error();
    return r;
  }
  r.content_type = std::string(asset->content_type);
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kAppOrigin));
  if (asset->is_html) r.headers.emplace_back("Content-Security-Policy", content_policy(assets::script_hashes()));
  r.body = std::move(asset->bytes);
  return r;
}
}  // namespace

void GtkShell::handle_app_request(WebKitURISchemeRequest* request) {
  g_object_ref(request);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // Decompression runs on a worker; the request is finished on the main thread.
  boost::asio::post(app_.runtime().tasks(), [request, uri = std::move(uri)] {
    auto response = serve(uri);
    post_main([request, response = std::move(response)]() mutable {
      finish_scheme_request(request, std::move(response));
      g_object_unref(request);
    });
  });
}

}  // namespace velmar::app
