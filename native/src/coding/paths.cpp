/*
 * Decides which relative paths are acceptable and walks down to the folder that holds one.
 * safe_path() first runs relative() for the form and excluded() for the names, then opens each
 * parent folder from the one before it. relative() and excluded() both split with components(), so
 * they judge the same parts that the descent uses.
 */
#include "coding/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <vector>

#include "support/utf8.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 19> kExcludedNames = {
    ".git",      ".next",        ".venv",     "dist",          "venv",
    ".aws",      ".ssh",         "build",     "target",        ".cache",
    ".npmrc",    ".pypirc",      ".DS_Store", "node_modules",  "auth.json",
    "credentials.json", ".velmar-resources", ".velmar-command-tmp", ".velmar-command-home"};

// Empty parts and "." are dropped while ".." is kept for relative() to refuse: "a//./b/" gives "a"
// and "b".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      auto part = path.substr(start, end - start);
      if (part != ".") parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

// Only the name is lowered, and only in ASCII, so `suffix` must be given in lower case.
bool ends_with_lower(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  auto tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

NativeError outside() { return NativeError::invalid("Coding paths must stay inside the selected project"); }

}  // namespace

// The fixed names are compared with their case, so "build" is excluded and "Build" is not. The
// prefix tests are broad: ".env" also catches ".env.local" and ".environment". A name that is not
// valid UTF-8 counts as excluded.
bool excluded_name(std::string_view name) {
  if (!is_valid_utf8(name)) return true;
  for (auto exact : kExcludedNames)
    if (name == exact) return true;
  return name.starts_with(".env") || name.starts_with(".velmar-apply-") || ends_with_lower(name, ".mdlock");
}

bool excluded(std::string_view path) {
  for (auto part : components(path))
    if (excluded_name(part)) return true;
  return false;
}

Result<std::string, NativeError> relative(std::string_view text) {
  if (text.empty() || text.size() > kMaxRelativeBytes || !is_valid_utf8(text)) return fail(outside());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F || b == '\\') return fail(outside());
    // U+0080..U+009F are C2 80..C2 9F.
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return fail(outside());
  }
  // A leading "./" is refused; a "." further in is dropped by the split.
  if (text.front() == '/' || text == "." || text.starts_with("./")) return fail(outside());
  // The split serves only the checks, and the text is returned unchanged: "a/./b" is accepted and
  // keeps its dot.
  auto parts = components(text);
  if (parts.empty() || parts.size() > kMaxComponents) return fail(outside());
  for (auto part : parts)
    if (part == "..") return fail(outside());
  return std::string(text);
}

UniqueFd open_directory_at(int dir, const char* name) {
  return UniqueFd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Result<PlacedEntry, NativeError> safe_path(int base, const fs::path& base_shown, std::string_view rel, bool create) {
  VELMAR_TRY_VOID(relative(rel));
  if (excluded(rel)) return fail(NativeError::invalid("Dependency, secret, and internal files cannot be applied"));
  auto parts = components(rel);
  // The base descriptor is duplicated because `placed.dir` is replaced at every level, while
  // `base` stays the caller's. parts.back() exists because relative() has refused paths without
  // parts.
  PlacedEntry placed{UniqueFd(::fcntl(base, F_DUPFD_CLOEXEC, 0)), base_shown, std::string(parts.back())};
  if (!placed.dir) return fail(NativeError::io_errno("Inspect coding subdirectory", base_shown, errno));
  // Stops before the last part: for "a/b/c" it opens "a" and "b" and leaves "c" as the name. The
  // last entry is not looked at, so it may be absent or of any type.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name(parts[i]);
    const fs::path shown = placed.dir_shown / name;
    struct stat st {};
    if (::fstatat(placed.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !create) return fail(NativeError::io_errno("Inspect coding subdirectory", shown, errno));
      // EEXIST means that someone else made the entry since the fstatat, and the open below
      // decides whether it is a real folder.
      if (::mkdirat(placed.dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(NativeError::io_errno("Create coding subdirectory", shown, errno));
    } else if (!S_ISDIR(st.st_mode)) {
      return fail(NativeError::invalid("Coding paths cannot traverse symlinks"));
    }
    // The entry may have changed since it was inspected, so the open refuses links again and these
    // errors get the same message as the check above.
    UniqueFd next = open_directory_at(placed.dir.get(), name.c_str());
    if (!next) {
      if (errno == ELOOP || errno == ENOTDIR) return fail(NativeError::invalid("Coding paths cannot traverse symlinks"));
      return fail(NativeError::io_errno("Inspect coding subdirectory", shown, errno));
    }
    placed.dir = std::move(next);
    placed.dir_shown = shown;
  }
  return placed;
}

}  // namespace velmar::coding
