#pragma once
// The folder tree the page shows: sorted, bounded in depth and size, without
// hidden names and saved conversations unless asked for.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fs/granted_path.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

struct FileNode {
  std::string name;
  std::string path;
  bool folder = false;
  std::optional<std::vector<FileNode>> children;  // folders only
  std::optional<std::string> entry_token;
};
// Takes the texts: a listing can hold 100,000 entries.
Json to_json(FileNode&& node);
Json to_json(std::vector<FileNode>&& nodes);

// Lists the authorized folder `folder`. Subfolders are opened through their
// parent's descriptor without following links, so an entry swapped for a
// link mid-walk cannot lead outside the listed tree. Names that are not
// valid UTF-8 are left out: no path the page could send names them alone.
Result<std::vector<FileNode>, NativeError> read_directory_tree(const GrantedPath& folder, bool include_hidden);
// The same listing in the bridge's packed form (bridge/answer_body.hpp),
// written directly: a value of 100,000 entries costs more to build and
// write than the walk itself, and its paths and keys repeated in every
// entry more than double what the page has to receive.
Result<std::string, NativeError> read_directory_tree_packed(const GrantedPath& folder, bool include_hidden);

}  // namespace velmar
