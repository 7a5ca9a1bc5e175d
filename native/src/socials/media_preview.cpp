/*
 * Turns a granted media file into a path that can be shown. An image is read whole, named by the
 * digest of its bytes, and then either matched against the copy already cached or written as a new
 * one; a video is only opened as a check and shown in place. The cache lock is taken after the
 * image has been read and held until the folder's size is settled, either from a recent count or
 * by a fresh listing that prunes.
 */
#include "socials/media_preview.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "socials/media_types.hpp"

namespace velmar::socials {
namespace {

namespace fs = std::filesystem;

// Expects an image type from content_type_for, so the fall-through stands for image/webp; a new
// image type in that table needs its own line here or its previews are named .webp.
const char* preview_extension(std::string_view type) {
  if (type == "image/png") return "png";
  if (type == "image/gif") return "gif";
  if (type == "image/jpeg") return "jpg";
  return "webp";
}

NativeError not_private() { return NativeError::invalid("The Socials preview cache is not a private directory"); }

// Creates the folder when missing and returns a descriptor for the steps that follow. A link as
// the last component fails the open with ELOOP or ENOTDIR and becomes the not-private refusal;
// links higher up are still followed.
Result<UniqueFd, NativeError> open_cache_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(NativeError::io("Create Socials preview cache", dir, ec));
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP || errno == ENOTDIR) return fail(not_private());
    return fail(NativeError::io_errno("Inspect Socials preview cache", dir, errno));
  }
  // Going through the descriptor changes the directory just opened, even if its path was renamed
  // since, and narrows an existing folder with wider permissions.
  if (::fchmod(fd.get(), 0700) != 0) return fail(NativeError::io_errno("Secure Socials preview cache", dir, errno));
  return fd;
}

// Reads the whole image, refusing one that grows or shrinks meanwhile.
Result<std::string, NativeError> read_image(int fd, const fs::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(NativeError::io_errno("Inspect media preview", path, errno));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) return fail(NativeError::invalid("That image file is empty."));
  if (size > kMaxPreviewImage) return fail(image_preview_limit_error());
  if (::lseek(fd, 0, SEEK_SET) < 0) return fail(NativeError::io_errno("Seek media preview", path, errno));
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  std::uint64_t have = 0;
  char extra = 0;
  // With size 10, a steady file gives 10 bytes and then a zero read, so have stays 10. One that
  // grew gives an extra byte and have becomes 11; one cut to 6 ends at 6. Both differ from size
  // and are refused below.
  for (;;) {
    // One byte past the limit is asked for, so a file that grew is seen.
    const bool past = have >= size;
    const ssize_t got = past ? ::read(fd, &extra, 1) : ::read(fd, bytes.data() + have, static_cast<std::size_t>(size - have));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(NativeError::io_errno("Read media preview", path, errno));
    }
    if (got == 0) break;
    if (past) {
      if (size + 1 > kMaxPreviewImage) return fail(image_preview_limit_error());
      have = size + 1;
      break;
    }
    have += static_cast<std::uint64_t>(got);
  }
  if (have != size) return fail(NativeError::invalid("The image changed while Velmar was preparing its preview. Try again."));
  return bytes;
}

struct CachedFile {
  std::string name;
  std::uint64_t size = 0;
  struct timespec mtime {};
};

}  // namespace

Result<fs::path, std::string> app_cache_dir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / "com.velmar.app";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home) / ".cache" / "com.velmar.app";
  return fail(std::string("neither XDG_CACHE_HOME nor HOME is an absolute path"));
}

NativeError image_preview_limit_error() {
  return NativeError::limit_reached("Socials previews images up to 32 MB; the file can still be posted");
}

// Compares from the descriptor's current offset, so it must stand at the start. A longer file
// fails once a chunk overruns what is left of expected, a shorter one at end of file.
Result<bool, int> preview_bytes_match(int fd, std::string_view expected) {
  std::vector<char> chunk(65'536);
  std::size_t at = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (got == 0) return at == expected.size();
    const auto n = static_cast<std::size_t>(got);
    if (n > expected.size() - at || std::string_view(chunk.data(), n) != expected.substr(at, n)) return false;
    at += n;
  }
}

