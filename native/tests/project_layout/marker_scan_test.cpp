/*
 * Runs the marker scan over libraries built on disk and checks what it lists, what it reports and
 * where it stops. One large fixture puts valid Projects and Groups next to nearly every kind of
 * mistake, and the results are compared as sorted tables of relative paths. Entry tokens are
 * checked against values worked out with shell tools. The remaining tests cover an empty root, the
 * exact entry and depth limits, and a folder that cannot be listed.
 */
#include "project_layout/marker_scan.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <tuple>

#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using test::make_marked;
using test::write_file;
using K = LayoutMarkerKind;

// The entry token as coreutils computes it: an oracle independent of ours.
std::string coreutils_token(const fs::path& p) {
  // Asks for type, size, modification time with nine decimals, device and inode. The single quotes
  // carry the blanks in names such as "A -- Project" through the shell, so the path itself must
  // not contain one.
  std::string cmd = "stat -c '%F:%s:%.9Y:%d:%i' '" + p.string() + "'";
  FILE* f = ::popen(cmd.c_str(), "r");
  char buf[512] = {};
  std::string line = std::fgets(buf, sizeof buf, f) ? buf : "";
  ::pclose(f);
  // Drops the newline that stat prints, which would otherwise end up in the hashed text.
  line.pop_back();
  // "directory:4096:1700000000.123456789:..." → kind:0:nanoseconds:...
  auto c1 = line.find(':'), c2 = line.find(':', c1 + 1), c3 = line.find(':', c2 + 1);
  std::string kind = line.substr(0, c1);
  // A directory's size depends on the filesystem and its entries, so the token uses 0 for it;
  // other types keep their real size.
  std::string size = kind == "directory" ? "0" : line.substr(c1 + 1, c2 - c1 - 1);
  std::string mtime = line.substr(c2 + 1, c3 - c2 - 1);
  // With nine decimals, removing the point gives whole nanoseconds: 1700000000.123456789 becomes
  // 1700000000123456789.
  mtime.erase(mtime.find('.'), 1);
  std::string text = kind + ":" + size + ":" + mtime + line.substr(c3);
  // printf with %s adds no newline, so exactly the token text is hashed. sha256sum prints the 64
  // hex digits first and a file name after them, hence the cut below.
  FILE* h = ::popen(("printf '%s' '" + text + "' | sha256sum").c_str(), "r");
  std::string digest = std::fgets(buf, sizeof buf, h) ? std::string(buf, 64) : "";
  ::pclose(h);
  return digest;
}

// Shortens a reported path to one below the root, so the expected tables do not depend on the
// temporary folder's name.
std::string rel(const fs::path& root, const std::string& shown) {
  return shown == root.string() ? "." : fs::path(shown).lexically_relative(root).string();
}

