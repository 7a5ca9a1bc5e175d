#pragma once
// Showing a granted file or folder in the user's file manager.
#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"

namespace velmar {

// Command `show_in_finder`: authorizes the path, then hands it to the
// process-wide FileManager; its error is the text of the failure.
boost::asio::awaitable<catalogue::Answer> show_in_finder(catalogue::CommandContext& ctx, catalogue::CommandArgs args);

}  // namespace velmar
