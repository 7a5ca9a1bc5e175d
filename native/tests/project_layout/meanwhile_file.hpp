#pragma once
// A note the user saves between a crashed layout transaction and its
// recovery, into the folder the transaction creates or deletes wherever that
// folder stands (its public place, or staged or quarantined in a private
// folder, journalled or not yet), else into the folder that holds it. Recovery must keep
// the note byte for byte, leave no private folder, settle in one pass and
// let the next layout command on the root run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fs/revision.hpp"
#include "project_layout/create_rollback.hpp"
#include "project_layout/delete_finalize.hpp"
#include "project_layout/layout_create.hpp"
#include "project_layout/layout_fixture.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::project_layout::test {

inline constexpr const char* kMeanwhileName = "saved meanwhile.md";
inline constexpr const char* kMeanwhileBytes = "# Saved while Velmar was away\n\xC3\xA9t\xC3\xA9\n";

// Saves the note and answers the folder it went into.
inline std::filesystem::path save_meanwhile(const std::filesystem::path& root, const std::filesystem::path& affected,
                                            const std::vector<std::filesystem::path>& private_folders) {
  namespace fs = std::filesystem;
  fs::path into = affected.parent_path();
  if (fs::is_directory(affected)) {
    into = affected;
  } else {
    const std::string prefix = lifecycle_transaction_prefix(root);
    for (const auto& f : private_folders) {
      if (!f.filename().string().starts_with(prefix)) continue;
      for (const char* name : {kStagedDirectoryName, kDeletedDirectoryName})
        if (fs::is_directory(f / name)) into = f / name;
    }
  }
  write_file(into / kMeanwhileName, kMeanwhileBytes);
  return into;
}

// Every file of that name anywhere beside or beneath the root.
inline std::vector<std::filesystem::path> meanwhile_copies(const std::filesystem::path& base) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(base))
    if (e.path().filename() == kMeanwhileName) found.push_back(e.path());
  return found;
}

// A Project creation with the tokens and app state as they are now.
inline std::string later_layout_command(const std::filesystem::path& root, const std::filesystem::path& app_state) {
  auto r = create_project_directory_v2(root, "p-later", "Later -- Project", entry_token(root).value(), app_state,
                                       revision_for_bytes(read_file(app_state)), R"({"layout":"later"})");
  return r ? std::string() : r.error().text();
}

// `recover` answers "" or the error's text; `base` holds the root and its
// private folders.
inline void expect_meanwhile_kept(const std::filesystem::path& base, const std::filesystem::path& root,
                                  const std::filesystem::path& app_state,
                                  const std::function<std::string()>& recover, const std::string& where) {
  SCOPED_TRACE(where);
  const std::string first = recover();
  // Resolved, or resolved and told once that a folder was kept.
  if (!first.empty()) {
    EXPECT_NE(first.find("kept as an ordinary folder"), std::string::npos) << first;
  }
  const auto copies = meanwhile_copies(base);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_file(copies[0]), kMeanwhileBytes);
  EXPECT_TRUE(private_folders_in(base).empty());
  const auto settled = tree_of(root);
  EXPECT_EQ(recover(), "");
  EXPECT_EQ(tree_of(root), settled);
  EXPECT_EQ(later_layout_command(root, app_state), "");
}

}  // namespace velmar::project_layout::test
