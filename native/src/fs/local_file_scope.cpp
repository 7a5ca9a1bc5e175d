/*
 * Keeps a mutex-guarded set of canonical file paths and serves a file's bytes only when its path
 * is in that set. Adding resolves links with realpath; reading opens the file first and then asks
 * the kernel for the opened file's path, so both sides compare resolved paths. After the scope
 * test a request goes through range parsing to a bounded read. The answer starts out as a refusal,
 * and later steps turn it into 200, 206 or 416.
 */
#include "fs/local_file_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <utility>

namespace velmar {

namespace {

std::optional<std::string> canonical_file(const char* path) {
  char resolved[PATH_MAX];
  if (!::realpath(path, resolved)) return std::nullopt;
  struct stat st{};
  if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::string(resolved);
}

// The path of the file an open descriptor names, as the kernel resolved it.
std::optional<std::string> opened_path(int fd) {
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link);
  // readlink cuts a long target short without an error and adds no terminator, so a result that
  // fills the buffer is treated as unknown.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) return std::nullopt;
  return std::string(link, static_cast<std::size_t>(n));
}

std::string content_type_of(const std::string& path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {".png", "image/png"},        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".webp", "image/webp"},     {".avif", "image/avif"},
      {".svg", "image/svg+xml"},    {".bmp", "image/bmp"},       {".ico", "image/x-icon"},
      {".mp3", "audio/mpeg"},       {".m4a", "audio/mp4"},       {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},        {".flac", "audio/flac"},     {".mp4", "video/mp4"},
      {".m4v", "video/mp4"},        {".webm", "video/webm"},     {".mov", "video/quicktime"},
      {".pdf", "application/pdf"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot in a folder name is no extension: in "/a.b/file" the last dot comes before the last
  // slash.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
  std::string ext = path.substr(dot);
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [suffix, type] : kTypes)
    if (suffix == ext) return std::string(type);
  return "application/octet-stream";
}

// Takes plain digits to the very end of the text: a sign, a space, a trailing letter or a value
// beyond 64 bits gives none.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct ByteRange {
  bool satisfiable = true;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n"; anything else (several
// ranges, other units, bad syntax) is ignored and the whole file is served.
std::optional<ByteRange> parse_range(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  header.remove_prefix(kUnit.size());
  const auto dash = header.find('-');
  if (dash == std::string_view::npos || header.find(',') != std::string_view::npos) return std::nullopt;
  const auto first = number(header.substr(0, dash));
  const auto last = number(header.substr(dash + 1));
  if (!first) {
    if (!last || *last == 0) return std::nullopt;
    // An empty file has no last byte, and size - 1 below would wrap.
    if (size == 0) return ByteRange{false};
    // With size 1000, "bytes=-200" gives 800 to 999, and "bytes=-5000" is cut to the whole file, 0
    // to 999.
    return ByteRange{true, size - std::min(*last, size), size - 1};
  }
  if (last && *last < *first) return std::nullopt;
  if (*first >= size) return ByteRange{false};
  // With size 1000, "bytes=900-" and "bytes=900-4000" both give 900 to 999. The test above leaves
  // size at least 1, so size - 1 cannot wrap.
  return ByteRange{true, *first, std::min(last.value_or(size - 1), size - 1)};
}

// pread may return less than asked, so the loop continues from what it has. Reaching the end of
// the file early, as when it shrank after fstat, is a failure: a shorter body would not match the
// range the answer states.
bool read_at(int fd, std::uint64_t offset, std::size_t length, std::string& out) {
  out.resize(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, out.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool LocalFileScope::allow(const std::filesystem::path& path) {
  auto canonical = canonical_file(path.c_str());
  if (!canonical) return false;
  // The path is resolved before the lock is taken, so no file system call runs while the mutex is
  // held.
  std::lock_guard lock(mutex_);
  paths_.insert(std::move(*canonical));
  return true;
}

bool LocalFileScope::allows(const std::string& canonical) const {
  std::lock_guard lock(mutex_);
  return paths_.contains(canonical);
}

std::shared_ptr<LocalFileScope> local_file_scope(StateRegistry& states) {
  if (auto scope = states.try_get<LocalFileScope>()) return scope;
  return states.manage(std::make_shared<LocalFileScope>());
}

LocalFileAnswer read_local_file(const LocalFileScope& scope, const std::string& path, std::string_view range) {
  LocalFileAnswer answer;
  if (!path.starts_with('/')) return answer;
  // The check is made on the file actually opened, so a link swapped in
  // after the file was added cannot lead anywhere else.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return answer;
  struct stat st{};
  // O_NONBLOCK above keeps the open of a FIFO from waiting for a writer; this test then refuses
  // it, like folders and devices.
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return answer;
  auto opened = opened_path(file.fd);
  if (!opened || !scope.allows(*opened)) return answer;

  const auto size = static_cast<std::uint64_t>(st.st_size);
  answer.content_type = content_type_of(*opened);
  auto wanted = range.empty() ? std::nullopt : parse_range(range, size);
  if (wanted && !wanted->satisfiable) {
    answer.status = 416;
    answer.content_range = "bytes */" + std::to_string(size);
    return answer;
  }
  // A file too large for one answer is sent from its start as a range.
  if (!wanted && size > kLocalFileAnswerBytes) wanted = ByteRange{true, 0, size - 1};
  if (!wanted) {
    // A fresh answer drops the partly filled body and the content type, so a failed read looks
    // like a refusal (403).
    if (!read_at(file.fd, 0, static_cast<std::size_t>(size), answer.body)) return LocalFileAnswer{};
    answer.status = 200;
    return answer;
  }
  // A longer range is shortened, not refused: a 20 MiB file asked for without a range answers
  // "bytes 0-16777215/20971520".
  const std::uint64_t last = std::min(wanted->last, wanted->first + kLocalFileAnswerBytes - 1);
  if (!read_at(file.fd, wanted->first, static_cast<std::size_t>(last - wanted->first + 1), answer.body))
    return LocalFileAnswer{};
  answer.status = 206;
  answer.content_range =
      "bytes " + std::to_string(wanted->first) + "-" + std::to_string(last) + "/" + std::to_string(size);
  return answer;
}

}  // namespace velmar
