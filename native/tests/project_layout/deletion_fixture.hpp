#pragma once
// A root holding one deletable folder of each placement beside documents
// that must survive, an appstate.json beside it, and the deletion of each.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "project_layout/layout_delete.hpp"
#include "project_layout/layout_fixture.hpp"
#include "project_layout/lifecycle_journal.hpp"

namespace velmar::project_layout::test {

inline constexpr const char* kStateBefore = R"({"layout":"with"})";
inline constexpr const char* kStateAfter = R"({"layout":"without"})";

enum class Target { Project, RootGroup, NestedGroup };

struct DeletionWorld {
  std::filesystem::path base;  // holds the root and its private folders
  std::filesystem::path root;
  std::filesystem::path keep;  // a Project with a document, never deleted
  std::filesystem::path app_state;

  explicit DeletionWorld(const std::filesystem::path& dir, const std::string& root_name = "Velmar")
      : base(dir / "work"), root(dir / "work" / root_name), keep(root / "Keep -- Project"), app_state(dir / "appstate.json") {
    make_marked(keep, LayoutMarkerKind::Project, "keep");
    write_file(keep / "notes.md", "# kept\n");
    write_file(root / "readme.md", "read me\n");
    make_marked(folder(Target::Project), LayoutMarkerKind::Project, "empty");
    write_file(folder(Target::Project) / ".velmar-pages.json", "{}");
    make_marked(folder(Target::RootGroup), LayoutMarkerKind::Group, "top");
    make_marked(folder(Target::NestedGroup), LayoutMarkerKind::Group, "inner");
    write_file(app_state, kStateBefore);
  }

  std::filesystem::path folder(Target t) const {
    switch (t) {
      case Target::Project: return root / "Empty -- Project";
      case Target::RootGroup: return root / "Top -- Folder";
      case Target::NestedGroup: return keep / "Inner -- Folder";
    }
    return {};
  }
  static std::string id(Target t) { return t == Target::Project ? "empty" : t == Target::RootGroup ? "top" : "inner"; }

  std::string token(const std::filesystem::path& p) const { return entry_token(p).value(); }

  DeleteDirectoryRequest request(Target t) const {
    return {id(t), token(root), token(folder(t)), revision_for_bytes(kStateBefore), kStateAfter};
  }
  Result<DeleteDirectoryReceipt, NativeError> remove(Target t) const { return remove(t, request(t)); }
  Result<DeleteDirectoryReceipt, NativeError> remove(Target t, const DeleteDirectoryRequest& r) const {
    return t == Target::Project ? delete_project_directory_v2(root, r, app_state)
                                : delete_group_directory_v2(root, r, app_state);
  }

  std::vector<std::filesystem::path> private_folders() const { return private_folders_in(base); }
  std::map<std::string, std::string> tree() const { return tree_of(root); }
  // Tokens of the root and every Project folder, which the page holds.
  std::map<std::string, std::string> parent_tokens() const { return {{"root", token(root)}, {"keep", token(keep)}}; }
};

inline constexpr const char* kStateElsewhere = R"({"layout":"elsewhere"})";

// A deletion left pending with its journal: at the `occurrence`th step named
// `step` the app state is changed to a third text and the step fails, so the
// deletion leaves everything to recovery. Answers the private folder.
inline std::filesystem::path leave_pending(const DeletionWorld& w, Target t, std::string_view step = "Publish text file",
                                           int occurrence = 1) {
  int seen = 0;
  set_fs_step_hook([&](std::string_view s) {
    if (s != step || ++seen != occurrence) return 0;
    write_file(w.app_state, kStateElsewhere);
    return EIO;
  });
  auto r = w.remove(t);
  set_fs_step_hook(nullptr);
  auto folders = w.private_folders();
  if (r.ok() || folders.size() != 1) return {};
  return folders[0];
}

inline LifecycleTransactionJournal pending_journal(const std::filesystem::path& folder) {
  return parse_lifecycle_journal(read_file(folder / kLifecycleJournalName)).value();
}

}  // namespace velmar::project_layout::test
