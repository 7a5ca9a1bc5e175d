#pragma once
// A root holding a Project with an Archived folder and a nested Group, a
// Group at the root, a document with its managed resource folder and a
// plain folder, an appstate.json beside it, and every move and adoption the
// layout offers on it, each in the placement it exercises.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fs/resource_folder.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/directory_relocation.hpp"
#include "layout_relocation/file_relocation.hpp"
#include "layout_relocation/folder_adoption.hpp"
#include "layout_relocation/layout_journal_recovery.hpp"
#include "layout_relocation/path_adoption.hpp"
#include "project_layout/layout_fixture.hpp"

namespace velmar::layout_relocation::test {

using project_layout::LayoutMarkerKind;
using project_layout::test::make_marked;
using project_layout::test::read_file;
using project_layout::test::write_file;

inline constexpr const char* kOldState = R"({"layout":"old"})";
inline constexpr const char* kNewState = R"({"layout":"new"})";

enum class Move {
  RenameProject,      // the Project renamed, a document inside it rewritten
  GroupIntoProject,   // the root Group into the Project, a document in each rewritten
  GroupToRoot,        // the Project's Group to the root under a new name
  FileToRoot,         // a Group's document to the root
  FileIntoGroup,      // the root document and its resource folder into the Group, itself rewritten
  FileIntoProject,    // the root document and its resource folder to the top of the Project
  Archive,            // a Project document into its Archived folder
  Unarchive,          // an archived document out to the root
  AdoptAtRoot,        // the plain folder becomes a Group at the root, a document inside rewritten
  AdoptIntoProject,   // the plain folder becomes a Group inside the Project
  AdoptFromOutside,   // a folder from beside the root becomes a Group at the root
  AdoptPaths,         // two documents rewritten with the app state
};

struct RelocationWorld {
  std::filesystem::path base;  // holds the root and the private folders
  std::filesystem::path root, project, archived, group, inner, plain, outside, app_state;

  explicit RelocationWorld(const std::filesystem::path& tmp)
      : base(tmp / "work"),
        root(base / "Velmar"),
        project(root / "A -- Project"),
        archived(project / "Archived"),
        group(root / "G -- Folder"),
        inner(project / "Inner -- Folder"),
        plain(root / "Plain"),
        outside(base / "Elsewhere/Outside"),
        app_state(tmp / "appstate.json") {
    install_layout_journal_recovery();
    make_marked(project, LayoutMarkerKind::Project, "a");
    make_marked(group, LayoutMarkerKind::Group, "g");
    make_marked(inner, LayoutMarkerKind::Group, "gi");
    std::filesystem::create_directories(archived);
    std::filesystem::create_directories(plain);
    write_file(project / "notes.md", "# notes\n");
    write_file(archived / "old.md", "# old\n");
    write_file(group / "g.md", "# in the group\n");
    write_file(inner / "i.md", "# inner\n");
    write_file(root / "root.md", "# root\n");
    std::filesystem::create_directories(root / "root");
    write_file(root / "root" / resource_files::kMarkerName, std::string(resource_files::kMarkerContent));
    write_file(root / "root/picture.png", "png bytes");
    write_file(plain / "p.md", "# plain\n");
    std::filesystem::create_directories(outside);
    write_file(outside / "o.md", "# from elsewhere\n");
    write_file(app_state, kOldState);
  }

  std::string token(const std::filesystem::path& p) const { return entry_token(p).value(); }
  std::string revision(const std::filesystem::path& p) const { return revision_for_bytes(read_file(p)); }

  DirectoryRelocationRequest directory_move(const std::string& id) const {
    DirectoryRelocationRequest r;
    r.root = root;
    r.id = id;
    r.app_state_path = app_state;
    r.expected_app_state_revision = revision_for_bytes(kOldState);
    r.app_state_text = kNewState;
    return r;
  }

  FileRelocationRequest file_move(const std::filesystem::path& from, const std::filesystem::path& to,
                                  FileDestinationOwner owner) const {
    FileRelocationRequest r;
    r.root = root;
    r.source_path = from.string();
    r.destination_path = to.string();
    r.expected_root_entry_token = token(root);
    r.expected_entry_token = token(from);
    r.expected_destination_parent_path = to.parent_path().string();
    r.expected_destination_parent_entry_token = token(to.parent_path());
    r.owner = std::move(owner);
    r.app_state_path = app_state;
    r.expected_app_state_revision = revision_for_bytes(kOldState);
    r.app_state_text = kNewState;
    return r;
  }

  FolderAdoptionRequest adoption(bool into_project) const {
    FolderAdoptionRequest r;
    r.root = root;
    r.group_id = "adopted";
    r.source_path = plain.string();
    r.folder_name = "Plain -- Folder";
    const auto parent = into_project ? project : root;
    if (into_project) r.project_id = "a";
    r.expected_root_entry_token = token(root);
    r.expected_parent_path = parent.string();
    r.expected_parent_entry_token = token(parent);
    r.app_state_path = app_state;
    r.expected_app_state_revision = revision_for_bytes(kOldState);
    r.app_state_text = kNewState;
    return r;
  }

