#pragma once
// The part of the root's recovery pass that settles interrupted moves and
// adoptions: every private transaction folder of the root, in path order, is
// removed when it never got its journal, or its journal is validated in full
// and settled by the revision appstate.json holds now. The first leftover
// that cannot be settled stops the pass, and with it every layout command on
// the root, until it can.
#include <filesystem>

#include "layout_relocation/layout_journal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

inline constexpr std::size_t kJournalDocumentLimit = 100000;

// The caller holds the root lock and the appstate.json lock.
Result<Ok, NativeError> recover_layout_journals_unlocked(const std::filesystem::path& root,
                                                         const std::filesystem::path& app_state_path);

// Every rule a journal must meet before anything is touched for it.
Result<Ok, NativeError> validate_layout_journal(const std::filesystem::path& root,
                                                const std::filesystem::path& transaction,
                                                const LayoutTransactionJournal& journal);

// Makes the pass above part of every root's recovery.
void install_layout_journal_recovery();

}  // namespace velmar::layout_relocation
