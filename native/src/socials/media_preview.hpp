#pragma once
// Image previews for the Socials panel: a private, content-addressed copy of
// each image (named by its digest, never rewritten, compared when found
// again) in one cache folder kept at or below 512 MiB, oldest files pruned
// first. Videos are shown from their own file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "fs/granted_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::socials {

inline constexpr std::uint64_t kMaxPreviewImage = 33'554'432;   // 32 MiB, accepted exactly
inline constexpr std::uint64_t kPreviewCacheTarget = 536'870'912;  // 512 MiB
inline constexpr const char* kPreviewCacheName = "socials-image-previews";

NativeError image_preview_limit_error();

// The application's per-user cache folder ($XDG_CACHE_HOME, else ~/.cache,
// then the application's own folder), or why there is none.
Result<std::filesystem::path, std::string> app_cache_dir();

// Total size of the regular files directly in `dir` after removing the
// oldest (ties by name) until it is at most the target; `keep` is never removed.
Result<std::uint64_t, NativeError> prune_image_preview_cache(const std::filesystem::path& dir,
                                                             const std::filesystem::path& keep);

// Whether the open file holds exactly `expected`; a read failure as errno.
Result<bool, int> preview_bytes_match(int fd, std::string_view expected);

// The one lock over the cache folder, with the size last counted there: a
// count less than a minute old absorbs new previews while it stays within
// the target, which spares a listing per preview.
class PreviewCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit PreviewCache(Clock clock = [] { return std::chrono::steady_clock::now(); }) : clock_(std::move(clock)) {}

  // The path to show for `media` (authorised, at its resolved path): the
  // cached copy for an image, the file itself for a video.
  Result<std::filesystem::path, NativeError> prepare_media_preview(const GrantedPath& media,
                                                                   const std::filesystem::path& cache_dir);

 private:
  struct Snapshot {
    std::filesystem::path dir;
    std::chrono::steady_clock::time_point taken;
    std::uint64_t bytes = 0;
  };
  Result<Ok, NativeError> account(const std::filesystem::path& dir, const std::filesystem::path& kept, std::uint64_t added);

  Clock clock_;
  std::mutex lock_;
  std::optional<Snapshot> snapshot_;
};

}  // namespace velmar::socials
