#pragma once
// A document's saved conversations go wherever the document goes: a
// duplicate receives a copy of its own, and a backup takes them along.
// Nothing else copies, lists for export or archives these files.
#include <filesystem>
#include <optional>
#include <vector>

#include "conversations/owner_folder.hpp"
#include "fs/granted_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::conversations {

// Enumeration limits, all checked before anything is read or copied.
inline constexpr std::size_t kMaxHistoryEntries = 100000;
inline constexpr std::uint64_t kMaxHistoryFileBytes = 67108864;
inline constexpr std::uint64_t kMaxHistoryBytes = 1073741824;

struct History {
  OpenFolder resources;  // the document's managed resource folder
  // The Markdown files (md or markdown, any case) at any depth below its
  // Conversations folder, relative to it, in ascending path order.
  std::vector<std::filesystem::path> files;
};

// None when the document has no managed resource folder; an empty list
// when it has no Conversations folder. A link anywhere below refuses.
Result<std::optional<History>, NativeError> history_files(const GrantedPath& document);

// What a backup of `document` takes besides it: each conversation file,
// then the resource marker (even with no conversations). Empty for a
// document that is not md or markdown, a locked one included.
Result<std::vector<std::filesystem::path>, NativeError> backup_history_files(const GrantedPath& document);

// Copies the source's history into a new Conversations folder of the
// destination's resource folder: staged in a hidden folder, verified,
// flushed and published by one rename that never replaces anything, so the
// destination ends with the whole history or none. Both paths are
// canonical and authorized.
Result<Ok, NativeError> duplicate_conversation_companion(const GrantedPath& source, const GrantedPath& destination);

}  // namespace velmar::conversations
