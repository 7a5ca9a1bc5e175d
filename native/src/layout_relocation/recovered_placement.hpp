#pragma once
// Where the recovery of a move found or left its entries. A folder or file
// that someone else made at one of the move's places meanwhile is never
// touched and never blocks the root: when it holds the old place, a rollback
// keeps the moved entry where it was moved and gives the documents and
// folders back their old bytes and times there.
#include <filesystem>
#include <vector>

#include "layout_relocation/layout_journal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

// What stands at one of a move's places: nothing, the moved entry itself,
// or an entry someone else made.
enum class PlaceHolder { Absent, Ours, Theirs };

struct RecoveredPlacement {
  // A rolled-back move whose old place someone else's entry holds: the
  // moved folder or document stays at its destination.
  bool kept_at_destination = false;
  // The document's resource folder stands on the destination side.
  bool resources_at_destination = false;
  // Folders whose times are not put back: they hold an entry someone else
  // made meanwhile, or the kept entry, and keep the times those gave them.
  std::vector<std::filesystem::path> unrestored;

  bool restores(const std::filesystem::path& folder) const;
};

// `path` at or beneath `from`, moved to the same place beneath `to`.
std::filesystem::path rebased_path(const std::filesystem::path& path, const std::filesystem::path& from,
                                   const std::filesystem::path& to);

// The journal's document writes and folder records at the places they
// stand now, less the folders whose times stay.
struct RollbackPlaces {
  std::vector<JournalDocumentWrite> writes;
  std::vector<JournalDirectoryMetadata> folders;
};
Result<RollbackPlaces, NativeError> rollback_places(const LayoutTransactionJournal& journal,
                                                    const RecoveredPlacement& placement);

}  // namespace velmar::layout_relocation
