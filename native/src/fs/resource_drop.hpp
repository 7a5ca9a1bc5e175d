#pragma once
// Commands over resource folders: where a document's folder is, and files
// and folders dropped onto the page, connected where they lie or copied or
// moved into the document's resource folder.
#include <string>
#include <vector>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "fs/file_access_scope.hpp"
#include "fs/grant_registry.hpp"
#include "fs/granted_path.hpp"
#include "support/state_registry.hpp"

namespace velmar {

struct ResourceDropReceipt {
  std::vector<GrantSelection> selections;
  std::uint64_t rejected_count = 0;
  std::optional<std::string> rejected_reason;
};
Json to_json(const ResourceDropReceipt& receipt);

enum class ResourceDropAction { Connect, Copy, Move };

// The walk over the dropped paths once the request is checked; `document`
// is the authorised document for copy and move (null for connect). Only paths the scope holds
// are taken, each at most once.
ResourceDropReceipt accept_resource_paths(GrantRegistry& registry, const FileAccessScope& scope,
                                          const std::vector<std::string>& paths, ResourceDropAction action,
                                          const GrantedPath* document);

boost::asio::awaitable<catalogue::Answer> managed_resource_folder(catalogue::CommandContext& ctx,
                                                                  catalogue::CommandArgs args);
boost::asio::awaitable<catalogue::Answer> accept_resource_drop(catalogue::CommandContext& ctx,
                                                               catalogue::CommandArgs args);

}  // namespace velmar
