#include "narration/preference_file.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "narration/asset_files.hpp"

namespace velmar::narration {

Result<std::filesystem::path, NativeError> preference_path(const SettingsFolder& folder) {
  auto dir = folder.locate();
  if (!dir) return fail(NativeError::invalid("Voice settings are unavailable."));
  return *dir / kSettingsFile;
}

Result<StoredPreference, NativeError> read_preference(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return StoredPreference{Provider::Gemini, WritePrecondition::absent()};
    return fail(NativeError::io_errno("Read voice preference", path, errno));
  }
  // The bounded read refuses links, other kinds of entry and a large file
  // before the whole text is read for its revision.
  VELMAR_TRY_VOID(read_bounded(path, kMaxSettingsBytes));
  VELMAR_TRY(TextSnapshot snapshot, read_text_snapshot(path));
  auto preference = parse_preference(snapshot.text);
  if (!preference) return fail(NativeError::invalid("Saved voice settings are damaged."));
  return StoredPreference{preference->provider, WritePrecondition::match(std::move(snapshot.revision))};
}

}  // namespace velmar::narration
