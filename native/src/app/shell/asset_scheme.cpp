// The local-file protocol (velmar-asset://localhost/<path>). Its scope
// starts empty and only commands that show a chosen file to the page add
// to it; none in this build does, so every request is refused.
#include "app/shell/gtk_shell.hpp"
#include "app/shell/scheme_response.hpp"
#include "config/app_config.hpp"

namespace velmar::app {

void GtkShell::handle_asset_request(WebKitURISchemeRequest* request) {
  SchemeResponse r;
  r.status = 403;
  r.content_type = "text/plain";
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kAppOrigin));
  r.body = "Access is not allowed";
  finish_scheme_request(request, std::move(r));
}

}  // namespace velmar::app