  project_layout::OrganizeDocumentWriteInput rewrite(const std::filesystem::path& path, const std::string& text,
                                                     const std::filesystem::path& now_at = {}) const {
    return {path.string(), revision(now_at.empty() ? path : now_at), text};
  }

  // "" when the move succeeded, else its error text.
  std::string run(Move move) const {
    auto text = [](const auto& result) { return result ? std::string() : result.error().text(); };
    using Owner = FileDestinationOwner;
    switch (move) {
      case Move::RenameProject: {
        auto r = directory_move("a");
        r.expected_entry_token = token(project);
        r.new_folder_name = "B -- Project";
        r.document_writes = {rewrite(project / "notes.md", "# notes, renamed\n")};
        return text(relocate_project_directory_v2(r));
      }
      case Move::GroupIntoProject: {
        auto r = directory_move("g");
        r.expected_entry_token = token(group);
        r.project_id = "a";
        r.expected_parent_path = project.string();
        r.expected_parent_entry_token = token(project);
        r.document_writes = {rewrite(group / "g.md", "# moved with the group\n"),
                             rewrite(project / "notes.md", "# notes, pointing into the group\n")};
        return text(relocate_group_directory_v2(r));
      }
      case Move::GroupToRoot: {
        auto r = directory_move("gi");
        r.expected_entry_token = token(inner);
        r.new_folder_name = "Outer -- Folder";
        r.expected_parent_path = root.string();
        r.expected_parent_entry_token = token(root);
        return text(relocate_group_directory_v2(r));
      }
      case Move::FileToRoot: return text(relocate_file_with_app_state_v1(file_move(group / "g.md", root / "g.md", {})));
      case Move::FileIntoGroup: {
        auto r = file_move(root / "root.md", group / "root.md", {Owner::Kind::Group, "g"});
        r.document_writes = {rewrite(root / "root.md", "# root, moved\n")};
        return text(relocate_file_with_app_state_v1(r));
      }
      case Move::FileIntoProject:
        return text(relocate_file_with_app_state_v1(
            file_move(root / "root.md", project / "root.md", {Owner::Kind::Project, "a"})));
      case Move::Archive:
        return text(relocate_file_with_app_state_v1(
            file_move(project / "notes.md", archived / "notes.md", {Owner::Kind::Archive, ""})));
      case Move::Unarchive:
        return text(
            relocate_file_with_app_state_v1(file_move(archived / "old.md", root / "old.md", {Owner::Kind::Unarchive, ""})));
      case Move::AdoptAtRoot: {
        auto r = adoption(false);
        r.document_writes = {rewrite(root / "Plain -- Folder/p.md", "# plain, adopted\n", plain / "p.md")};
        return text(adopt_group_directory_v2(r));
      }
      case Move::AdoptIntoProject: return text(adopt_group_directory_v2(adoption(true)));
      case Move::AdoptFromOutside: {
        auto r = adoption(false);
        r.source_path = outside.string();
        r.folder_name = "Outside -- Folder";
        r.document_writes = {rewrite(root / "Outside -- Folder/o.md", "# adopted\n", outside / "o.md")};
        return text(adopt_group_directory_v2(r));
      }
      case Move::AdoptPaths:
        return text(adopt_project_layout_paths_v1(
            root, token(root), {rewrite(root / "root.md", "# root, adopted\n"), rewrite(inner / "i.md", "# inner, adopted\n")},
            app_state, revision_for_bytes(kOldState), kNewState));
    }
    return "unknown move";
  }

  // The places a move's folder or document leaves or takes: source and
  // destination, and those of the resource folder that moves with a
  // document, or the adopted folder's old and new places. The path
  // adoption moves nothing.
  std::vector<std::filesystem::path> places(Move move) const {
    switch (move) {
      case Move::RenameProject: return {project, root / "B -- Project"};
      case Move::GroupIntoProject: return {group, project / "G -- Folder"};
      case Move::GroupToRoot: return {inner, root / "Outer -- Folder"};
      case Move::FileToRoot: return {group / "g.md", root / "g.md"};
      case Move::FileIntoGroup: return {root / "root.md", group / "root.md", root / "root", group / "root"};
      case Move::FileIntoProject: return {root / "root.md", project / "root.md", root / "root", project / "root"};
      case Move::Archive: return {project / "notes.md", archived / "notes.md"};
      case Move::Unarchive: return {archived / "old.md", root / "old.md"};
      case Move::AdoptAtRoot: return {plain, root / "Plain -- Folder"};
      case Move::AdoptIntoProject: return {plain, project / "Plain -- Folder"};
      case Move::AdoptFromOutside: return {outside, root / "Outside -- Folder"};
      case Move::AdoptPaths: return {};
    }
    return {};
  }

  std::vector<std::filesystem::path> private_folders() const { return project_layout::test::private_folders_in(base); }
  // The root's tree, and what lies beside it in "Elsewhere".
  std::map<std::string, std::string> tree() const {
    auto out = project_layout::test::tree_of(root);
    for (auto& [path, bytes] : project_layout::test::tree_of(outside.parent_path())) out["Elsewhere: " + path] = bytes;
    return out;
  }
};

}  // namespace velmar::layout_relocation::test
