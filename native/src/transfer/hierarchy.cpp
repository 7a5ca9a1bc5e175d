/*
 * Turns an app state into the sorted list of Project and Group folders a transfer records. A state
 * that is not an object, has a schema version other than 2 or holds a pending layout gives no list
 * and no error. The layout is first read for shape into plain structs, then each folder is placed
 * in a source root and compared with where its parent says it must be. Projects go before Groups,
 * since a Group finds its parent among the places already recorded for Projects. The first failure
 * ends the work, so a caller gets a complete list or an error, never part of one.
 */
#include "transfer/hierarchy.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "project_layout/layout_marker.hpp"
#include "support/json_bounded.hpp"
#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

namespace {

const char* const kStructure = "Transfer schema-v2 project layout is not structurally valid";

// The strings are as the state gave them, unchecked until `hierarchy_from`. `project_id` is read
// for both sorts of group, so that a disconnected one that names a Project can be refused.
struct LayoutItem {
  std::string id;
  std::string folder_path;
  std::optional<std::string> project_id;
};

// Filled completely only for an organized layout; a pending one is dropped before `home` is set.
struct Layout {
  std::string home;
  std::vector<LayoutItem> projects, file_groups, disconnected_groups;
};

// A member of a record read from the generic value: the object form by key,
// or the positional form by index. Null counts as absent.
template <class json>
const json* member(const json& record, const char* key, std::size_t index) {
  // The pointer returned leads into `record`, which must outlive it. Callers first make sure that
  // `record` is an object or an array, because a scalar can't be indexed.
  if (record.is_object()) {
    auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
  }
  // A short array simply lacks its last fields: index 2 of a two-element group is absent, the same
  // as a null there.
  if (index < record.size() && !record[index].is_null()) return &record[index];
  return nullptr;
}

// An array longer than `fields` is refused, while a shorter one passes and leaves the missing
// fields to `member`. Objects pass with any keys.
template <class json>
bool record_shape(const json& value, std::size_t fields) {
  return value.is_object() || (value.is_array() && value.size() <= fields);
}

// Takes whole non-negative numbers up to 4294967295. -1, 1.0, "1" and 4294967296 all give none, as
// does a null pointer.
template <class json>
std::optional<std::uint64_t> u32(const json* value) {
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  const auto v = value->template get<std::uint64_t>();
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return v;
}

// Each layout item; false when its shape is wrong.
template <class json>
bool read_items(const json* array, bool group, std::vector<LayoutItem>& out) {
  // An absent list fails too, so a layout must carry all three lists even when they are empty.
  if (!array || !array->is_array()) return false;
  for (const json& item : *array) {
    // A positional Project has at most two elements and a group three, so ["p", "dir", "x"] is
    // wrong as a Project but right as a group.
    if (!record_shape(item, group ? 3 : 2)) return false;
    const json* id = member(item, "id", 0);
    const json* folder = member(item, "folderPath", 1);
    if (!id || !id->is_string() || !folder || !folder->is_string()) return false;
    LayoutItem read{id->template get<std::string>(), folder->template get<std::string>(), std::nullopt};
    if (group) {
      const json* project = member(item, "projectId", 2);
      if (project && !project->is_string()) return false;
      if (project) read.project_id = project->template get<std::string>();
    }
    out.push_back(std::move(read));
  }
  return true;
}

// Steps 3 to 7 of reading a layout: none when pending.
template <class json>
Result<std::optional<Layout>, NativeError> read_layout(const json& state) {
  // Shape is checked through to the end before any value is judged, so a malformed list is
  // reported as such even when the version or status is also unsupported.
  if (!u32(member(state, "schemaVersion", 0))) return fail(invalid(kStructure));
  const json* data = member(state, "data", 1);
  if (!data || !record_shape(*data, 2)) return fail(invalid(kStructure));
  const json* home = member(*data, "homeFolder", 0);
  if (home && !home->is_string()) return fail(invalid(kStructure));
  const json* layout = member(*data, "projectLayout", 1);
  Layout out;
  std::optional<std::uint64_t> version;
  std::string status;
  if (layout) {
    if (!record_shape(*layout, 5)) return fail(invalid(kStructure));
    version = u32(member(*layout, "version", 0));
    const json* migration = member(*layout, "migrationStatus", 1);
    if (!version || !migration || !migration->is_string()) return fail(invalid(kStructure));
    status = migration->template get<std::string>();
    if (!read_items(member(*layout, "projects", 2), false, out.projects) ||
        !read_items(member(*layout, "fileGroups", 3), true, out.file_groups) ||
        !read_items(member(*layout, "disconnectedGroups", 4), true, out.disconnected_groups))
      return fail(invalid(kStructure));
  }
  // This comes before `version` is dereferenced: it is empty only when there is no layout.
  if (!layout) return fail(invalid("Transfer schema-v2 state has no authoritative project layout"));
  if (*version != 1) return fail(invalid("Transfer project layout uses an unsupported version"));
  // Returns before the home folder is asked for, so a pending layout may lack one, though its
  // lists had to be well formed.
  if (status == "pending") return std::optional<Layout>();
  if (status != "organized") return fail(invalid("Transfer project layout has an invalid migration status"));
  if (!home) return fail(invalid("Organized transfer layout has no Velmar root"));
  out.home = home->template get<std::string>();
  return std::optional<Layout>(std::move(out));
}

std::string_view last_name(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

const TransferSourceRoot* root_by_id(const std::vector<TransferSourceRoot>& roots, std::string_view id) {
  for (const TransferSourceRoot& root : roots)
    if (root.id == id) return &root;
  return nullptr;
}

// The NUL keeps the two parts apart: root "a" with "bc" and root "ab" with "c" get different keys.
// Lowering the path makes "Work" and "work" collide whatever the root's platform.
std::string directory_key(std::string_view root_id, std::string_view relative) {
  return std::string(root_id) + '\0' + lower(relative);
}

// The whole text's check, keeping the value it parsed.
template <class json>
Result<json, NativeError> parse_checked(std::string_view text) {
  // Checked before parsing, so oversized text costs no parse. Text of exactly the limit passes.
  if (text.size() > kAppStateLimit)
    return fail(NativeError::limit_reached("app state is limited to " + std::to_string(kAppStateLimit) + " bytes"));
  json value = parse_bounded<json>(text);
  if (value.is_discarded()) return fail(invalid("Transfer app state is not valid JSON"));
  if (!value.is_object()) return fail(invalid("Transfer app state must be a JSON object"));
  auto version = value.find("schemaVersion");
  auto data = value.find("data");
  // The type test must come first, as reading a string or other non-number as an integer would
  // throw.
  const bool supported = version != value.end() && version->is_number_unsigned() &&
                         (version->template get<std::uint64_t>() == 1 || version->template get<std::uint64_t>() == 2);
  if (!supported || data == value.end() || !data->is_object())
    return fail(invalid("Transfer app state must use supported schema version 1 or 2"));
  return value;
}

template <class json>
Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from(
    const json& state, const std::vector<TransferSourceRoot>& roots) {
  using Answer = std::optional<std::vector<TransferHierarchyEntry>>;
  if (!state.is_object()) return Answer();
  auto version = state.find("schemaVersion");
  if (version == state.end() || !version->is_number_unsigned() || version->template get<std::uint64_t>() != 2) return Answer();
  VELMAR_TRY(std::optional<Layout> layout, read_layout(state));
  if (!layout) return Answer();

  // The home may be a source root itself, in which case its relative path is empty and its
  // children are bare names.
  VELMAR_TRY(HierarchyPlace home, hierarchy_relative_directory(layout->home, roots));
  const TransferSourceRoot* home_root = root_by_id(roots, home.root_id);
  std::vector<TransferHierarchyEntry> out;
  out.reserve(layout->projects.size() + layout->file_groups.size() + layout->disconnected_groups.size());
  // Projects and Groups have separate identity sets, so one of each may share an id. `directories`
  // is common to all, so no two entries may share a folder.
  std::unordered_set<std::string> project_ids, group_ids, directories;
  std::unordered_map<std::string, HierarchyPlace> project_places;

  for (const LayoutItem& project : layout->projects) {
    if (!project_layout::validate_id(project.id))
      return fail(invalid("Transfer hierarchy contains an invalid layout identity"));
    if (!project_ids.insert(project.id).second)
      return fail(invalid("Transfer project layout contains duplicate Project identities"));
    VELMAR_TRY(HierarchyPlace place, hierarchy_relative_directory(project.folder_path, roots));
    if (place.relative.empty()) return fail(invalid("A Project directory cannot be the Velmar root itself"));
    // Called for its error alone; the components are not used.
    VELMAR_TRY(auto components, portable_components(place.relative));
    (void)components;
    VELMAR_TRY_VOID(validate_hierarchy_folder_name(TransferHierarchyKind::Project, place.relative));
    // Joins the home with the folder's own last name and compares. With home "base", "base/Work"
    // gives "base/Work" and matches, while "base/old/Work" also gives "base/Work" and is refused
    // as too deep.
    const std::string expected = child_hierarchy_directory(home.relative, last_name(place.relative));
    if (place.root_id != home.root_id || !hierarchy_path_matches(home_root->source_path, place.relative, expected))
      return fail(invalid("Project directories must be direct children of the Velmar root"));
    if (!directories.insert(directory_key(place.root_id, place.relative)).second)
      return fail(invalid("Transfer project layout contains colliding directories"));
    // Kept for `add_group`, which looks up a Group's parent by Project id.
    project_places[project.id] = place;
    out.push_back({TransferHierarchyKind::Project, project.id, place.root_id, place.relative, std::nullopt});
  }

  // Run for both group lists with the same sets, so a disconnected Group can't reuse the id or
  // folder of an ordinary one.
  auto add_group = [&](const LayoutItem& group, TransferHierarchyKind kind) -> Result<Ok, NativeError> {
    if (!project_layout::validate_id(group.id)) return fail(invalid("Transfer hierarchy contains an invalid layout identity"));
    if (!group_ids.insert(group.id).second)
      return fail(invalid("Transfer project layout contains duplicate Group identities"));
    if (kind == TransferHierarchyKind::DisconnectedGroup && group.project_id)
      return fail(invalid("A disconnected Group cannot belong to a Project"));
    VELMAR_TRY(HierarchyPlace place, hierarchy_relative_directory(group.folder_path, roots));
    if (place.relative.empty()) return fail(invalid("A Group directory cannot be the Velmar root itself"));
    VELMAR_TRY(auto components, portable_components(place.relative));
    (void)components;
    VELMAR_TRY_VOID(validate_hierarchy_folder_name(kind, place.relative));
    // A Group with no Project sits directly in the home folder. One with a Project must sit
    // directly in that Project's folder, which may not be further down or beside it.
    HierarchyPlace parent = home;
    if (group.project_id) {
      auto found = project_places.find(*group.project_id);
      if (found == project_places.end()) return fail(invalid("Transfer Group refers to an unknown Project"));
      parent = found->second;
    }
    const TransferSourceRoot* parent_root = root_by_id(roots, parent.root_id);
    const std::string expected = child_hierarchy_directory(parent.relative, last_name(place.relative));
    if (place.root_id != parent.root_id || !hierarchy_path_matches(parent_root->source_path, place.relative, expected))
      return fail(invalid("Group directories must be direct children of their physical parent"));
    if (!directories.insert(directory_key(place.root_id, place.relative)).second)
      return fail(invalid("Transfer project layout contains colliding directories"));
    out.push_back({kind, group.id, place.root_id, place.relative, group.project_id});
    return Ok{};
  };
  for (const LayoutItem& group : layout->file_groups) VELMAR_TRY_VOID(add_group(group, TransferHierarchyKind::Group));
  for (const LayoutItem& group : layout->disconnected_groups)
    VELMAR_TRY_VOID(add_group(group, TransferHierarchyKind::DisconnectedGroup));
  // Makes the result independent of the order in which the state lists its items.
  sort_hierarchy_entries(out);
  return Answer(std::move(out));
}

}  // namespace

Result<Ok, NativeError> validate_app_state_text(std::string_view text) {
  VELMAR_TRY(CheckedAppState value, parse_app_state_text(text));
  (void)value;
  return Ok{};
}

Result<CheckedAppState, NativeError> parse_app_state_text(std::string_view text) {
  return parse_checked<CheckedAppState>(text);
}

Result<Json, NativeError> parse_app_state_text_in_order(std::string_view text) { return parse_checked<Json>(text); }

// Version 1 text gives none here, not an error; only text that isn't JSON or a bad version 2
// layout fails.
Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from_app_state(
    std::string_view text, const std::vector<TransferSourceRoot>& roots) {
  const CheckedAppState state = parse_bounded<CheckedAppState>(text);
  if (state.is_discarded()) return fail(invalid("Transfer app state is not valid JSON"));
  return hierarchy_from(state, roots);
}

Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from_parsed_app_state(
    const CheckedAppState& state, const std::vector<TransferSourceRoot>& roots) {
  return hierarchy_from(state, roots);
}

Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from_parsed_app_state(
    const Json& state, const std::vector<TransferSourceRoot>& roots) {
  return hierarchy_from(state, roots);
}

// Orders by kind, then root, then folder, with the id as the last tie-break.
void sort_hierarchy_entries(std::vector<TransferHierarchyEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const TransferHierarchyEntry& a, const TransferHierarchyEntry& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.root_id != b.root_id) return a.root_id < b.root_id;
    if (a.relative_directory != b.relative_directory) return a.relative_directory < b.relative_directory;
    return a.id < b.id;
  });
}

