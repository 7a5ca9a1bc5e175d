/*
 * Rewrites an archive's app state so that its paths name the imported copies. The manifest is
 * first turned into a plan: a mapping from old paths to new ones, and the sets of documents,
 * folders and roots the import will have. A table of handlers, keyed by the state's path-holding
 * members, then passes each value through that plan; a path that does not map into those sets is
 * dropped or, inside the layout, blanked. Members outside the table are copied as they are, apart
 * from a few set afterwards. Placeholders are rebuilt from the manifest, and a separate count of
 * them serves the question asked about an import.
 */
#include "transfer/imported_state.hpp"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fs/path_extension.hpp"
#include "transfer/path_mapping.hpp"
#include "transfer/portable_paths.hpp"
#include "transfer/skool_credentials.hpp"

namespace velmar::transfer {

namespace {

using Maybe = std::optional<Json>;
using Handler = std::function<Maybe(const Json&)>;

// Gives an empty string for a path without a slash, and also for one directly below "/": "/a"
// gives "", not "/".
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The sets hold places after the import, not source paths, so a path from the state has to go
// through `mapping` before it is looked up in them.
struct ImportPlan {
  std::string import_root;
  PathMapping mapping;
  std::vector<std::string> root_destinations;  // in the manifest's order
  std::unordered_map<std::string, std::string> root_by_id;
  // `roots` has the place of each declared root; `folders` has only places that a document or a
  // hierarchy entry lies in or names. A root with neither is in the first and not in the second.
  std::unordered_set<std::string> documents, folders, roots;
};

// Fails on a document without a root, on a root id the manifest does not declare and on a pair the
// mapping refuses. Roots go first because documents and hierarchy entries find their place through
// the root's id.
Result<ImportPlan, NativeError> plan_import(const TransferManifest& m, std::string_view import_root) {
  ImportPlan plan;
  plan.import_root = std::string(import_root);
  for (const TransferSourceRoot& root : m.roots) {
    std::string destination = join_shown_path(import_root, root.archive_prefix);
    VELMAR_TRY_VOID(plan.mapping.add(root.source_path, destination));
    plan.root_destinations.push_back(destination);
    plan.roots.insert(destination);
    // The string is moved here, so this has to stay after the two copies above. Of two roots with
    // one id, the first keeps it.
    plan.root_by_id.emplace(root.id, std::move(destination));
  }
  // Climbs from the parent of `path` until the folder is shorter than `root`, so the root itself
  // is included: for root "/d/in" and path "/d/in/a/b.md" it adds "/d/in/a" and "/d/in", and stops
  // at "/d". Comparing lengths is enough only for a path joined below that same root.
  const auto folders_up_to = [&](const std::string& path, const std::string& root) {
    for (std::string folder = parent_of(path); folder.size() >= root.size(); folder = parent_of(folder))
      plan.folders.insert(folder);
  };
  for (const TransferDocument& d : m.documents) {
    if (!d.root_id) return fail(NativeError::invalid("Transfer document has no source root: " + d.source_path));
    auto root = plan.root_by_id.find(*d.root_id);
    if (root == plan.root_by_id.end())
      return fail(NativeError::invalid("Transfer document refers to unknown root: " + *d.root_id));
    std::string destination = join_shown_path(root->second, d.relative_path);
    VELMAR_TRY_VOID(plan.mapping.add(d.source_path, destination));
    folders_up_to(destination, root->second);
    plan.documents.insert(std::move(destination));
  }
  for (const TransferHierarchyEntry& entry : m.hierarchy) {
    auto root = plan.root_by_id.find(entry.root_id);
    if (root == plan.root_by_id.end())
      return fail(NativeError::invalid("Transfer hierarchy refers to an unknown root: " + entry.root_id));
    std::string folder = join_shown_path(root->second, entry.relative_directory);
    // The climb starts at the parent, so the entry's own folder is added separately, and last,
    // because that moves the string.
    folders_up_to(folder, root->second);
    plan.folders.insert(std::move(folder));
  }
  return plan;
}

// The placeholders of the imported documents, rebuilt from the manifest.
Result<Json, NativeError> imported_ghosts(const TransferManifest& m, const ImportPlan& plan) {
  // The first document of each source path (compared as the manifest's
  // checks compare them) and of each archive path.
  std::unordered_map<std::string, const TransferDocument*> by_source, by_archive;
  // emplace leaves a key that is already there alone, which makes the first document win. The maps
  // point into the manifest, which must outlive them.
  for (const TransferDocument& d : m.documents) {
    by_source.emplace(source_path_key(d.source_path), &d);
    by_archive.emplace(d.archive_path, &d);
  }
  const auto find = [](const auto& map, const std::string& key) -> const TransferDocument* {
    auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
  };
  Json out = Json::array();
  for (const TransferGhost& g : m.ghosts) {
    // Without a resource id there is no placeholder to write, and the ghost's document is not
    // looked up, so it cannot refuse the import here.
    if (!g.resource_id) continue;
    // A source path, when given, decides alone: if it finds no document, the archive path is not
    // tried.
    const TransferDocument* doc = g.document_source_path ? find(by_source, source_path_key(*g.document_source_path))
                                                         : find(by_archive, g.document_archive_path.value_or(""));
    // Stricter than the state's own paths, which are merely dropped: a placeholder whose document
    // is not imported refuses the whole import.
    std::optional<std::string> document_path = doc ? plan.mapping.map(doc->source_path) : std::nullopt;
    if (!document_path || !plan.documents.contains(*document_path))
      return fail(NativeError::invalid("Transfer path is not declared by the archive: " +
                                       g.document_source_path.value_or(g.document_archive_path.value_or(""))));
    const TransferDocument* linked =
        g.kind == TransferGhostKind::File ? find(by_source, source_path_key(g.original_path)) : nullptr;
    // Mapped from the found document's own source path, since the ghost's path is only known to
    // share its key.
    std::optional<std::string> replacement = linked ? plan.mapping.map(linked->source_path) : std::nullopt;
    Json ghost = Json::object();
    ghost["id"] = g.id;
    ghost["documentPath"] = *document_path;
    ghost["resourceId"] = *g.resource_id;
    ghost["originalPath"] = g.original_path;
    ghost["kind"] = ghost_kind_text(g.kind);
    ghost["title"] = g.title;
    ghost["reason"] = g.reason;
    if (replacement) ghost["replacementPath"] = *replacement;
    out.push_back(std::move(ghost));
  }
  return out;
}

// The rewriting helpers; each gives nothing for what is to be dropped.
class Rewrite {
 public:
  // Holds a reference to the plan, and the handlers made below hold this object's address, so both
  // must live until the last handler has run.
  explicit Rewrite(const ImportPlan& plan) : plan_(plan) {}

