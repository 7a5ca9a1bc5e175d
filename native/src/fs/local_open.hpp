#pragma once
// Opening local files and folders the user connected as resources in the
// applications the system associates with them, after a strict approval:
// plain absolute paths or local file URLs only, no links, nothing inside the
// configuration directory or outside the grants, and never executables or
// file types outside a fixed allow list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "fs/grant_registry.hpp"

namespace velmar {

// The canonical path that may be opened for `requested`, or why not.
Result<std::filesystem::path, NativeError> approve_local_open(const GrantRegistry& registry,
                                                              std::string_view requested);

// Hands a path or URL to the system's opener (the default application for
// it, or the application with desktop-entry id `app_id`), never through a
// shell. `background` asks that the application not be raised; whether it
// is raised is up to the window manager.
Result<Ok, std::string> open_platform_target_with(const std::string& target, bool background,
                                                  const std::optional<std::string>& app_id);

// Command `open_local_resource`; its error is the text of the failure.
boost::asio::awaitable<catalogue::Answer> open_local_resource(catalogue::CommandContext& ctx,
                                                              catalogue::CommandArgs args);

}  // namespace velmar
