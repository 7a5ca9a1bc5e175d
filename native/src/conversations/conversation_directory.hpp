#pragma once
// Where a saved document's conversations live: its managed resource folder
// and the "<id>.md" files of its Conversations folder, each with its entry
// token. The page writes the files itself; this only finds (and, asked to,
// creates) the folders.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fs/granted_path.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::conversations {

struct ConversationDirectory {
  std::optional<std::string> directory;      // the resource folder as text; none when it has none
  std::vector<std::string> paths;            // "<directory>/Conversations/<id>.md", ascending bytes
  std::map<std::string, std::string> revisions;  // path -> entry token
};
Json to_json(const ConversationDirectory& listing);

// The listing for the authorized owner document; with `create` the resource
// folder (with its marker) and an empty Conversations folder are made first
// when missing. Callers hold the resource folder's path lock.
Result<ConversationDirectory, NativeError> inspect(const GrantedPath& owner, bool create);

// An existing Conversations entry must be a real folder, never a link.
Result<Ok, NativeError> regular_directory(int resource_dir, const std::filesystem::path& folder);

}  // namespace velmar::conversations