  Maybe document(const Json& value) const {
    if (!value.is_string()) return std::nullopt;
    auto mapped = plan_.mapping.map(value.get_ref<const std::string&>());
    // Mapping alone is not enough: whole roots are mapped too, so the new place must also be one
    // that a document of the manifest takes.
    if (!mapped || !plan_.documents.contains(*mapped)) return std::nullopt;
    return Json(std::move(*mapped));
  }

  Maybe folder(const Json& value) const {
    if (!value.is_string()) return std::nullopt;
    auto mapped = plan_.mapping.map(value.get_ref<const std::string&>());
    // Roots are asked as well, so a root with nothing in it is still accepted as a folder.
    if (!mapped || !(plan_.folders.contains(*mapped) || plan_.roots.contains(*mapped))) return std::nullopt;
    return Json(std::move(*mapped));
  }

  // A path of either kind, told apart by its Markdown extension.
  Maybe path(const Json& value) const {
    return value.is_string() && is_markdown_name(value.get_ref<const std::string&>()) ? document(value) : folder(value);
  }

  // A list of paths, mapped, without the dropped ones, each once.
  Json paths(const Json& value, Maybe (Rewrite::*each)(const Json&) const = &Rewrite::path) const {
    // Repeats are judged after mapping: two old paths that land on one place leave one entry,
    // where the first stood. A value that is no array gives an empty list, not nothing, so its
    // member stays.
    Json out = Json::array();
    if (!value.is_array()) return out;
    std::unordered_set<std::string> seen;
    for (const Json& item : value)
      if (Maybe mapped = (this->*each)(item); mapped && seen.insert(mapped->get<std::string>()).second)
        out.push_back(std::move(*mapped));
    return out;
  }

