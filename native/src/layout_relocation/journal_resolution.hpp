#pragma once
// Settling one interrupted move or adoption from its validated journal: a
// committed one (appstate.json holds its new revision) is finished forward,
// an uncommitted one rolled back in place. Each step accepts what an earlier,
// interrupted run already did.
#include <filesystem>
#include <string_view>

#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/recovered_placement.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

// Kinds project, group, file and adoption.
Result<Ok, NativeError> finish_committed_transaction(const std::filesystem::path& root,
                                                     const std::filesystem::path& transaction,
                                                     const LayoutTransactionJournal& journal);
Result<Ok, NativeError> roll_back_uncommitted_transaction(const std::filesystem::path& root,
                                                          const std::filesystem::path& transaction,
                                                          const LayoutTransactionJournal& journal,
                                                          const std::filesystem::path& app_state_path);

// The moved Group or Project folder at its destination (committed) or back
// at its source, found exactly once by a fresh scan; kept at its
// destination when someone else's entry now holds its source.
Result<RecoveredPlacement, NativeError> recover_layout_directory_location(const std::filesystem::path& root,
                                                                          const LayoutTransactionJournal& journal,
                                                                          bool committed);

// False when nothing is there; true for a real folder carrying this marker.
Result<bool, NativeError> marker_directory_exists(const std::filesystem::path& path, LayoutMarkerKind kind,
                                                  std::string_view id);

}  // namespace velmar::layout_relocation
