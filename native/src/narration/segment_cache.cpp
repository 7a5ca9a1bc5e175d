/*
 * Files PCM under a key, wrapping it as a WAV on the way in and unwrapping it on the way out. A
 * file that is already there goes through read_checked in both directions, so an unusable one
 * comes back as an error and not as a miss.
 */
#include "narration/segment_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "narration/asset_files.hpp"
#include "narration/wav.hpp"

namespace velmar::narration {

namespace {

// Links are followed for the look only: the read itself refuses one.
bool present(const NarrationFolder& folder, const std::string& name) {
  struct stat info {};
  // Every failure of the call counts as absent, not just a missing file; a dangling link looks
  // absent as well.
  return ::fstatat(folder.fd.get(), name.c_str(), &info, 0) == 0;
}

Result<std::string, NativeError> read_checked(const NarrationFolder& folder, const std::string& name) {
  VELMAR_TRY(std::string bytes, read_bounded(folder, name, kMaxWavBytes));
  return pcm_from_wav(bytes);
}

}  // namespace

std::string segment_file_name(std::string_view key) { return std::string(key) + ".wav"; }

Result<std::optional<std::string>, NativeError> cached_segment(const GrantedPath& owner, std::string_view key) {
  VELMAR_TRY(NarrationFolder folder, directory(owner, false));
  const std::string name = segment_file_name(key);
  if (!present(folder, name)) return std::optional<std::string>();
  VELMAR_TRY(std::string pcm, read_checked(folder, name));
  return std::optional<std::string>(std::move(pcm));
}

Result<Ok, NativeError> store_segment(const GrantedPath& owner, std::string_view key, std::string_view pcm) {
  VELMAR_TRY(NarrationFolder folder, directory(owner, true));
  const std::string name = segment_file_name(key);
  if (present(folder, name)) {
    // Only whether the file is accepted matters here: its PCM is thrown away and is not compared
    // with `pcm`.
    VELMAR_TRY_VOID(read_checked(folder, name));
    return Ok{};
  }
  VELMAR_TRY(std::string bytes, wav(pcm));
  return create_exclusive(folder, name, bytes);
}

}  // namespace velmar::narration
