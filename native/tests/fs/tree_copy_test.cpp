// The exact copy of a folder tree: the revisions it keeps of the bytes and
// attributes it wrote, and stopping at what it cannot copy, whichever of its
// threads meets it.
#include "fs/tree_copy.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <functional>
#include <limits>
#include <map>

#include "fs/extended_attributes.hpp"
#include "fs/file_fixture.hpp"
#include "fs/revision.hpp"
#include "support/posix_acl.hpp"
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
  ASSERT_TRUE(copy_tree_exact(from, into.get(), tmp.path() / "Copy", "Copy library", 3, &written).ok());
  for (const auto& [name, bytes] : files) {
    const fs::path copied = tmp.path() / "Copy" / name;
    auto found = written.find(copied.native(), copied_status(copied));
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->revision, revision_for_bytes(bytes)) << name;
    EXPECT_EQ(revision_for_file(copied).value(), revision_for_bytes(bytes)) << name;
  }
  write_file(tmp.path() / "Copy/loose.md", "# someone else's\n");
  EXPECT_FALSE(written.find((tmp.path() / "Copy/loose.md").native(), copied_status(tmp.path() / "Copy/loose.md")));
}

bool set_attribute(const fs::path& p, const char* name, const std::string& value) {
  return ::lsetxattr(p.c_str(), name, value.data(), value.size(), 0) == 0;
}

// What the copy keeps of each file's attributes is what a fresh read of the
// copy finds, provenance set aside, on a disk and in memory alike: what it
// set, and what the copy was given besides (an ACL inherited from the
// folder it is made in). A provenance too long to bind is left for the
// capture, which refuses it. So is every attribute where the file's change
// time does not lie past the clock read after it (held here far ahead, as
// a volume stamping by the clock's tick looks): a change of attributes
// alone in the same tick would leave the copy's status as it was.
TEST(TreeCopy, KeepsTheAttributesOfEveryFileItWroteAsAFreshReadFindsThem) {
  const std::string acl = test::reader_acl();
  const struct {
    const char* name;
    // On the source's note and on the folder the copy is made in; false
    // where the volume keeps no such attribute.
    std::function<bool(const fs::path& note, const fs::path& into)> give;
    bool kept = true;
  } cases[] = {
      {"none", [](const fs::path&, const fs::path&) { return true; }},
      {"user attributes set out of name order",
       [](const fs::path& note, const fs::path&) {
         return set_attribute(note, "user.b", "2") && set_attribute(note, "user.a", std::string(3000, 'a'));
       }},
      {"an access ACL",
       [&](const fs::path& note, const fs::path&) { return set_attribute(note, "system.posix_acl_access", acl); }},
      {"a provenance beside a user attribute",
       [](const fs::path& note, const fs::path&) {
         return set_attribute(note, kProvenanceAttribute, "from here") && set_attribute(note, "user.tag", "red");
       }},
      {"an ACL inherited where the copy is made",
       [&](const fs::path&, const fs::path& into) { return set_attribute(into, "system.posix_acl_default", acl); }},
      {"a provenance too long to bind",
       [](const fs::path& note, const fs::path&) {
         return set_attribute(note, kProvenanceAttribute, std::string(kProvenanceLimit + 1, 'p'));
       },
       false},
  };
  const struct timespec at_start{}, far_ahead{std::numeric_limits<time_t>::max(), 0};
  int tried = 0;
  for (const bool stamped_finely : {true, false})
    for (auto backing : {TempDir::Backing::System, TempDir::Backing::MemoryWithUserXattrs})
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (backing == TempDir::Backing::System ? " on disk" : " in memory") +
                     (stamped_finely ? "" : ", the clock past every change"));
        TempDir tmp(backing);
        const fs::path from = tmp.path() / "Velmar", into = tmp.path() / "Recovery";
        fs::create_directories(from / "Notes");
        fs::create_directory(into);
        write_file(from / "Notes/note.md", "# note\n");
        if (!c.give(from / "Notes/note.md", into)) continue;
        ++tried;
        UniqueFd into_fd(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        RevisionCache written([&] { return stamped_finely ? at_start : far_ahead; });
        ASSERT_TRUE(copy_tree_exact(from, into_fd.get(), into / "Velmar", "Copy library", 2, &written).ok());
        const fs::path copied = into / "Velmar/Notes/note.md";
        auto found = written.find(copied.native(), copied_status(copied));
        ASSERT_TRUE(found);
        auto fresh = read_extended_attributes(copied);
        ASSERT_TRUE(fresh);
        const auto provenance = take_provenance(*fresh);
        EXPECT_EQ(found->revision, revision_for_bytes("# note\n"));
        if (!c.kept || !stamped_finely) {
          EXPECT_EQ(found->attributes, std::nullopt);
          continue;
        }
        // Only the case without attributes finds none on the copy.
        EXPECT_EQ(fresh->empty(), std::string_view(c.name) == "none");
        EXPECT_TRUE(found->provenance_separated);
        EXPECT_EQ(found->attributes, extended_attributes_digest(*fresh));
        EXPECT_EQ(found->provenance, provenance);
      }
  if (tried == 0) GTEST_SKIP() << "no extended attributes here";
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
    auto copied = copy_tree_exact(from, into.get(), tmp.path() / "Copy", "Copy library", 2, &written);
    ASSERT_FALSE(copied.ok()) << c.name;
    EXPECT_NE(copied.error().text().find(c.message), std::string::npos) << c.name << ": " << copied.error().text();
    EXPECT_NE(copied.error().text().find("Copy library"), std::string::npos) << c.name << ": " << copied.error().text();
  }
}

}  // namespace
}  // namespace velmar
