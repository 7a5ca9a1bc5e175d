#pragma once
// The walk behind a folder listing: every folder's entries, sorted as the
// page shows them (folders first, then by bytes), with their entry tokens
// and the conversation test, read through descriptors beneath the folder.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/revision.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

inline constexpr std::size_t kTraversalBudget = 100000;
inline constexpr unsigned kMaxDepth = 64;

struct ListedFolder;

struct ListedEntry {
  std::string name;
  std::optional<EntryTokenText> token;   // none when the metadata could not be read
  std::unique_ptr<ListedFolder> children;  // folders only
  bool folder = false;
  bool conversation = false;             // left out of the answer
  bool needs_details = true;             // token and conversation test still to read
  bool check_conversation = false;
};

struct ListedFolder {
  std::string path;
  std::vector<ListedEntry> entries;
};

// The path of the entry `name` of `folder`.
std::string listed_path(const ListedFolder& folder, std::string_view name);

// Lists the folder open at `dir` (shown as `path`). Subfolders are opened
// through their parent's descriptor without following links. A large tree
// is read by several threads; its limits and failures are those of one
// reader going through it in order.
Result<std::unique_ptr<ListedFolder>, NativeError> walk_listing(int dir, const std::string& path, bool include_hidden);

}  // namespace velmar
