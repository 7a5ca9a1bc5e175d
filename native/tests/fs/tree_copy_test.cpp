// The exact copy of a folder tree: the revisions it keeps of the bytes it
// wrote, and stopping at what it cannot copy, whichever of its threads meets it.
#include "fs/tree_copy.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "fs/file_fixture.hpp"
#include "fs/revision.hpp"
#include "support/unique_fd.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

struct stat copied_status(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// The copy's own hashes stand for its bytes until the next capture, which
// may take them although the files were written a moment before.
TEST(TreeCopy, KeepsTheRevisionOfEveryFileItWrote) {
  TempDir tmp;
  const fs::path from = tmp.path() / "Velmar";
  fs::create_directories(from / "Notes/drafts");
  const std::map<std::string, std::string> files = {
      {"loose.md", "# loose\n"}, {"Notes/notes.md", "# notes\n"}, {"Notes/drafts/idea.md", std::string(3 << 20, 'x')}, {"empty.md", ""}};
  for (const auto& [name, bytes] : files) write_file(from / name, bytes);
  UniqueFd into(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  RevisionCache written;
  ASSERT_TRUE(copy_tree_exact(from, into.get(), tmp.path() / "Copy", "Copy library", &written).ok());
  for (const auto& [name, bytes] : files) {
    const fs::path copied = tmp.path() / "Copy" / name;
    auto found = written.find(copied.native(), copied_status(copied));
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->revision, revision_for_bytes(bytes)) << name;
    EXPECT_EQ(found->attributes, std::nullopt) << name;  // the capture reads those
    EXPECT_EQ(revision_for_file(copied).value(), revision_for_bytes(bytes)) << name;
  }
  write_file(tmp.path() / "Copy/loose.md", "# someone else's\n");
  EXPECT_FALSE(written.find((tmp.path() / "Copy/loose.md").native(), copied_status(tmp.path() / "Copy/loose.md")));
}

// The copy shares a tree's folders out to a few threads; whichever of them
// meets what cannot be copied, the copy stops and names it.
TEST(TreeCopy, StopsAtWhatItCannotCopyWhicheverThreadMeetsIt) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> make;
    std::string message;
  };
  const Case cases[] = {
      {"a link", [](const fs::path& f) { fs::create_symlink("/etc/hostname", f / "link.md"); }, "link.md"},
      {"a named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "pipe.md").c_str(), 0600), 0); }, "pipe.md"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const fs::path from = tmp.path() / "Velmar";
    for (int f = 0; f < 8; ++f) fs::create_directories(from / ("Folder " + std::to_string(f)));
    for (int f = 0; f < 8; ++f)
      for (int n = 0; n < 20; ++n) write_file(from / ("Folder " + std::to_string(f)) / ("Note " + std::to_string(n) + ".md"), "# note\n");
    c.make(from / "Folder 5");
    UniqueFd into(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    RevisionCache written;
    auto copied = copy_tree_exact(from, into.get(), tmp.path() / "Copy", "Copy library", &written);
    ASSERT_FALSE(copied.ok()) << c.name;
    EXPECT_NE(copied.error().text().find(c.message), std::string::npos) << c.name << ": " << copied.error().text();
    EXPECT_NE(copied.error().text().find("Copy library"), std::string::npos) << c.name << ": " << copied.error().text();
  }
}

}  // namespace
}  // namespace velmar