  // A list whose items are rewritten one by one; dropped items go, and so
  // do null ones, which stand for nothing.
  static Json list(const Json& value, const Handler& each) {
    Json out = Json::array();
    if (!value.is_array()) return out;
    for (const Json& item : value)
      if (Maybe next = each(item); next && !next->is_null()) out.push_back(std::move(*next));
    return out;
  }

  // `record` with its named members rewritten; absent members stay absent,
  // and a member rewritten to nothing or to null goes.
  static Json members(const Json& record, const std::vector<std::pair<const char*, Handler>>& handlers) {
    // A record that is no object is handed back as it is; a null one then falls out in `list`.
    if (!record.is_object()) return record;
    Json out = record;
    for (const auto& [key, handle] : handlers) {
      auto found = out.find(key);
      if (found == out.end()) continue;
      // Assigning in place keeps the member's position in the key order. After an erase `found` is
      // not used again; the next handler looks up afresh.
      if (Maybe next = handle(*found); next && !next->is_null())
        *found = std::move(*next);
      else
        out.erase(key);
    }
    return out;
  }

  // An item that stands for one document through `field`; dropped with it.
  Handler with_document(const char* field) const {
    // Keeps the pointer, not the text, so `field` should be a literal. Unlike `members`, this
    // drops an item that is no object.
    return [this, field](const Json& item) -> Maybe {
      if (!item.is_object()) return std::nullopt;
      auto found = item.find(field);
      Maybe path = found == item.end() ? std::nullopt : document(*found);
      if (!path) return std::nullopt;
      Json out = item;
      out[field] = std::move(*path);
      return out;
    };
  }

  // The values of a record rewritten; entries whose value is dropped go.
  static Json values(const Json& value, const Handler& each) {
    // An entry goes only when the handler gives nothing; a list that came out empty stays under
    // its key.
    Json out = Json::object();
    if (!value.is_object()) return out;
    for (const auto& [key, item] : value.items())
      if (Maybe next = each(item)) out[key] = std::move(*next);
    return out;
  }

  // A record keyed by paths, re-keyed at the new places.
  Json keys(const Json& value, Maybe (Rewrite::*test)(const Json&) const = &Rewrite::path) const {
    // The values are copied unread. If two old keys land on one place, the later value replaces
    // the earlier.
    Json out = Json::object();
    if (!value.is_object()) return out;
    for (const auto& [key, item] : value.items())
      if (Maybe path = (this->*test)(Json(key))) out[path->get<std::string>()] = item;
    return out;
  }

  // A dropped folder takes its whole subtree along, even children that would have mapped. The
  // children pass through this same function, so `entryToken` goes at every level.
  Maybe tree_node(const Json& node) const {
    if (!node.is_object()) return std::nullopt;
    const Json kind = node.value("type", Json());
    const Json at = node.value("path", Json());
    // Whatever is not of type "folder", a missing type included, has to be an imported document to
    // stay.
    Maybe path = kind == "folder" ? folder(at) : document(at);
    if (!path) return std::nullopt;
    Json out = node;
    out.erase("entryToken");
    out["path"] = std::move(*path);
    if (auto children = out.find("children"); children != out.end() && children->is_array())
      *children = list(*children, [this](const Json& child) { return tree_node(child); });
    return out;
  }

  // Inside the layout a folder path is required, so an undeclared one becomes "".
  Handler folder_path(bool force) const {
    // `members` calls this only for a member that is present, so even with `force` an absent
    // folderPath stays absent, while one that is no string becomes "".
    return [this, force](const Json& p) -> Maybe {
      if (Maybe mapped = folder(p)) return mapped;
      return force ? Maybe(Json("")) : std::nullopt;
    };
  }

