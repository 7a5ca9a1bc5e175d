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
  // One bounded read (no link, no other kind of entry, no large file) gives
  // both the text and the revision a save must find: bytes that are not
  // text are damaged settings like any other text that is not the object.
  VELMAR_TRY(std::string bytes, read_bounded(path, kMaxSettingsBytes));
  auto preference = parse_preference(bytes);
  if (!preference) return fail(NativeError::invalid("Saved voice settings are damaged."));
  return StoredPreference{preference->provider, WritePrecondition::match(revision_for_bytes(bytes))};
}

}  // namespace velmar::narration
