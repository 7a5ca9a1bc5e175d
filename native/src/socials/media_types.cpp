/*
 * Decides from a file's extension whether it is accepted and as what type, and builds the
 * fingerprint of an open file. fingerprint_media chains the two for a path given as text:
 * authorise, check the type, open, then fingerprint, stopping at the first refusal. The same
 * helpers serve the preview and upload code.
 */
#include "socials/media_types.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "fs/authorize.hpp"
#include "fs/revision.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::socials {
namespace {

// Names are lower case without a dot, as media_extension returns them. The count must equal the
// entries: a spare slot would have an empty name, which a file without an extension would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kMediaTypes = {{
    {"mp4", "video/mp4"},
    {"m4v", "video/x-m4v"},
    {"mov", "video/quicktime"},
    {"avi", "video/x-msvideo"},
    {"webm", "video/webm"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"pdf", "application/pdf"},
}};

std::string lower_extension(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

NativeError read_media_error(const std::filesystem::path& path, int err) { return NativeError::io_errno("Read media", path, err); }

// Whole milliseconds since the epoch; 0 before it.
std::uint64_t mtime_millis(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  // Parts of a millisecond are cut off: 12 s and 345,678,900 ns give 12345.
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

}  // namespace

// "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz". Bytes that are not UTF-8 are dropped because
// the result also goes into the refusal's text.
std::string media_extension(const std::filesystem::path& path) {
  std::string extension = path.filename().extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (!is_valid_utf8(extension)) extension.clear();
  return lower_extension(std::move(extension));
}

Result<std::string, NativeError> content_type_for(const std::filesystem::path& path) {
  const std::string extension = media_extension(path);
  for (const auto& [name, type] : kMediaTypes) {
    if (name == extension) return std::string(type);
  }
  return fail(NativeError::invalid("Zernio does not accept ." + extension + " files"));
}

Json to_json(const MediaFingerprint& fingerprint) {
  Json out = Json::object();
  out["fingerprint"] = fingerprint.fingerprint;
  out["bytes"] = fingerprint.bytes;
  return out;
}

// Size and time come from one fstat before the read. A change past the first mebibyte shows only
// through those two, so both must stay in the fingerprint.
Result<MediaFingerprint, NativeError> fingerprint_file(int fd, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(read_media_error(path, errno));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) return fail(NativeError::invalid("That file is empty."));
  if (size > kMaxMediaBytes) return fail(NativeError::limit_reached("Zernio accepts uploads up to 5 GB"));
  const std::uint64_t millis = mtime_millis(st);
  if (::lseek(fd, 0, SEEK_SET) < 0) return fail(NativeError::io_errno("Seek media", path, errno));

  RevisionHasher hasher;
  std::vector<char> chunk(kFingerprintRead);
  std::size_t fed = 0;
  // A full span takes 16 reads of 65,536 bytes, or more when reads come back short; a smaller file
  // ends at the zero read.
  while (fed < kFingerprintSpan) {
    const std::size_t want = std::min(kFingerprintRead, kFingerprintSpan - fed);
    const ssize_t got = ::read(fd, chunk.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(read_media_error(path, errno));
    }
    if (got == 0) break;
    hasher.update(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    fed += static_cast<std::size_t>(got);
  }
  // prepare_upload_file keeps this descriptor for the upload body, so it must not be left where
  // the digest stopped.
  if (::lseek(fd, 0, SEEK_SET) < 0) return fail(NativeError::io_errno("Rewind media", path, errno));
  return MediaFingerprint{hasher.finish() + ":" + std::to_string(size) + ":" + std::to_string(millis), size};
}

// The type is checked on the authorised path rather than the text given, and before the file is
// opened.
Result<Json, NativeError> fingerprint_media(const StateRegistry& states, std::string_view path) {
  auto granted = authorize_existing_for_roles(states, std::filesystem::path(std::string(trim_white_space(path))), kMediaRoles);
  if (!granted) return fail(std::move(granted).error());
  auto type = content_type_for(granted->path);
  if (!type) return fail(std::move(type).error());
  auto file = open_regular_file_nofollow_at(granted->dir.get(), granted->name, granted->path);
  if (!file) return fail(std::move(file).error());
  auto fingerprint = fingerprint_file(file->get(), granted->path);
  if (!fingerprint) return fail(std::move(fingerprint).error());
  return to_json(*fingerprint);
}

}  // namespace velmar::socials
