/*
 * Parses and checks the suffixes that mark a folder name as a Project or a Group. Validation and
 * the collision search both rest on strip_layout_suffix: one checks the base name it returns, the
 * other compares lower-cased bases, so that two spellings of a suffix count as the same name.
 * Collisions are sought only among entries with a suffix of the same kind. The Markdown test is
 * separate and looks only at the path's text.
 */
#include "project_layout/layout_folder_names.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <span>

#include "fs/path_syntax.hpp"
#include "project_layout/layout_text.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/utf8.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 1> kProjectWords{"Project"};
constexpr std::array<std::string_view, 2> kGroupWords{"Folder", "Group"};
// The second separator is a three-byte UTF-8 em dash between two spaces, so the two differ in byte
// length.
constexpr std::array<std::string_view, 2> kSeparators{" -- ", " \xE2\x80\x94 "};

std::span<const std::string_view> words(LayoutMarkerKind kind) {
  if (kind == LayoutMarkerKind::Project) return kProjectWords;
  return kGroupWords;
}

const char* suffix_list(LayoutMarkerKind kind) {
  return kind == LayoutMarkerKind::Project
             ? "\" -- Project\" or \" \xE2\x80\x94 Project\""
             : "\" -- Folder\", \" \xE2\x80\x94 Folder\", \" -- Group\" or \" \xE2\x80\x94 Group\"";
}

bool is_valid_base(std::string_view base) {
  return !base.empty() && !has_edge_white_space(base) && base != "." && base != "..";
}

}  // namespace

// The result is a view into `name` and lives only as long as the caller's text. Matching is
// case-sensitive and counts bytes: "Notes -- Project" loses 7 for the word and 4 for the
// separator, which leaves "Notes".
std::optional<std::string_view> strip_layout_suffix(std::string_view name, LayoutMarkerKind kind) {
  // Every word with the ASCII separator first, then with the em dash.
  for (auto sep : kSeparators)
    for (auto word : words(kind))
      if (name.ends_with(word) && name.substr(0, name.size() - word.size()).ends_with(sep))
        return name.substr(0, name.size() - word.size() - sep.size());
  return std::nullopt;
}

bool has_any_layout_suffix(std::string_view name) {
  return strip_layout_suffix(name, LayoutMarkerKind::Project) || strip_layout_suffix(name, LayoutMarkerKind::Group);
}

Result<Ok, NativeError> validate_folder_name(std::string_view name, LayoutMarkerKind kind) {
  const std::string noun = kind_display_name(kind);
  // The limit of 255 counts bytes, not characters. The set of refused characters is given with its
  // length of 4 because it ends in a NUL, which a plain literal would drop.
  if (name.empty() || name.size() > 255 || !is_valid_utf8(name) || has_edge_white_space(name) ||
      name.find_first_of(std::string_view("/:\\\0", 4)) != std::string_view::npos || has_control_character(name))
    return fail(NativeError::invalid(noun + " folder name must be one portable path component"));
  auto base = strip_layout_suffix(name, kind);
  if (!base) return fail(NativeError::invalid(noun + " folder name must end with " + suffix_list(kind)));
  // Catches ".. -- Project", whose base is "..", and a name with two spaces before the dashes,
  // whose base keeps a trailing space.
  if (!is_valid_base(*base)) return fail(NativeError::invalid(noun + " folder name has no valid name before its suffix"));
  return Ok{};
}

Result<std::optional<fs::path>, std::error_code> find_layout_name_collision(const fs::path& parent,
                                                                             std::string_view name,
                                                                             LayoutMarkerKind kind,
                                                                             const std::optional<fs::path>& ignored) {
  auto base = strip_layout_suffix(name, kind);
  // A name without a usable base is reported as free of collisions; refusing it is the work of
  // validate_folder_name.
  if (!base || base->empty() || has_edge_white_space(*base)) return std::optional<fs::path>();
  const std::string wanted = unicode_lower(*base);

  auto names = list_layout_folder(parent, "Inspect existing Project and Folder names");
  if (!names) {
    // A missing parent has no entries to collide with. Other failures are passed on, with EIO when
    // no errno was recorded, because an error code of zero would read as success.
    if (names.error().sys_errno == ENOENT) return std::optional<fs::path>();
    return fail(std::error_code(names.error().sys_errno ? names.error().sys_errno : EIO, std::generic_category()));
  }
  for (const auto& entry_name : *names) {
    const fs::path entry = parent / entry_name;
    if (ignored && paths_equal(entry.native(), ignored->native())) continue;
    // An entry with exactly this name is not reported, so the result does not tell whether the
    // folder itself exists. For the Group "Notes -- Folder", an entry "notes -- Group" does
    // collide.
    if (!is_valid_utf8(entry_name) || entry_name == name) continue;
    auto other = strip_layout_suffix(entry_name, kind);
    if (other && !other->empty() && !has_edge_white_space(*other) && unicode_lower(*other) == wanted)
      return std::optional(entry);
  }
  return std::optional<fs::path>();
}

Result<Ok, NativeError> ensure_no_layout_name_collision(const fs::path& parent, std::string_view name,
                                                        LayoutMarkerKind kind, const std::optional<fs::path>& ignored) {
  auto found = find_layout_name_collision(parent, name, kind, ignored);
  if (!found) return fail(NativeError::io("Inspect existing Project and Folder names", parent, found.error()));
  if (*found) return fail(NativeError::already_exists(display_path(**found)));
  return Ok{};
}

bool is_supported_markdown_path(const fs::path& path) {
  const std::string name = path.filename().native();
  auto dot = name.rfind('.');
  // The last dot decides: "a.b.MD" has the extension "MD" and passes, while "md" and ".md" have
  // none.
  if (dot == std::string::npos || dot == 0) return false;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  auto iequals = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // Only the path's side is lowered, so the extensions compared against must be written
             // in lower case. The cast keeps bytes above 127 from reaching tolower as negative
             // values.
             return std::tolower(static_cast<unsigned char>(x)) == y;
           });
  };
  return iequals(ext, "md") || iequals(ext, "markdown");
}

}  // namespace velmar::project_layout
