/*
 * Checks, row by row, what a managed folder may contain and still count as empty, and that removal
 * agrees with inspection. Each row fills a fresh folder, inspects it and then tries to remove it.
 * An accepted folder must disappear, and a refused one must stay unless it holds nothing at all.
 */
#include <gtest/gtest.h>

#include <functional>

#include "project_layout/layout_fixture.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using K = LayoutMarkerKind;

struct EmptyCase {
  const char* name;
  K kind;
  // Receives the folder after it was created and before it is inspected; the test requests
  // identity "x" in every row.
  std::function<void(const fs::path&)> fill;
  // Goes to the inspection only; the removal call has no such setting.
  bool marker_required;
  std::string error;  // empty: counts as empty; "{}" stands for the folder
};
class EmptyManagedDirectory : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyManagedDirectory, HoldsAtMostItsMarkerAndProjectPages) {
  const auto& c = GetParam();
  velmar::test::TempDir tmp;
  const fs::path dir = tmp / "X";
  fs::create_directory(dir);
  c.fill(dir);
  auto r = inspect_empty_managed_directory(dir, c.kind, "x", c.marker_required);
  if (c.error.empty()) {
    EXPECT_TRUE(r.ok()) << r.error().text();
    ASSERT_TRUE(remove_private_empty_managed_directory(dir, c.kind, "x").ok());
    EXPECT_FALSE(fs::exists(dir));
    return;
  }
  ASSERT_FALSE(r.ok());
  std::string expected = c.error;
  // Replaces the first {} only, which is enough because no row has more than one. For
  // linked_marker the result is the folder's path followed by /.velmar-group.json.
  if (auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, dir.string());
  EXPECT_EQ(r.error().message, expected);
  // Removal never requires the marker, so a bare folder still goes.
  const bool bare = fs::is_empty(dir);
  // The folder's state was read before this call because the folder may be gone afterwards. Only
  // nothing_when_required is bare here: inspection refuses it for lack of a marker, yet removal
  // succeeds.
  EXPECT_EQ(remove_private_empty_managed_directory(dir, c.kind, "x").ok(), bare);
  EXPECT_EQ(fs::exists(dir), !bare);
}

// Writes a valid marker with identity "x", the one the test asks for.
void marker(const fs::path& d, K kind) { test::write_file(d / marker_file_name(kind), marker_bytes(kind, "x").value()); }
const std::string kP = "Cannot organize the Project layout: ";

INSTANTIATE_TEST_SUITE_P(
    Contents, EmptyManagedDirectory,
    ::testing::Values(
        EmptyCase{"project_marker_and_pages", K::Project, [](auto& d) {
                    marker(d, K::Project);
                    // The pages file is tolerated beside a Project marker; the same file in a
                    // Group, tried below, makes the folder count as not empty.
                    test::write_file(d / ".velmar-pages.json", "{}");
                  }, true, ""},
        EmptyCase{"group_marker_only", K::Group, [](auto& d) { marker(d, K::Group); }, true, ""},
        EmptyCase{"nothing_when_not_required", K::Group, [](auto&) {}, false, ""},
        EmptyCase{"nothing_when_required", K::Group, [](auto&) {}, true, kP + "managed layout directory {} has no marker"},
        EmptyCase{"group_with_pages", K::Group, [](auto& d) {
                    marker(d, K::Group);
                    test::write_file(d / ".velmar-pages.json", "{}");
                  }, true, kP + "managed layout directory {} is not empty"},
        EmptyCase{"marker_and_a_note", K::Project, [](auto& d) {
                    marker(d, K::Project);
                    test::write_file(d / "n.md", "");
                  }, true, kP + "managed layout directory {} is not empty"},
        EmptyCase{"linked_marker", K::Group, [](auto& d) {
                    // Refused although no marker is required here: a marker that is present must
                    // still be a regular file, and a link is not one.
                    fs::create_symlink("/dev/null", d / ".velmar-group.json");
                  }, false, kP + "managed marker {}/.velmar-group.json is not one regular file"},
        EmptyCase{"foreign_identity", K::Group, [](auto& d) {
                    // A well-formed marker of the right kind, refused only because its identity is
                    // "other" and not "x".
                    test::write_file(d / ".velmar-group.json", marker_bytes(K::Group, "other").value());
                  }, true, "The layout marker at {} does not match the requested Group identity"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::project_layout