  Handler all_paths() const {
    return [this](const Json& v) -> Maybe { return paths(v); };
  }
  // Looks up every item as a folder, whatever its extension, where `all_paths` would take a
  // Markdown name for a document.
  Handler folder_list() const {
    return [this](const Json& v) -> Maybe { return paths(v, &Rewrite::folder); };
  }
  Handler document_items() const {
    return [this](const Json& v) -> Maybe { return list(v, with_document("filePath")); };
  }

  Handler folder_record(bool force) const {
    return [this, force](const Json& f) -> Maybe {
      return members(f, {{"folderPath", folder_path(force)}, {"filePaths", all_paths()}});
    };
  }

  Handler project(bool force) const {
    return [this, force](const Json& p) -> Maybe {
      return members(p, {{"folderPath", folder_path(force)},
                         {"folderPaths", folder_list()},
                         {"filePaths", all_paths()},
                         {"overviewFile", [this](const Json& v) { return document(v); }},
                         {"links", [this](const Json& links) -> Maybe {
                            return members(links, {{"folderPaths", folder_list()}, {"filePaths", all_paths()}});
                          }}});
    };
  }

  Handler week() const {
    return [this](const Json& days) -> Maybe {
      // A day object that loses all its files stays with empty lists, so the days after it keep
      // their position in the week.
      return list(days, [this](const Json& day) -> Maybe {
        return members(day, {{"filePaths", all_paths()}, {"plannerTasks", document_items()}});
      });
    };
  }

  Handler columns() const {
    return [this](const Json& value) -> Maybe {
      return list(value, [this](const Json& column) -> Maybe {
        // Both task lists are filtered by the same test on filePath, so an item whose document was
        // not imported leaves taskRefs and cardOrder alike.
        return members(column, {{"filePaths", all_paths()},
                                {"taskRefs", document_items()},
                                {"cardOrder", document_items()}});
      });
    };
  }

  // How each path-holding key of the app state is rewritten.
  std::vector<std::pair<const char*, Handler>> key_rewrites() const {
    // The handlers below capture these two by value, because the locals are gone by the time the
    // returned table is used.
    const auto lists = [](Handler each) { return [each](const Json& v) -> Maybe { return list(v, each); }; };
    const auto keyed = [this](Maybe (Rewrite::*test)(const Json&) const) {
      return [this, test](const Json& v) -> Maybe { return keys(v, test); };
    };
    // A new member that holds paths must be added here, or it keeps the paths of the machine the
    // archive came from.
    return {
        {"fileTree", lists([this](const Json& n) { return tree_node(n); })},
        {"fileGroups", lists(folder_record(false))},
        {"projects", lists(project(false))},
        {"projectLayout", [this, lists](const Json& layout) -> Maybe {
           // The one place that passes true: a project here with an undeclared folder keeps
           // folderPath as "", while the same project under the outer "projects" loses the member.
           return members(layout, {{"projects", lists(project(true))},
                                   {"fileGroups", lists(folder_record(true))},
                                   {"disconnectedGroups", lists(folder_record(true))}});
         }},
        {"plannerAssignments", week()},
        {"weeklyPlannerData", [this](const Json& weeks) -> Maybe { return values(weeks, week()); }},
        {"boards", lists([this](const Json& board) -> Maybe { return members(board, {{"columns", columns()}}); })},
        {"pinnedFiles", all_paths()},
        {"pinnedNotes", document_items()},
        {"pinnedTasks", document_items()},
        {"pinnedResources", document_items()},
        {"nextFiles", all_paths()},
        {"recentFiles", all_paths()},
        {"favoriteFiles", all_paths()},
        {"favoritesByScope", [this](const Json& scopes) -> Maybe { return values(scopes, all_paths()); }},
        {"oneColumnFiles", all_paths()},
        {"projectFilesBelow", all_paths()},
        {"inboxOrder", all_paths()},
        {"inboxLinks", all_paths()},
        {"backlogOrder", all_paths()},
        {"autoLoadFileLinks", document_items()},
        {"sidebarLastFiles", [this](const Json& v) -> Maybe { return values(v, [this](const Json& f) { return document(f); }); }},
        {"collectionLastFiles", [this](const Json& v) -> Maybe { return values(v, [this](const Json& f) { return document(f); }); }},
        {"repeatingPlannerFiles", document_items()},
        {"rolloverPlannerFiles", document_items()},
        {"backupSelection", all_paths()},
        {"socialsFilePaths", all_paths()},
        {"folderColors", keyed(&Rewrite::folder)},
        {"inboxSnoozes", keyed(&Rewrite::path)},
        {"tableColumnWidths", keyed(&Rewrite::path)},
        {"fileAlarms", [keyed](const Json& alarms) -> Maybe {
           // Only the inner record is keyed by paths; the other members of fileAlarms stay as they
           // are.
           return members(alarms, {{"alarms", keyed(&Rewrite::path)}});
         }},
    };
  }

