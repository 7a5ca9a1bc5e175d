/*
 * Tests the path's raw bytes without touching the disk.
 */
#include "project_layout/journal_paths.hpp"

#include "project_layout/layout_errors.hpp"
#include "support/utf8.hpp"

namespace velmar::project_layout {

Result<Ok, NativeError> ensure_journalable_path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // POSIX allows a backslash inside a name, so `a\b` can be valid UTF-8 and still be refused by
  // the second test.
  if (!is_valid_utf8(text) || text.find('\\') != std::string::npos)
    return fail(migration_invalid("the path " + display_path(path) +
                                  " is not valid UTF-8 or contains a backslash, so it cannot be journalled safely"));
  return Ok{};
}

}  // namespace velmar::project_layout
