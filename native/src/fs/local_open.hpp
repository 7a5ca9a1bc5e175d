#pragma once
// Opening local files and folders the user connected as resources in the
// applications the system associates with them, after a strict approval:
// plain absolute paths or local file URLs only, no links, nothing inside the
// configuration directory or outside the grants, and never executables or
// file types outside a fixed allow list.
#include <filesystem>
#include <string>
#include <string_view>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "fs/grant_registry.hpp"
#include "fs/launcher.hpp"

namespace velmar {

// The canonical path that may be opened for `requested`, or why not;
// `launcher` tells which files the system would run.
Result<std::filesystem::path, NativeError> approve_local_open(const GrantRegistry& registry, const Launcher& launcher,
                                                              std::string_view requested);

// Command `open_local_resource`: approves the path, then hands it to the
// process-wide Launcher (the chosen audio player when the system offers it,
// else the default application); its error is the text of the failure.
boost::asio::awaitable<catalogue::Answer> open_local_resource(catalogue::CommandContext& ctx,
                                                              catalogue::CommandArgs args);

}  // namespace velmar
