// Folders beneath a layout root that another program keeps exchanging with a
// link to an outside folder holding the same names and markers: whatever the
// layout commands answer, nothing outside the root may ever be opened,
// created, renamed or removed. Opens are caught by inotify, which sees every
// open of a watched folder and of the files in it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fs/revision.hpp"
#include "project_layout/document_writes.hpp"
#include "project_layout/layout_create.hpp"
#include "project_layout/layout_delete.hpp"
#include "project_layout/layout_fixture.hpp"
#include "support/exchange_loop.hpp"
#include "support/outside_watch.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using test::make_marked;
using test::read_file;
using test::write_file;

constexpr int kRounds = 40;
// The test itself never reads through a swapped folder: it knows the bytes.
constexpr const char* kNotes = "# notes\n";

class SwappedLayoutFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::canonical(tmp.path());
    root = base / "Velmar";
    outside = base / "outside";
    app_state = base / "appstate.json";
    home = root / "Home -- Project";
    // The same markers and notes on both sides, so an escape passes every
    // identity check and shows as an access outside.
    for (const fs::path& side : {home, outside / "home"}) {
      make_marked(side, LayoutMarkerKind::Project, "p-home");
      write_file(side / "notes.md", kNotes);
    }
    for (int i = 0; i < kRounds; ++i) {
      const std::string n = std::to_string(i);
      make_marked(root / ("Old " + n + " -- Project"), LayoutMarkerKind::Project, "p-old-" + n);
      make_marked(outside / ("old" + n), LayoutMarkerKind::Project, "p-old-" + n);
      make_marked(outside / ("new" + n), LayoutMarkerKind::Project, "p-new-" + n);
      fs::create_directory_symlink(outside / ("old" + n), root / ("old-link-" + n));
      fs::create_directory_symlink(outside / ("new" + n), root / ("new-link-" + n));
    }
    fs::create_directory_symlink(outside / "home", root / "home-link");
    write_file(app_state, R"({"round":"start"})");
  }

  std::string token(const fs::path& p) {
    auto t = entry_token(p);
    return t ? *t : std::string();
  }
  std::string app_revision() { return revision_for_bytes(read_file(app_state)); }
  std::string next_state(const std::string& what, int i) {
    return R"({"round":")" + what + std::to_string(i) + R"("})";
  }

  void delete_old_project(int i, const std::string& folder_token) {
    const std::string n = std::to_string(i);
    (void)delete_project_directory_v2(
        root, {"p-old-" + n, token(root), folder_token, app_revision(), next_state("delete", i)}, app_state);
  }

  void create_new_project(int i) {
    const std::string n = std::to_string(i);
    (void)create_project_directory_v2(root, "p-new-" + n, "New " + n + " -- Project", token(root), app_state,
                                      app_revision(), next_state("create", i));
  }

  void create_group_in_home(int i) {
    LayoutCreationRequest r;
    r.root = root;
    r.kind = LayoutMarkerKind::Group;
    r.id = "g-" + std::to_string(i);
    r.folder_name = "G " + std::to_string(i) + " -- Folder";
    r.parent_project_id = "p-home";
    r.expected_root_entry_token = token(root);
    r.expected_parent_path = home;
    r.expected_parent_entry_token = token(home);
    r.app_state_path = app_state;
    r.expected_app_state_revision = app_revision();
    r.app_state_text = next_state("group", i);
    (void)create_layout_directory_transaction_with_observer(r, nullptr);
  }

  void write_home_notes(int i) {
    const fs::path originals_holder = base / ("originals-" + std::to_string(i));
    fs::create_directory(originals_holder);
    auto prepared = prepare_root_document_writes(
        root, {{(home / "notes.md").string(), revision_for_bytes(kNotes), "# notes, again\n"}});
    if (!prepared || prepared->empty()) return;
    auto originals = create_document_originals_directory(originals_holder);
    if (!originals) return;
    auto published = publish_prepared_document(prepared->front(), *originals, 0);
    if (published) (void)rollback_published_document(*published);
  }

  velmar::test::TempDir tmp;
  fs::path base, root, outside, app_state, home;
};

TEST_F(SwappedLayoutFolder, NothingOutsideTheRootIsOpenedOrChanged) {
  const auto before = test::tree_of(outside);
  std::optional<velmar::test::OutsideWatch> watch(std::in_place, outside);
  long swaps = 0;
  for (int i = 0; i < kRounds; ++i) {
    const std::string n = std::to_string(i);
    const fs::path old_folder = root / ("Old " + n + " -- Project");
    const std::string old_token = token(old_folder);
    {
      // The Project being deleted, the one being created and the Project
      // that holds the new Group and the rewritten notes, each swapped.
      velmar::test::ExchangeLoop old_swap(old_folder.string(), (root / ("old-link-" + n)).string());
      velmar::test::ExchangeLoop new_swap((root / ("New " + n + " -- Project")).string(), (root / ("new-link-" + n)).string());
      velmar::test::ExchangeLoop home_swap(home.string(), (root / "home-link").string());
      delete_old_project(i, old_token);
      create_new_project(i);
      create_group_in_home(i);
      write_home_notes(i);
      swaps += old_swap.swaps() + home_swap.swaps();
    }
    ASSERT_EQ(watch->events(), 0) << "round " << i;
  }
  const int events = watch->events();
  watch.reset();
  EXPECT_GT(swaps, kRounds);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(test::tree_of(outside), before);
}

}  // namespace
}  // namespace velmar::project_layout
