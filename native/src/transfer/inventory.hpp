#pragma once
// The Markdown files under a folder, as the export view lists them and the
// export collects them: a bounded walk that follows no link below the root,
// does not enter application bundles and leaves saved conversations out.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/granted_path.hpp"
#include "fs/kept_reads.hpp"
#include "fs/revision.hpp"
#include "support/byte_budget.hpp"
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

// What a listing that reads its Markdown files asks of each one read: a
// single whole read tells whether it is a saved conversation, whether it may
// mention one of `mentioning`, the revision kept in `reads`, and the text
// kept for the caller, cut by `cut` on the thread that read it.
struct InventoryReading {
  const std::vector<std::string>* mentioning = nullptr;
  KeptReads* reads = nullptr;
  void (*cut)(std::string& text) = nullptr;
  // Past this many bytes of cut texts in all, no more are kept.
  std::size_t text_budget = 0;
  // A text is kept only for a path this accepts (its reader's grant).
  std::function<bool(const std::filesystem::path&)> may_keep;
  // Whole texts held at once by the listing's readers, shared by its threads
  // and with the process's other readers of whole notes.
  ByteBudget* read_budget = &note_read_budget();
};

// A listed note and, with a `cut`, what the walk read of it under its path's
// lock: its cut text and revision, or nothing when the walk kept none (a
// read it could not make as the text reader makes it, or past the budget),
// and the caller must read it as before.
struct ListedNote {
  std::filesystem::path path;
  std::unique_ptr<TextSnapshot> read;  // apart, so that a listing without texts moves no room for them
};

// The listing that reads: saved conversations are left out and, with
// `mentioning`, the files that cannot hold one of its paths.
Result<std::vector<ListedNote>, NativeError> list_markdown_inventory_reading(const GrantedPath& root,
                                                                           const InventoryReading& reading,
                                                                           std::size_t threads = inventory_threads());

}  // namespace velmar::transfer
