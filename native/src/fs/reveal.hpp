#pragma once
// Showing a granted file or folder in the user's file manager.
#include <filesystem>
#include <string>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "support/result.hpp"

namespace velmar {

// Asks the file manager to show `path` selected in its folder
// (org.freedesktop.FileManager1.ShowItems on the session bus); without one
// that answers, opens the folder holding it instead.
Result<Ok, std::string> reveal_in_file_manager(const std::filesystem::path& path);

// Command `show_in_finder`; its error is the text of the failure.
boost::asio::awaitable<catalogue::Answer> show_in_finder(catalogue::CommandContext& ctx, catalogue::CommandArgs args);

}  // namespace velmar