Result<std::uint64_t, NativeError> prune_image_preview_cache(const fs::path& dir, const fs::path& keep) {
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd) return fail(NativeError::io_errno("Read Socials preview cache", dir, errno));
  // closedir also closes the descriptor its stream was built on, so the stream gets a duplicate
  // and dir_fd stays open for fstatat and unlinkat.
  const int listed = ::dup(dir_fd.get());
  DIR* stream = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!stream) {
    const int err = errno;
    if (listed >= 0) ::close(listed);
    return fail(NativeError::io_errno("Read Socials preview cache", dir, err));
  }
  std::vector<CachedFile> files;
  std::uint64_t total = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) {
      const int err = errno;
      ::closedir(stream);
      if (err != 0) return fail(NativeError::io_errno("Read Socials preview cache entry", dir, err));
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      ::closedir(stream);
      return fail(NativeError::io_errno("Inspect Socials preview cache entry", dir / name, err));
    }
    if (!S_ISREG(st.st_mode)) continue;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    files.push_back({name, size, st.st_mtim});
    total = total > UINT64_MAX - size ? UINT64_MAX : total + size;
  }
  if (total <= kPreviewCacheTarget) return total;
  std::sort(files.begin(), files.end(), [](const CachedFile& a, const CachedFile& b) {
    if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
    if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec < b.mtime.tv_nsec;
    return a.name < b.name;
  });
  for (const auto& file : files) {
    // Files of 50, 50 and 500 MiB, oldest first, total 600: two removals give 550, then 500, which
    // is within 512, so the third stays.
    if (total <= kPreviewCacheTarget) break;
    // Paths are compared as spelled, so keep must be built from the same dir. Its size still
    // counts towards the total.
    if (dir / file.name == keep) continue;
    if (::unlinkat(dir_fd.get(), file.name.c_str(), 0) != 0 && errno != ENOENT) {
      return fail(NativeError::io_errno("Prune Socials preview cache", dir / file.name, errno));
    }
    total -= std::min(total, file.size);
  }
  return total;
}

// Needs lock_ held and the new preview already on disk: a fresh listing finds that file itself,
// and added is then ignored. From a count of 500 MiB, 10 more are simply added; 20 more would pass
// 512 and force a recount.
Result<Ok, NativeError> PreviewCache::account(const fs::path& dir, const fs::path& kept, std::uint64_t added) {
  const auto now = clock_();
  if (snapshot_ && snapshot_->dir == dir && now - snapshot_->taken < std::chrono::seconds(60)) {
    const std::uint64_t grown = snapshot_->bytes > UINT64_MAX - added ? UINT64_MAX : snapshot_->bytes + added;
    if (grown <= kPreviewCacheTarget) {
      snapshot_->bytes = grown;
      return Ok{};
    }
  }
  // Dropped before pruning, so a failed prune leaves no stale count and the next call lists again.
  snapshot_.reset();
  auto total = prune_image_preview_cache(dir, kept);
  if (!total) return fail(std::move(total).error());
  snapshot_ = Snapshot{dir, now, *total};
  return Ok{};
}

Result<fs::path, NativeError> PreviewCache::prepare_media_preview(const GrantedPath& media, const fs::path& cache_dir) {
  auto type = content_type_for(media.path);
  if (!type) return fail(std::move(type).error());
  if (*type == "application/pdf") return fail(NativeError::invalid("PDF resources can be posted but are not previewed in Socials"));
  auto file = open_regular_file_nofollow_at(media.dir.get(), media.name, media.path);
  if (!file) return fail(std::move(file).error());
  if (!type->starts_with("image/")) return media.path;

  auto bytes = read_image(file->get(), media.path);
  if (!bytes) return fail(std::move(bytes).error());
  const std::string name = revision_for_bytes(*bytes) + "." + preview_extension(*type);
  const fs::path preview = cache_dir / name;

  // Taken only now, so reading a large image does not hold up other previews; from here on the
  // folder is looked up, written and counted as one step.
  std::lock_guard hold(lock_);
  auto dir = open_cache_dir(cache_dir);
  if (!dir) return fail(std::move(dir).error());
  std::uint64_t added = 0;
  // O_NONBLOCK keeps the open from waiting if the name is a FIFO, which the regular-file test
  // below then refuses.
  UniqueFd cached(::openat(dir->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (cached) {
    struct stat st {};
    if (::fstat(cached.get(), &st) != 0) return fail(NativeError::io_errno("Inspect cached Socials preview", preview, errno));
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != bytes->size()) {
      return fail(NativeError::invalid("The cached Socials preview is not a valid private snapshot"));
    }
    auto same = preview_bytes_match(cached.get(), *bytes);
    if (!same) return fail(NativeError::io_errno("Read cached Socials preview", preview, same.error()));
    if (!*same) return fail(NativeError::invalid("The cached Socials preview does not match the selected image"));
    if (::fchmod(cached.get(), 0600) != 0) return fail(NativeError::io_errno("Secure cached Socials preview", preview, errno));
  } else if (errno == ENOENT) {
    const EntryAt at{dir->get(), name, preview};
    NewFileSteps steps{"Create cached Socials preview", "Write cached Socials preview", "Sync cached Socials preview"};
    steps.existing_fails_create = true;
    steps.chmod = "Secure cached Socials preview";
    auto written = create_new_file(at, *bytes, steps);
    // The operation text tells the stages apart, so the create text must differ from the others,
    // or a partial file would be kept.
    if (!written) {
      // Only complete previews stay: a partly written one goes.
      if (written.error().operation != steps.create) ::unlinkat(dir->get(), name.c_str(), 0);
      return fail(std::move(written).error());
    }
    added = bytes->size();
  } else {
    return fail(NativeError::io_errno("Open cached Socials preview", preview, errno));
  }
  auto counted = account(cache_dir, preview, added);
  if (!counted) return fail(std::move(counted).error());
  return preview;
}

}  // namespace velmar::socials
