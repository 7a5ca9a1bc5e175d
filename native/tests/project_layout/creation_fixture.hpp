#pragma once
// A root with one Project, an appstate.json beside it, and the arguments of
// a creation of each kind, for the creation tests.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "fs/revision.hpp"
#include "project_layout/layout_create.hpp"
#include "project_layout/layout_fixture.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::project_layout::test {

inline constexpr const char* kOldState = R"({"layout":"old"})";
inline constexpr const char* kNewState = R"({"layout":"new"})";

enum class Made { Project, RootGroup, NestedGroup };

struct CreationWorld {
  std::filesystem::path base;  // holds the root and the private folders
  std::filesystem::path root;
  std::filesystem::path project;
  std::filesystem::path app_state;

  explicit CreationWorld(const std::filesystem::path& tmp)
      : base(tmp / "work"), root(tmp / "work/Velmar"), project(root / "A -- Project"), app_state(tmp / "appstate.json") {
    make_marked(project, LayoutMarkerKind::Project, "a");
    write_file(project / "notes.md", "# notes\n");
    write_file(app_state, kOldState);
  }

  std::string token(const std::filesystem::path& p) const { return entry_token(p).value(); }

  Result<CreateLayoutDirectoryReceipt, NativeError> create_project(const std::string& name = "New -- Project") const {
    return create_project_directory_v2(root, "p-new", name, token(root), app_state, revision_for_bytes(kOldState),
                                       kNewState);
  }
  // In the Project when `in_project`, else at the root.
  Result<CreateLayoutDirectoryReceipt, NativeError> create_group(bool in_project,
                                                                 const CreationObserver& observer = nullptr) const {
    const auto parent = in_project ? project : root;
    LayoutCreationRequest r;
    r.root = root;
    r.kind = LayoutMarkerKind::Group;
    r.id = "g-new";
    r.folder_name = "New -- Folder";
    if (in_project) r.parent_project_id = "a";
    r.expected_root_entry_token = token(root);
    r.expected_parent_path = parent;
    r.expected_parent_entry_token = token(parent);
    r.app_state_path = app_state;
    r.expected_app_state_revision = revision_for_bytes(kOldState);
    r.app_state_text = kNewState;
    return create_layout_directory_transaction_with_observer(r, observer);
  }

  // A creation of the kind: "" when it succeeded, else its error text.
  std::string create(Made made) const {
    auto r = made == Made::Project ? create_project() : create_group(made == Made::NestedGroup);
    return r ? std::string() : r.error().text();
  }

  std::vector<std::filesystem::path> private_folders() const { return private_folders_in(base); }
  std::map<std::string, std::string> tree() const { return tree_of(root); }
};

}  // namespace velmar::project_layout::test
