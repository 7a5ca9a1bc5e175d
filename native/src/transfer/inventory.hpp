#pragma once
// The Markdown files under a folder, as the export view lists them and the
// export collects them: a bounded walk that follows no link below the root,
// does not enter application bundles and leaves saved conversations out.
#include <filesystem>
#include <string>
#include <vector>

#include "fs/granted_path.hpp"
#include "fs/kept_reads.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::transfer {

inline constexpr std::size_t kMaxInventoryEntries = 100000;
inline constexpr int kMaxInventoryDepth = 64;

// Whether the walk opens Markdown files to leave saved conversations out;
// the export tells them by the bytes it reads anyway.
enum class ConversationFiles { Skip, LeaveToCaller };

// The canonical paths below the folder `root`, sorted by their comparison
// key. The walk starts from the folder opened through `root`'s descriptor,
// so a folder on its way swapped for a link since it was authorized is not
// followed. Folders of saved conversations are never entered.
// The folders directly beneath the root are walked on `threads` threads;
// the answer is the same with one.
std::size_t inventory_threads();
Result<std::vector<std::filesystem::path>, NativeError> list_markdown_inventory_paths_with_limit(
    const GrantedPath& root, ConversationFiles conversations = ConversationFiles::Skip,
    std::size_t threads = inventory_threads());
// The same, leaving out the files that cannot hold any of `paths`
// (transfer/mention_filter.hpp); each file is read once, in the walk, and
// with `reads` the revision of what was read is kept there.
Result<std::vector<std::filesystem::path>, NativeError> list_markdown_inventory_paths_mentioning(
    const GrantedPath& root, const std::vector<std::string>& paths, KeptReads* reads = nullptr,
    std::size_t threads = inventory_threads());

}  // namespace velmar::transfer
