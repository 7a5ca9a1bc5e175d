#pragma once
// A small library to organize: a plain folder of notes that becomes a Group
// inside a new Project (its note rewritten), a marked Group that stays at
// the root, an existing Project, an appstate.json beside it, and the plan
// that turns it into the Group/Project layout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fs/revision.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "organize/mutation_sentinel.hpp"
#include "organize/organize_commands.hpp"
#include "organize/organize_driver.hpp"
#include "project_layout/layout_fixture.hpp"

namespace velmar::organize::test {

using project_layout::LayoutMarkerKind;
using project_layout::test::make_marked;
using project_layout::test::read_file;
using project_layout::test::write_file;

inline constexpr const char* kOldState = R"({"layout":"old"})";
inline constexpr const char* kNewState = R"({"layout":"organized"})";

inline struct stat status_of(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

struct OrganizeWorld {
  std::filesystem::path base;  // holds the root, its recovery copies and private folders
  std::filesystem::path root, notes, kept, home, work, app_state;

  explicit OrganizeWorld(const std::filesystem::path& tmp)
      : base(tmp / "work"),
        root(base / "Velmar"),
        notes(root / "Notes -- Folder"),
        kept(root / "Kept -- Group"),
        home(root / "Home -- Project"),
        work(root / "Work -- Project"),
        app_state(tmp / "appstate.json") {
    install_organize_recovery();
    std::filesystem::create_directories(notes / "drafts");
    write_file(notes / "notes.md", "# notes\n");
    write_file(notes / "drafts/idea.md", "# an idea\n");
    make_marked(kept, LayoutMarkerKind::Group, "kept");
    write_file(kept / "kept.md", "# kept\n");
    make_marked(home, LayoutMarkerKind::Project, "home");
    write_file(home / "home.md", "# home\n");
    write_file(root / "loose.md", "# loose\n");
    write_file(app_state, kOldState);
  }

  std::string token(const std::filesystem::path& p) const { return entry_token(p).value(); }

  OrganizeRequest request() const {
    OrganizeRequest r;
    r.root = root;
    r.expected_root_entry_token = token(root);
    r.projects = {{"home", home.string()}, {"work", work.string()}};
    r.groups = {{"notes", notes.string(), (work / "Notes -- Folder").string(), "work", token(notes)},
                {"kept", kept.string(), kept.string(), std::nullopt, token(kept)}};
    r.document_writes = {{(notes / "notes.md").string(), revision_for_bytes("# notes\n"), "# notes, organized\n"}};
    r.app_state_path = app_state;
    r.expected_app_state_revision = revision_for_bytes(kOldState);
    r.app_state_text = kNewState;
    return r;
  }

  // "" when it committed, else the error's text.
  std::string run(const OrganizeRequest& r, const ProgressEmitter& emit = [](std::string_view) {}) const {
    auto done = organize_project_layout_with_progress(r, emit);
    return done ? std::string() : done.error().text();
  }

  std::map<std::string, std::string> tree() const { return project_layout::test::tree_of(root); }
  std::vector<layout_relocation::RecoveryManifestEntry> manifest() const {
    return layout_relocation::capture_recovery_manifest(root).value();
  }

  // Entries beside the root whose names begin with `prefix`.
  std::vector<std::filesystem::path> beside(const std::string& prefix) const {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(base))
      if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
    return found;
  }
  std::vector<std::filesystem::path> private_folders() const { return beside(".velmar-"); }
  std::vector<std::filesystem::path> recovery_folders() const { return beside("Velmar \u2014 Organize Recovery "); }

  // The organize sentinels (any migration's) on the root or another folder.
  std::vector<std::string> sentinels() const { return sentinels_of(root); }
  static std::vector<std::string> sentinels_of(const std::filesystem::path& folder) {
    char names[4096];
    ssize_t n = ::llistxattr(folder.c_str(), names, sizeof names);
    std::vector<std::string> out;
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
      if (std::string(names + at).starts_with(kSentinelPrefix)) out.emplace_back(names + at);
    return out;
  }
};

}  // namespace velmar::organize::test
