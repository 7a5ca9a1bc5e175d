/*
 * Checks the app-state part of a layout command: that the new text is a JSON object within the
 * size limit, that its revision differs from the expected one, and that the file on disk still has
 * the expected revision. Each check stands alone, writes nothing and returns its failure as an
 * error value.
 */
#include "project_layout/app_state_handshake.hpp"

#include "fs/revision.hpp"
#include "project_layout/layout_errors.hpp"
#include "support/json.hpp"
#include "support/json_bounded.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

Result<Ok, NativeError> validate_new_app_state(std::string_view text) {
  if (text.size() > kAppStateLimit)
    return fail(NativeError::limit_reached("app state is limited to " + std::to_string(kAppStateLimit) + " bytes"));
  // Only the shape is checked; the text is later written byte for byte.
  try {
    auto value = parse_bounded(text, nullptr, true);
    if (!value.is_object()) return fail(migration_invalid("the new app state must be a JSON object"));
  } catch (const nlohmann::json::parse_error& e) {
    return fail(migration_invalid(std::string("the new app state is not valid JSON: ") + e.what()));
  }
  return Ok{};
}

Result<Ok, NativeError> validate_distinct_app_state_transition(std::string_view expected_revision,
                                                               std::string_view text) {
  // Compares the text as given, not the parsed JSON.
  if (revision_for_bytes(text) == expected_revision)
    return fail(migration_invalid("the prepared app state must differ from the expected app-state revision"));
  return Ok{};
}

Result<Ok, NativeError> check_revision(const fs::path& path, std::string_view expected_revision) {
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow(path));
  // Reads through the descriptor just opened, so a file swapped in at the path afterwards is not
  // the one measured.
  VELMAR_TRY(std::string current, revision_for_open_file(std::move(file), path));
  // The conflict carries the revision actually found.
  if (current != expected_revision) return fail(NativeError::revision_conflict(display_path(path), std::move(current)));
  return Ok{};
}

}  // namespace velmar::project_layout