TEST(MarkerScan, ReportsTheFixtureLibrary) {
  velmar::test::TempDir tmp;
  const fs::path root = tmp / "Library";
  // Its marker still shows up among the issues, as a Project that is not a child of the root.
  make_marked(root, K::Project, "rootp");  // the root itself is never listed
  make_marked(root / "A -- Project", K::Project, "a");
  make_marked(root / "A -- Project/B -- Folder", K::Group, "b");
  make_marked(root / "A -- Project/deep", K::Project, "deep");        // nesting reported before the name
  make_marked(root / "C -- Group", K::Group, "c");
  make_marked(root / "C -- Group/wg", K::Group, "wg");                // the name reported before nesting
  make_marked(root / "C -- Group/Inner -- Folder", K::Group, "inner");  // a Group inside a Group
  make_marked(root / "Dup1 -- Project", K::Project, "dup");
  make_marked(root / "Dup2 -- Project", K::Project, "dup");
  make_marked(root / "Dup2 -- Project/Orphan -- Folder", K::Group, "orphan");  // in an unlisted Project
  make_marked(root / "Shared -- Project", K::Project, "s");
  make_marked(root / ("Shared \xE2\x80\x94 Folder"), K::Group, "s");  // another kind may share it
  make_marked(root / "Both -- Project", K::Project, "both");
  // The Group marker is a directory here, so this one folder earns two issues: conflicting markers
  // and a marker that is not a regular file. It is not listed as a Project despite its good
  // Project marker.
  fs::create_directory(root / "Both -- Project/.velmar-group.json");
  // The right suffix without a marker is an ordinary folder: it appears neither in the lists nor
  // among the issues.
  fs::create_directory(root / "NoMarker -- Project");
  make_marked(root / "Wrongname", K::Project, "wn");
  fs::create_directory(root / "Broken -- Project");
  write_file(root / "Broken -- Project/.velmar-project.json", "{");
  // The ending is matched regardless of case. Bundles are not entered, so the invalid marker
  // inside raises no issue.
  fs::create_directory(root / "Tools.APP");
  write_file(root / "Tools.APP/.velmar-project.json", "not read");
  // Both links lead to a real Group, but only the one whose name ends like a layout folder is
  // reported. Neither is followed, or the Groups below the target would turn up twice.
  fs::create_directory_symlink(root / "C -- Group", root / "Notes -- Folder");
  fs::create_directory_symlink(root / "C -- Group", root / "Notes");
  write_file(root / "A -- Project/plan.md", "# plan\n");

  auto scan = scan_markers(root);
  ASSERT_TRUE(scan.ok()) << scan.error().text();

  std::vector<std::tuple<std::string, std::string>> projects;
  for (const auto& p : scan->projects) projects.emplace_back(p.id, rel(root, p.folder_path));
  // Neither folder with the id "dup" is listed: a duplicate disqualifies all its holders, not just
  // the later one.
  EXPECT_EQ(projects, (decltype(projects){{"a", "A -- Project"}, {"s", "Shared -- Project"}}));

  std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> groups;
  for (const auto& g : scan->groups) groups.emplace_back(g.id, rel(root, g.folder_path), g.project_id);
  EXPECT_EQ(groups, (decltype(groups){{"b", "A -- Project/B -- Folder", "a"},
                                      {"c", "C -- Group", std::nullopt},
                                      {"s", "Shared \xE2\x80\x94 Folder", std::nullopt}}));

  const std::string kNotProjectChild = "Projects must be direct children of the Velmar root";
  const std::string kNotGroupChild = "Groups must be direct children of the Velmar root or one valid Project";
  const std::string kProjectSuffix = "Project folders must end with \" -- Project\" or \" \xE2\x80\x94 Project\"";
  const std::string kGroupSuffix =
      "Group folders must end with \" -- Folder\", \" \xE2\x80\x94 Folder\", \" -- Group\" or \" \xE2\x80\x94 Group\"";
  const std::string kDuplicate = "The same layout identity appears in more than one directory";
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>, std::string>> issues;
  for (const auto& i : scan->issues)
    issues.emplace_back(issue_code_name(i.code), rel(root, i.path), i.id, i.message.substr(0, 40));
  // Forty characters are enough to tell the messages apart, and the cut removes the parser's own
  // wording after "identity JSON".
  auto cut = [](const std::string& m) { return m.substr(0, 40); };
  // Issues come in path order, whatever order the folders were created in. Orphan counts as
  // wrongly nested because its parent, a duplicate, is not a valid Project.
  EXPECT_EQ(issues, (decltype(issues){
                        {"invalid_nesting", ".", "rootp", cut(kNotProjectChild)},
                        {"invalid_nesting", "A -- Project/deep", "deep", cut(kNotProjectChild)},
                        {"conflicting_markers", "Both -- Project", std::nullopt,
                         cut("A directory cannot carry both Project and Group markers")},
                        {"non_regular_marker", "Both -- Project", std::nullopt, cut("Layout markers must be regular files")},
                        {"malformed_marker", "Broken -- Project", std::nullopt,
                         cut("Layout marker is not valid identity JSON: ")},
                        {"invalid_nesting", "C -- Group/Inner -- Folder", "inner", cut(kNotGroupChild)},
                        {"wrong_suffix", "C -- Group/wg", "wg", cut(kGroupSuffix)},
                        {"duplicate_identity", "Dup1 -- Project", "dup", cut(kDuplicate)},
                        {"duplicate_identity", "Dup2 -- Project", "dup", cut(kDuplicate)},
                        {"invalid_nesting", "Dup2 -- Project/Orphan -- Folder", "orphan", cut(kNotGroupChild)},
                        {"symbolic_layout_entry", "Notes -- Folder", std::nullopt,
                         cut("Symbolic links cannot be Projects or Groups")},
                        {"wrong_suffix", "Wrongname", "wn", cut(kProjectSuffix)},
                    }));
  // The table compared only the first 40 characters, so the two suffix messages are checked in
  // full here. Index 6 is "C -- Group/wg" and the last entry is "Wrongname".
  EXPECT_EQ(scan->issues.back().message, kProjectSuffix);
  EXPECT_EQ(scan->issues[6].message, kGroupSuffix);

  // Tokens are the coreutils oracle's, directories with size 0.
  EXPECT_EQ(scan->root_entry_token, coreutils_token(root));
  EXPECT_EQ(scan->projects[0].entry_token, coreutils_token(root / "A -- Project"));

  Json j = to_json(*scan);
  EXPECT_EQ(j["rootPath"], root.string());
  // A Group directly below the root is written with a null projectId; the key is not left out.
  EXPECT_EQ(j["groups"][1].dump(), Json({{"id", "c"},
                                         {"folderPath", (root / "C -- Group").string()},
                                         {"entryToken", scan->groups[1].entry_token},
                                         {"projectId", nullptr}})
                                       .dump());
  EXPECT_EQ(find_project(scan->projects, "a").value().id, "a");
  // The scan did see this Group, but lookups go by the list of valid ones, so an id that only has
  // an issue is as good as unknown.
  EXPECT_EQ(find_group(scan->groups, "orphan").error().message, "No unique valid Group has identity orphan");
  EXPECT_EQ(find_project(scan->projects, "dup").error().message, "No unique valid Project has identity dup");
  // Both holders of the id remain recorded by kind and id, even though the lists omit them. The
  // inner parentheses keep the macro from splitting its argument at the comma within the braces.
  ASSERT_EQ((scan->identities[{K::Project, "dup"}].size()), 2u);
}