 private:
  const ImportPlan& plan_;
};

}  // namespace

// Needs a state whose `data` is an object, as the check of the app state text ensures. The caller
// afterwards derives the hierarchy again from the layout written here and compares it with the
// manifest's, so a folder placed differently from `join_portable` refuses the import.
Result<Json, NativeError> imported_app_state(Json state, const TransferManifest& manifest, std::string_view import_root) {
  VELMAR_TRY(ImportPlan plan, plan_import(manifest, import_root));
  VELMAR_TRY(Json ghosts, imported_ghosts(manifest, plan));
  Json& data = state["data"];
  const Rewrite r(plan);
  // Works on a copy, so `data` still has the old paths that the lines below read.
  Json out = Rewrite::members(data, r.key_rewrites());
  const auto or_null = [](Maybe value) { return value ? std::move(*value) : Json(nullptr); };
  // Set outside the table so that the key is always there: null when the document was not imported
  // or none was open.
  out["activeFile"] = or_null(r.document(data.value("activeFile", Json())));
  out["currentFolder"] = or_null(r.folder(data.value("currentFolder", Json())));
  Json home(nullptr);
  // The import root is preferred if it is itself among the folders; otherwise the first root in
  // manifest order that has something in it, and null if none has. An empty root is passed over.
  if (plan.folders.contains(plan.import_root)) {
    home = plan.import_root;
  } else {
    for (const std::string& root : plan.root_destinations)
      if (plan.folders.contains(root)) {
        home = root;
        break;
      }
  }
  out["homeFolder"] = std::move(home);
  out["resourceGhosts"] = std::move(ghosts);
  out["backupFolder"] = nullptr;
  out["lastBackupTime"] = nullptr;
  // The other schedule settings survive, but the schedule is switched off, as the backup folder it
  // would write to has just been cleared.
  Json schedule = data.contains("backupSchedule") && data["backupSchedule"].is_object() ? data["backupSchedule"] : Json::object();
  schedule["enabled"] = false;
  out["backupSchedule"] = std::move(schedule);
  // Must come before the credentials are dropped: `out` was copied earlier, so assigning it
  // afterwards would bring them back.
  data = std::move(out);
  drop_skool_credentials(state);
  return state;
}

// Linked documents are found as imported_ghosts finds them, so the question
// counts the links the import reconnects.
ImportQuestionCounts import_question_counts(const TransferManifest& manifest) {
  // Holds keys as `source_path_key` gives them, so each lookup below must go through the same
  // function.
  std::unordered_set<std::string> sources;
  for (const TransferDocument& d : manifest.documents) sources.insert(source_path_key(d.source_path));
  ImportQuestionCounts counts;
  counts.documents = manifest.documents.size();
  for (const TransferGhost& g : manifest.ghosts)
    if (g.kind == TransferGhostKind::File && sources.contains(source_path_key(g.original_path))) ++counts.reconnecting;
  // Cannot fall below zero, since the reconnecting ghosts are a part of the same list: 5 ghosts
  // with 2 reconnecting leave 3 placeholders.
  counts.placeholders = manifest.ghosts.size() - counts.reconnecting;
  return counts;
}

}  // namespace velmar::transfer
