#pragma once
// The mark an organize migration sets on the library root while it changes
// the library: a `user.` extended attribute named by the migration's
// identity, holding a short text derived from its journal. It belongs to
// the folder, not the path, so it leaves with the interrupted library when
// recovery exchanges the root with its recovery copy.
#include <filesystem>
#include <string>

#include "organize/organize_journal.hpp"

namespace velmar::organize {

inline constexpr const char* kSentinelPrefix = "user.com.velmar.organize-mutation.";

std::string organize_mutation_attribute(const OrganizeRecoveryJournal& journal);
// Compact JSON of the sentinel record and one newline.
Result<std::string, NativeError> organize_mutation_sentinel_bytes(const OrganizeRecoveryJournal& journal);

// Refused before any change when the root's volume keeps no `user.` attributes.
Result<Ok, NativeError> ensure_mutation_sentinel_supported(const std::filesystem::path& root);

// Whether the root carries the sentinel of any migration.
Result<bool, NativeError> root_carries_any_mutation_sentinel(const std::filesystem::path& root);

Result<Ok, NativeError> publish_organize_mutation_sentinel(const std::filesystem::path& root,
                                                           const OrganizeRecoveryJournal& journal);
// True when present with exactly the expected value, false when absent.
Result<bool, NativeError> inspect_organize_mutation_sentinel(const std::filesystem::path& root,
                                                             const OrganizeRecoveryJournal& journal);
Result<Ok, NativeError> remove_organize_mutation_sentinel(const std::filesystem::path& root,
                                                          const OrganizeRecoveryJournal& journal, bool allow_absent);

}  // namespace velmar::organize