// All three lists must be written as empty arrays, so a reader of the JSON finds every key even
// when there is nothing to show.
TEST(MarkerScan, EmptyRootHasOnlyItsPathAndToken) {
  velmar::test::TempDir tmp;
  auto scan = scan_markers(tmp.path());
  ASSERT_TRUE(scan.ok());
  EXPECT_EQ(to_json(*scan).dump(), Json({{"rootPath", tmp.path().string()},
                                         {"rootEntryToken", coreutils_token(tmp.path())},
                                         {"projects", Json::array()},
                                         {"groups", Json::array()},
                                         {"issues", Json::array()}})
                                       .dump());
}

// Makes empty files named 0 up to count - 1. Each descriptor is closed right away, as a run of
// this size would otherwise exhaust the process's limit. A failed ASSERT leaves this helper but
// not the test that called it.
void create_files(const fs::path& dir, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    int fd = ::open((dir / std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
}

TEST(MarkerScanLimits, AllowsExactlyTheEntryLimit) {
  velmar::test::TempDir tmp;
  // 99999 files and the root make exactly 100000 entries. The bundle and its content add nothing,
  // so the file written later is entry 100001.
  create_files(tmp.path(), kScanEntryLimit - 1);  // plus the root itself
  fs::create_directory(tmp / "Skipped.app");       // bundles do not count
  write_file(tmp / "Skipped.app/x", "");
  EXPECT_TRUE(scan_markers(tmp.path()).ok());
  write_file(tmp / "one-more", "");
  auto over = scan_markers(tmp.path());
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().limit, "project-layout scans are limited to 100000 filesystem entries");
}

TEST(MarkerScanLimits, AllowsExactlyTheDepthLimit) {
  velmar::test::TempDir tmp;
  fs::path deep = tmp.path();
  // The innermost folder lies 64 levels below the root, which is still allowed. A plain file
  // inside it is at level 65 and fails the scan, so depth is counted for files as well as folders.
  for (std::size_t i = 0; i < kScanDepthLimit; ++i) deep /= "d";
  fs::create_directories(deep);
  EXPECT_TRUE(scan_markers(tmp.path()).ok());
  write_file(deep / "f", "");
  auto over = scan_markers(tmp.path());
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().limit, "project-layout scans are limited to 64 levels");
}

TEST(MarkerScan, FailsOnAFolderItCannotList) {
  velmar::test::TempDir tmp;
  // Opens the temporary folder to other users, so that the unprivileged scan can enter it and is
  // stopped by "locked" and nothing earlier.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(tmp / "locked");
  fs::permissions(tmp / "locked", fs::perms::none);
  // Root lists every folder, so the scan runs as an unprivileged user.
  std::string failure = test::as_unprivileged_user([&]() -> std::string {
    // The outcome is handed back as text, with an empty string for success, so the comparison at
    // the end shows the reason when it fails.
    auto scan = scan_markers(tmp.path());
    if (scan.ok()) return "the scan succeeded";
    if (scan.error().operation != "Scan project-layout markers") return scan.error().text();
    // The error has to name the folder that could not be listed, not the root the scan started
    // from.
    if (scan.error().io_path != (tmp / "locked").string()) return "wrong path " + scan.error().text();
    return "";
  });
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace velmar::project_layout
