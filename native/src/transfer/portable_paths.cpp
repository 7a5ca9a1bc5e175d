/*
 * Brings paths of two kinds to one portable relative form with forward slashes: source paths kept
 * as text, which may be in Windows or POSIX style, and paths of the local file system. Text paths
 * are first normalized, then compared by key or piece by piece, while local ones are compared by
 * their own components. Both routes end in the same component check, which also runs before a
 * relative path is joined to a local folder. The hierarchy functions build on the text route to
 * find the root that holds a directory.
 */
#include "transfer/portable_paths.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_text.hpp"
#include "support/utf8.hpp"
#include "transfer/manifest.hpp"

namespace velmar::transfer {

namespace {


// The root locale keeps the result independent of the machine's language. The text may grow, since
// one letter can become several.
std::string upper(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Windows reserves these names with extensions too, so the part before the first dot decides:
// "nul.tar.gz" has the stem "nul" and is refused, while "console.txt" passes.
bool is_reserved_device(std::string_view component) {
  static constexpr std::array<std::string_view, 25> kReserved{
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",   "COM5",   "COM6",    "COM7", "COM8", "COM9",
      "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8",   "LPT9",   "CLOCK$",  "CONIN$", "CONOUT$"};
  const std::string_view stem = component.substr(0, component.find('.'));
  // An ASCII stem's full upper case is the ASCII one; others (a dotless i
  // becomes I) go through the Unicode rules.
  if (std::all_of(stem.begin(), stem.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (std::string_view reserved : kReserved)
      if (ascii_lower_equal(stem, reserved)) return true;
    return false;
  }
  // For example "conın$" with a dotless i becomes "CONIN$" and is found here, though no ASCII
  // comparison would match it.
  const std::string upper_stem = upper(stem);
  for (std::string_view reserved : kReserved)
    if (upper_stem == reserved) return true;
  return false;
}

bool has_forbidden_character(std::string_view component) {
  const auto* s = reinterpret_cast<const uint8_t*>(component.data());
  int32_t i = 0, n = static_cast<int32_t>(component.size());
  while (i < n) {
    UChar32 c;
    // Whole code points are tested because U+0085 is stored as C2 85, while a plain "À" is C3 80:
    // a byte test for 80 to 9F would refuse the letter. Malformed bytes read as U+FFFD and pass,
    // so this is no check for valid UTF-8.
    U8_NEXT_OR_FFFD(s, i, n, c);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    // The c < 0x80 guard must come before the cast, which would cut U+013A down to 3A, a colon,
    // and refuse an ordinary letter.
    if (c < 0x80 && std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) return true;
  }
  return false;
}

bool valid_component(std::string_view c) {
  // The limit of 255 counts bytes, not characters.
  if (c.empty() || c == "." || c == ".." || c.size() > 255) return false;
  // Windows drops trailing spaces and dots, so "a." and "a" would land on the same file there.
  if (c.back() == ' ' || c.back() == '.') return false;
  return !has_forbidden_character(c) && !is_reserved_device(c);
}

std::string slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool starts_with_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lower_equal(text.substr(0, prefix.size()), prefix);
}


// Expects normalized text: a bare "C:" passes only once normalization has given it its slash.
bool windows_style(std::string_view normal) {
  return normal.starts_with("//") || (normal.size() >= 3 && is_ascii_letter(normal[0]) && normal[1] == ':' && normal[2] == '/');
}

// Empty pieces are dropped, so "//srv/a" gives "srv" and "a", and "/" gives none. The views point
// into the text, which must outlive them.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    // With no slash left, the end becomes the text's size and the next start lies one past it,
    // which ends the loop.
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

// Folds A to Z alone; other bytes, including those of non-ASCII letters, must match exactly.
bool ascii_lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  // Most names are ASCII, whose full lower case is the ASCII one.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return project_layout::unicode_lower(text);
}

// Upper case digits are refused, so a digest has one spelling and can be compared as plain text.
bool is_lower_sha256(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Refuses rather than repairs: "a//b" fails on its empty component. The returned views point into
// the argument, so it must outlive them.
Result<std::vector<std::string_view>, NativeError> portable_components(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
  // stop before it.
  if (text.empty() || text.size() > kMaxPortablePath || text.front() == '/' || text.back() == '/' ||
      text.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos)
    return fail(invalid("Transfer path is not portable"));
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('/', start);
    const std::string_view component = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!valid_component(component)) return fail(invalid("Transfer path contains an invalid component"));
    out.push_back(component);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

Result<std::filesystem::path, NativeError> join_portable(const std::filesystem::path& base, std::string_view text) {
  VELMAR_TRY(auto components, portable_components(text));
  std::filesystem::path out = base;
  // Appending an absolute path with /= would replace the base altogether. The components checked
  // above hold no slash and are not "..", so the result stays below the base by name.
  for (std::string_view c : components) out /= std::string(c);
  return out;
}

// Removes the Windows long-path prefix and trailing slashes: "\\?\UNC\srv\share\" becomes
// "//srv/share", and "\\?\C:\" becomes "C:/". Empty text also gives "/", so a caller that must
// tell the two apart has to check before calling.
std::string normalized_source_path(std::string_view text) {
  std::string out = slashes(text);
  // This longer prefix is tested first, since the shorter one matches it too and would leave
  // "UNC/srv/share".
  if (starts_with_ascii_case(out, "//?/UNC/"))
    out = "//" + out.substr(8);
  else if (out.starts_with("//?/"))
    out = out.substr(4);
  while (!out.empty() && out.back() == '/') out.pop_back();
  if (out.empty()) return "/";
  // The loop above also strips a drive root's slash, and without it "C:" would no longer count as
  // absolute.
  if (out.size() == 2 && out[1] == ':') out += '/';
  return out;
}

// "C:\Docs" and "c:/docs/" share the key "c:/docs", while "/Docs" and "/docs" stay apart.
std::string source_path_key(std::string_view text) {
  std::string normal = normalized_source_path(text);
  if (normal.starts_with("//") || (normal.size() > 2 && normal[1] == ':')) return lower(normal);
  return normal;
}

// "C:docs" is refused, because Windows resolves it against the current folder of that drive.
bool is_absolute_source_path(std::string_view text) {
  const std::string s = slashes(text);
  if (s.empty()) return false;
  return s.front() == '/' || (s.size() >= 3 && is_ascii_letter(s[0]) && s[1] == ':' && s[2] == '/');
}

bool source_path_has_navigation(std::string_view text) {
  const std::string s = slashes(text);
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t end = std::min(s.find('/', start), s.size());
    // Whole components are compared, so a name such as "a..b" is not taken for navigation.
    const std::string_view component(s.data() + start, end - start);
    if (component == "." || component == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string source_path_for_relative(std::string_view root, std::string_view relative) {
  const std::string normal = normalized_source_path(root);
  if (normal.ends_with('/')) return normal + std::string(relative);
  return normal + "/" + std::string(relative);
}

// Has three outcomes: no value when the path is not under the root or the two can't be compared,
// an error when it is the root itself or the remainder is not portable, and otherwise the
// remainder in the path's own letter case. "C:\Docs\A.md" under "c:/docs" gives "A.md".
Result<std::optional<std::string>, NativeError> relative_serialized_source_path(std::string_view path,
                                                                                std::string_view root) {
  using Answer = std::optional<std::string>;
  if (!is_absolute_source_path(path) || !is_absolute_source_path(root) || source_path_has_navigation(path) ||
      source_path_has_navigation(root))
    return Answer();
  const std::string path_normal = normalized_source_path(path), root_normal = normalized_source_path(root);
  const bool windows = windows_style(root_normal);
  // Needed because the pieces lose the leading slashes: "//srv/a" and "/srv/a" would otherwise
  // look the same.
  if (windows != windows_style(path_normal)) return Answer();
  const auto path_pieces = pieces(path_normal), root_pieces = pieces(root_normal);
  if (path_pieces.size() < root_pieces.size()) return Answer();
  for (std::size_t i = 0; i < root_pieces.size(); ++i) {
    // Matching by piece keeps "/docs2/a" from counting as inside "/docs", as a plain prefix test
    // would.
    const bool same = windows ? lower(root_pieces[i]) == lower(path_pieces[i]) : root_pieces[i] == path_pieces[i];
    if (!same) return Answer();
  }
  if (path_pieces.size() == root_pieces.size()) return fail(invalid("Transfer document cannot be its own source root"));
  std::string joined;
  for (std::size_t i = root_pieces.size(); i < path_pieces.size(); ++i) {
    if (!joined.empty()) joined += '/';
    joined += path_pieces[i];
  }
  // Called for its refusal alone. The views point into the string that is moved out next, so they
  // must not be used afterwards.
  VELMAR_TRY(auto checked, portable_components(joined));
  (void)checked;
  return Answer(std::move(joined));
}

// Compares with exact letter case and does not resolve anything: a "." or ".." left after the root
// is refused.
Result<std::string, NativeError> relative_archive_path(const std::filesystem::path& path,
                                                       const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r) {
    if (r->empty()) continue;  // a trailing separator of the root stands for no component
    if (p == path.end() || *p != *r) return fail(invalid("Transfer source is outside its declared root"));
    ++p;
  }
  std::string joined;
  bool any = false;
  for (; p != path.end(); ++p) {
    const std::string& name = p->native();
    if (name.empty()) continue;
    if (name == "." || name == ".." || name == "/") return fail(invalid("Transfer source has a non-portable relative path"));
    if (!is_valid_utf8(name)) return fail(invalid("Transfer paths must be valid UTF-8"));
    // In a local name a backslash is an ordinary character; read as a separator on import it would
    // split the name, so it is refused here, not converted.
    if (name.find_first_of(std::string_view(":\\\0", 3)) != std::string::npos)
      return fail(invalid("Transfer source has a non-portable path component"));
    if (any) joined += '/';
    joined += name;
    any = true;
  }
  if (!any) return fail(invalid("Transfer document cannot be its own source root"));
  // Adds the rules not tested above, such as total length, reserved device names and trailing
  // dots.
  VELMAR_TRY(auto checked, portable_components(joined));
  (void)checked;
  return joined;
}

// With roots "/a" and "/a/b", the directory "/a/b/c" fits both at depths 1 and 2, so the answer is
// the second root with "c".
Result<HierarchyPlace, NativeError> hierarchy_relative_directory(std::string_view directory,
                                                                 const std::vector<TransferSourceRoot>& roots) {
  if (directory.empty() || directory.size() > kMaxPortablePath || directory.find('\0') != std::string_view::npos)
    return fail(invalid("Transfer hierarchy directory is missing or too long"));
  if (!is_absolute_source_path(directory) || source_path_has_navigation(directory))
    return fail(invalid("Transfer hierarchy directories must be absolute paths without navigation"));
  const std::string key = source_path_key(directory);
  const TransferSourceRoot* best = nullptr;
  std::size_t best_depth = 0;
  std::string best_relative;
  for (const TransferSourceRoot& root : roots) {
    std::string relative;
    // A directory may be the root itself, with an empty relative path. This has to be settled
    // first, since the call below reports that case as an error.
    if (key != source_path_key(root.source_path)) {
      VELMAR_TRY(auto candidate, relative_serialized_source_path(directory, root.source_path));
      if (!candidate) continue;
      relative = std::move(*candidate);
    }
    const std::size_t depth = pieces(normalized_source_path(root.source_path)).size();
    // The strict comparison leaves the first declared root in place when two are equally deep.
    if (!best || depth > best_depth) {
      best = &root;
      best_depth = depth;
      best_relative = std::move(relative);
    }
  }
  if (!best) return fail(invalid("Transfer hierarchy directory is outside every declared source root"));
  return HierarchyPlace{best->id, std::move(best_relative)};
}

// Looks at the last component alone, so parent folders may have any name.
Result<Ok, NativeError> validate_hierarchy_folder_name(TransferHierarchyKind kind, std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  const auto marker_kind =
      kind == TransferHierarchyKind::Project ? project_layout::LayoutMarkerKind::Project : project_layout::LayoutMarkerKind::Group;
  const auto base = project_layout::strip_layout_suffix(name, marker_kind);
  // The suffix by itself is not enough: a name must remain before it, without white space at its
  // edges.
  if (base && !base->empty() && !project_layout::has_edge_white_space(*base)) return Ok{};
  // The kind now only selects the message; the disconnected case leaves the switch for the return
  // below it.
  switch (kind) {
    case TransferHierarchyKind::Project:
      return fail(NativeError::invalid("Transfer Project directory must have a name ending in \" -- Project\" or \" — Project\""));
    case TransferHierarchyKind::Group:
      return fail(NativeError::invalid(
          "Transfer Group directory must have a name ending in \" -- Folder\", \" — Folder\", \" -- Group\" or \" — Group\""));
    case TransferHierarchyKind::DisconnectedGroup:
      break;
  }
  return fail(NativeError::invalid("Transfer disconnected Group directory must have a name ending in \" -- Folder\", "
                                   "\" — Folder\", \" -- Group\" or \" — Group\""));
}

NativeError transfer_error(std::string operation, std::optional<std::filesystem::path> path, std::string message) {
  std::optional<std::string> shown;
  if (path) shown = display_path(*path);
  return NativeError::io_message(std::move(operation), std::move(shown), std::move(message));
}

std::uint64_t now_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives 0, as the cast to unsigned would turn a negative count into a
  // huge one.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace velmar::transfer
