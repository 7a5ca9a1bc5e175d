#pragma once
// The one way a layout folder or document changes its path inside a
// transaction, and the last check of a folder just before it moves.
#include <filesystem>
#include <string_view>
#include <vector>

#include "layout_relocation/layout_journal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

// Never replaces an entry; a change of letter case alone on a volume that
// ignores case goes through a free temporary name. Both parents are flushed
// afterwards (a failed flush is only reported), unless the caller flushes a
// whole stage of renames at once.
enum class ParentFlush { Each, ByCaller };
Result<Ok, NativeError> rename_verified(const std::filesystem::path& source, const std::filesystem::path& destination,
                                        ParentFlush flush = ParentFlush::Each);

// The folder is still the Group or Project the move was planned for. When
// the same transaction's document writes changed its modification time, the
// captured time is put back so the token matches again.
Result<Ok, NativeError> revalidate_relocation_source(const std::filesystem::path& source,
                                                     std::string_view expected_entry_token,
                                                     const DirectoryEntryIdentity& identity, LayoutMarkerKind kind,
                                                     std::string_view id,
                                                     const std::vector<DirectoryRollbackMetadata>& records);

}  // namespace velmar::layout_relocation
