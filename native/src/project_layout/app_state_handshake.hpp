#pragma once
// The app-state handshake every layout command carries: the revision of
// appstate.json the page last read, and the complete new text to commit
// together with the layout change.
#include <filesystem>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

inline constexpr std::size_t kAppStateLimit = 67108864;

// At most 64 MiB, one JSON object.
Result<Ok, NativeError> validate_new_app_state(std::string_view text);
// The new text must not be the expected state itself.
Result<Ok, NativeError> validate_distinct_app_state_transition(std::string_view expected_revision,
                                                               std::string_view text);
// A regular file, reached without a final link, with exactly this revision.
Result<Ok, NativeError> check_revision(const std::filesystem::path& path, std::string_view expected_revision);

}  // namespace velmar::project_layout
