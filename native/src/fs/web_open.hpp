#pragma once
// Opening a web address outside the app, in the desktop's default browser.
// Only http and https addresses with a host leave the app this way: any other
// scheme (file:, javascript:, a desktop entry) could start a program or read
// a local file.
#include <string>
#include <string_view>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "support/result.hpp"

namespace velmar {

// The address as it is handed on: trimmed, scheme and host lower-cased, and
// "/" for an empty path. The error is the command's own text.
Result<std::string, std::string> approved_web_address(std::string_view text);

// `open_url` (`url`, `background`): the approved address to the process-wide
// Launcher's default application, on the blocking pool.
boost::asio::awaitable<catalogue::Answer> open_url(catalogue::CommandContext& ctx, catalogue::CommandArgs args);

}  // namespace velmar
