#pragma once
// What recovery proves about a lifecycle journal before it acts on it: that
// it belongs to this exact root and state transition, and that its paths
// and folder records are the ones its kind of transaction can have.
#include <filesystem>

#include "project_layout/lifecycle_journal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// `root` is the canonical root; refusals name `transaction_folder`.
Result<Ok, NativeError> validate_lifecycle_journal(const std::filesystem::path& root,
                                                   const std::filesystem::path& transaction_folder,
                                                   const LifecycleTransactionJournal& journal);

// 64 characters from 0-9 and a-f.
bool is_lower_hex_digest(std::string_view text);

}  // namespace velmar::project_layout
