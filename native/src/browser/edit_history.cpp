/*
 * Builds a small undo or redo script and sends it to the browser's views while the browser is
 * shown.
 */
#include "browser/edit_history.hpp"

#include <string>

#include "browser/browser_host.hpp"
#include "browser/shared.hpp"

namespace velmar::browser {

std::string edit_history_script(std::string_view action) {
  // The action only selects one of two fixed words, so its own text never becomes part of the
  // script.
  const char* command = action == "redo" ? "redo" : "undo";
  return std::string("if (document.hasFocus()) document.execCommand('") + command + "');";
}

void edit_history(catalogue::CommandContext& app, std::string_view action) {
  if (!SHARED().shown.load()) return;
  auto host = app.states().try_get<BrowserHost>();
  if (!host) return;
  const std::string script = edit_history_script(action);
  if (host->has_page()) (void)host->evaluate_in_page(script, nullptr);
  if (host->has_controls()) host->evaluate_in_controls(script);
}

}  // namespace velmar::browser