// An empty parent gives the bare name, with no leading slash, so it compares equal to a relative
// path.
std::string child_hierarchy_directory(std::string_view parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  return std::string(parent) + "/" + std::string(name);
}

// `root` decides only how to compare. A root such as "//server/share" or "C:/notes", written with
// forward slashes, ignores ASCII case; under others "Work" and "work" differ.
bool hierarchy_path_matches(std::string_view root, std::string_view a, std::string_view b) {
  const bool windows = (root.size() >= 2 && root.starts_with("//")) ||
                       (root.size() >= 3 && is_ascii_letter(root[0]) && root[1] == ':' && root[2] == '/');
  return windows ? ascii_lower_equal(a, b) : a == b;
}

// Judges the names alone, without touching the disk, and counts the last component too:
// "/x/Notes.app" and "/x/Notes.APP/y" are inside, "/x/Notes.app.bak" is not.
bool path_is_inside_app_bundle(const std::filesystem::path& path) {
  for (const auto& component : path) {
    const std::string& name = component.native();
    if (name.empty() || name == "/" || name == "." || name == "..") continue;
    const std::size_t dot = name.rfind('.');
    // A name that is nothing but ".app" is a hidden file or folder, not a bundle, so a leading dot
    // doesn't count.
    if (dot == std::string::npos || dot == 0) continue;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension.size() == 3 && ascii_lower_equal(extension, "app")) return true;
  }
  return false;
}

}  // namespace velmar::transfer
