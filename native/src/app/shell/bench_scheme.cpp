// Test builds only: velmar-bench://localhost/ echoes its request body with
// no checks and no dispatch, the floor a command round trip is measured against.
#ifdef VELMAR_TEST_HOOKS
#include "app/shell/gtk_shell.hpp"
#include "app/shell/scheme_response.hpp"
#include "config/app_config.hpp"

namespace velmar::app {

void GtkShell::handle_bench_request(WebKitURISchemeRequest* request) {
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

}  // namespace velmar::app
#endif
