#pragma once
// The script injected at document start into the top frame of app pages:
// it defines window.__VELMAR_INTERNALS__, the page's only way to the core.
#include <string>
#include <string_view>

namespace velmar::app {

// The script message handler that takes the page's small commands.
inline constexpr std::string_view kInvokeMessageHandler = "velmarInvoke";

std::string bridge_script(std::string_view invoke_key, std::string_view window_label,
                          std::string_view webview_label);

}  // namespace velmar::app
