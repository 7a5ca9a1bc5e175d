// The recovery copy made beside a library before organizing it, on real
// folders: its exactness check, the second check just before the first
// change, a folder swapped in through its path, and what a failed copy
// leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/extended_attributes.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "organize/recovery_copy.hpp"
#include "project_layout/marker_scan.hpp"
#include "support/file_bytes.hpp"
#include "support/posix_acl.hpp"
#include "support/temp_dir.hpp"
#include "support/test_in_child.hpp"

namespace velmar::organize {
namespace {

namespace fs = std::filesystem;
using layout_relocation::RecoveryManifestEntry;
using velmar::test::read_file;
using velmar::test::write_file;

constexpr const char* kState = R"({"layout":"old"})";

struct Library {
  velmar::test::TempDir tmp;
  fs::path root = tmp.path() / "Velmar";
  RevisionCache revisions;  // of the copy's files, as the copy made them

  Library() {
    fs::create_directories(root / "Notes");
    write_file(root / "Notes/notes.md", "# notes\n");
    write_file(root / "loose.md", "# loose\n");
  }

  std::vector<RecoveryManifestEntry> manifest() const {
    return layout_relocation::capture_recovery_manifest_partitioning_xattr(root, {}, true).value().entries;
  }

  std::vector<fs::path> recovery_folders() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(tmp.path()))
      if (e.path().filename().string().starts_with("Velmar \u2014 Organize Recovery ")) found.push_back(e.path());
    return found;
  }
};

// Runs `act` once, at the first time the step `step` is reached.
void at_step(const char* step, std::function<void()> act) {
  auto done = std::make_shared<bool>(false);  // the hook is copied for each call
  set_fs_step_hook([step, act = std::move(act), done](std::string_view s) {
    if (s == step && !*done) {
      *done = true;
      act();
    }
    return 0;
  });
}

bool set_attribute(const fs::path& p, const char* name, const std::string& value) {
  return ::lsetxattr(p.c_str(), name, value.data(), value.size(), 0) == 0;
}

TEST(RecoveryCopy, IsAnExactCopyBesideTheLibraryWithTheAppStateAsItWas) {
  Library lib;
  const auto source = lib.manifest();
  auto made = create_recovery_copy(lib.root, source, kState, lib.revisions);
  ASSERT_TRUE(made.ok()) << made.error().text();
  ASSERT_EQ(lib.recovery_folders(), std::vector<fs::path>{made->path});
  EXPECT_TRUE(made->path.filename().string().starts_with(organize_recovery_prefix(lib.root)));
  EXPECT_EQ(made->method, "full_copy");
  EXPECT_EQ(read_file(made->path / kAppStateCopyName), kState);
  struct stat st{};
  ASSERT_EQ(::stat((made->path / kAppStateCopyName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(made->path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(layout_relocation::capture_recovery_manifest_partitioning_xattr(made->path / "Velmar", {}, true)
                .value()
                .entries,
            source);
  EXPECT_TRUE(verify_prepared_recovery_copy(*made, lib.root, source, revision_for_bytes(kState), lib.revisions).ok());
}

// Each kind of attribute a library's entries carry is proven on the copy as
// it is, on a disk and in memory alike: the copy holds them, and a later
// capture that reads everything afresh agrees with the one that took what
// the copy kept. A note that lacks the ACL its folder gives new files gets
// that ACL on the copy, so the copy is refused by the note's attributes.
TEST(RecoveryCopy, ProvesEveryKindOfAttributeOnTheCopyAsItIs) {
  const std::string acl = velmar::test::reader_acl();
  const struct {
    const char* name;
    // On the library's parent before the library is made, then on the
    // library; false where the volume keeps no such attribute.
    std::function<bool(const fs::path& parent)> before;
    std::function<bool(const fs::path& root)> on;
    std::string refused;  // the refusal's text holds this; empty for a copy made
  } cases[] = {
      {"user attributes", [](const fs::path&) { return true; },
       [](const fs::path& root) {
         return set_attribute(root / "loose.md", "user.b", "2") && set_attribute(root / "loose.md", "user.a", "1") &&
                set_attribute(root / "Notes", "user.folder", "x");
       }},
      {"access and default ACLs", [](const fs::path&) { return true; },
       [&](const fs::path& root) {
         return set_attribute(root / "Notes/notes.md", "system.posix_acl_access", acl) &&
                set_attribute(root / "Notes", "system.posix_acl_default", acl);
       }},
      {"provenance", [](const fs::path&) { return true; },
       [](const fs::path& root) {
         return set_attribute(root / "loose.md", kProvenanceAttribute, "from here") &&
                set_attribute(root / "Notes/notes.md", kProvenanceAttribute, "from there");
       }},
      {"a note without the ACL its folder gives new files",
       [&](const fs::path& parent) { return set_attribute(parent, "system.posix_acl_default", acl); },
       [](const fs::path& root) { return ::lremovexattr((root / "loose.md").c_str(), "system.posix_acl_access") == 0; },
       "; copy RecoveryManifestEntry { relative_path: \"loose.md\""},
  };
  int tried = 0;
  for (auto backing : {velmar::test::TempDir::Backing::System, velmar::test::TempDir::Backing::MemoryWithUserXattrs})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (backing == velmar::test::TempDir::Backing::System ? " on disk" : " in memory"));
      velmar::test::TempDir tmp(backing);
      const fs::path root = tmp.path() / "Velmar";
      if (!c.before(tmp.path())) continue;
      fs::create_directories(root / "Notes");
      write_file(root / "Notes/notes.md", "# notes\n");
      write_file(root / "loose.md", "# loose\n");
      if (!c.on(root)) continue;
      ++tried;
      auto capture = [](const fs::path& folder) {
        return layout_relocation::capture_recovery_manifest_partitioning_xattr(folder, {}, true).value();
      };
      const auto source = capture(root);
      RevisionCache revisions;
      auto made = create_recovery_copy(root, source.entries, kState, revisions);
      if (!c.refused.empty()) {
        ASSERT_FALSE(made.ok());
        EXPECT_NE(made.error().text().find(c.refused), std::string::npos) << made.error().text();
        continue;
      }
      ASSERT_TRUE(made.ok()) << made.error().text();
      const auto fresh = capture(made->path / "Velmar");
      EXPECT_EQ(fresh.entries, source.entries);
      EXPECT_EQ(made->provenance_manifest_revision, fresh.provenance_manifest_revision);
      EXPECT_EQ(made->provenance_manifest_revision, source.provenance_manifest_revision);
      EXPECT_TRUE(verify_prepared_recovery_copy(*made, root, source.entries, revision_for_bytes(kState), revisions).ok());
    }
  if (tried == 0) GTEST_SKIP() << "no extended attributes here";
}

// Every change to the copy or to the app-state copy between the two checks
// is caught by the second; the first check's copy is left on disk.
TEST(RecoveryCopy, TheSecondCheckRefusesACopyChangedSinceTheFirst) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& recovery)> change;
    std::string message;  // the refusal's text holds this
  };
  const Case cases[] = {
      {"a file of the copy rewritten",
       [](const fs::path& r) { write_file(r / "Velmar/loose.md", "# someone else\n"); },
       "the recovery copy changed after its initial verification"},
      {"a file of the copy rewritten with its size and time kept",
       [](const fs::path& r) {
         struct stat before{};
         ASSERT_EQ(::lstat((r / "Velmar/loose.md").c_str(), &before), 0);
         write_file(r / "Velmar/loose.md", "# LOOSE\n");
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, (r / "Velmar/loose.md").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
       },
       "the recovery copy changed after its initial verification"},
      {"a user attribute set on a file of the copy",
       [](const fs::path& r) { ASSERT_TRUE(set_attribute(r / "Velmar/Notes/notes.md", "user.velmar.tag", "red")); },
       "the recovery copy changed after its initial verification"},
      {"a file added to the copy", [](const fs::path& r) { write_file(r / "Velmar/Notes/.hidden", ""); },
       "the recovery copy's kernel-managed provenance changed before mutation"},
      {"the app-state copy rewritten", [](const fs::path& r) { write_file(r / kAppStateCopyName, "{}"); },
       "appstate.before-organize.json"},
      {"the library copy swapped for another folder",
       [](const fs::path& r) {
         fs::rename(r / "Velmar", r / "moved");
         fs::create_directories(r / "Velmar");
       },
       "a pinned recovery directory was replaced through its path"},
      {"the recovery folder swapped for a link",
       [](const fs::path& r) {
         fs::rename(r, r.string() + ".moved");
         fs::create_directory_symlink(r.string() + ".moved", r);
       },
       "a pinned recovery directory was replaced through its path"},
  };
  for (const Case& c : cases) {
    Library lib;
    const auto source = lib.manifest();
    auto made = create_recovery_copy(lib.root, source, kState, lib.revisions);
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.error().text();
    made->keep = true;
    c.change(made->path);
    auto checked = verify_prepared_recovery_copy(*made, lib.root, source, revision_for_bytes(kState), lib.revisions);
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_NE(checked.error().text().find(c.message), std::string::npos) << c.name << ": " << checked.error().text();
  }
}

TEST(RecoveryCopy, ACopyThatDiffersNamesTheFirstDifferingEntriesAndLeavesNothing) {
  Library lib;
  const auto source = lib.manifest();
  fs::path library;
  // Reached once the copy is made and pinned, before it is read back.
  at_step("Sync recovery file", [&] {
    library = lib.recovery_folders().at(0) / "Velmar";
    write_file(library / "loose.md", "# loose, and longer\n");
  });
  auto made = create_recovery_copy(lib.root, source, kState, lib.revisions);
  set_fs_step_hook({});
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().code, NativeError::Code::InvalidArgument);
  EXPECT_TRUE(made.error().message.starts_with(
      "Cannot organize the Project layout: the recovery copy did not preserve the exact source manifest apart from "
      "its separately bound kernel-managed provenance (source RecoveryManifestEntry { relative_path: \"loose.md\", "
      "kind: File, size: 8, "))
      << made.error().message;
  EXPECT_NE(made.error().message.find("; copy RecoveryManifestEntry { relative_path: \"loose.md\", kind: File, size: 20, "),
            std::string::npos)
      << made.error().message;
  EXPECT_TRUE(lib.recovery_folders().empty());
}

// A time moved on the copy after it was made (by whatever touched it) is put
// back to the library's before the copy is proved equal, a file's or a
// folder's alike, and a folder's moved by an entry made and removed in it.
TEST(RecoveryCopy, ATimeMovedOnTheCopyIsPutBackBeforeTheCopyIsProved) {
  auto time_moved = [](const char* entry) {
    return [entry](const fs::path& library) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 89}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (library / entry).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
  };
  const struct {
    const char* name;
    std::function<void(const fs::path& library)> change;
  } cases[] = {
      {"a top file's time", time_moved("loose.md")},
      {"a nested file's time", time_moved("Notes/notes.md")},
      {"a folder's time", time_moved("Notes")},
      {"an entry made and removed in a folder",
       [](const fs::path& library) {
         write_file(library / "Notes/.tmp", "");
         fs::remove(library / "Notes/.tmp");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib;
    const auto source = lib.manifest();
    at_step("Sync recovery file", [&] { c.change(lib.recovery_folders().at(0) / "Velmar"); });
    auto made = create_recovery_copy(lib.root, source, kState, lib.revisions);
    set_fs_step_hook({});
    ASSERT_TRUE(made.ok()) << made.error().text();
    EXPECT_EQ(layout_relocation::capture_recovery_manifest_partitioning_xattr(made->path / "Velmar", {}, true)
                  .value()
                  .entries,
              source);
  }
}

// Anything but a time changed on the copy before it is read back refuses it
// with the difference that remains once the times are put back, never sets
// a time through a link, and leaves nothing.
TEST(RecoveryCopy, ACopyChangedBeforeItIsReadBackIsRefusedByWhatRemainsDifferent) {
  const struct {
    const char* name;
    std::function<void(const fs::path& library, const fs::path& outside)> change;
    std::string message;  // the refusal's text holds this
  } cases[] = {
      {"an entry added to a folder (its time moved too)",
       [](const fs::path& library, const fs::path&) { write_file(library / "Notes/.hidden", ""); },
       "; copy RecoveryManifestEntry { relative_path: \"Notes/.hidden\""},
      {"a file's mode", [](const fs::path& library, const fs::path&) { fs::permissions(library / "loose.md", fs::perms::owner_read); },
       "; copy RecoveryManifestEntry { relative_path: \"loose.md\", kind: File, size: 8, "},
      // What the copy kept of these as it wrote them no longer stands.
      {"a user attribute set on a file",
       [](const fs::path& library, const fs::path&) { ASSERT_TRUE(set_attribute(library / "loose.md", "user.velmar.tag", "red")); },
       "extended_attributes_revision: \"" + extended_attributes_digest({{"user.velmar.tag", "red"}}) + "\" }"},
      {"a file's bytes rewritten at their size, its time put back",
       [](const fs::path& library, const fs::path&) {
         struct stat before{};
         ASSERT_EQ(::lstat((library / "loose.md").c_str(), &before), 0);
         write_file(library / "loose.md", "# LOOSE\n");
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, (library / "loose.md").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
       },
       "; copy RecoveryManifestEntry { relative_path: \"loose.md\", kind: File, size: 8, revision: Some(\"" +
           revision_for_bytes("# LOOSE\n") + "\")"},
      {"a file swapped for a link to one outside",
       [](const fs::path& library, const fs::path& outside) {
         fs::remove(library / "loose.md");
         fs::create_symlink(outside, library / "loose.md");
       },
       "symbolic links are not allowed"},
      {"a folder swapped for a link to one outside",
       [](const fs::path& library, const fs::path& outside) {
         fs::remove_all(library / "Notes");
         fs::create_directory_symlink(outside.parent_path(), library / "Notes");
       },
       "symbolic links are not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib;
    const fs::path outside = lib.tmp.path() / "outside/notes.md";
    fs::create_directories(outside.parent_path());
    write_file(outside, "# outside\n");
    const struct timespec old_times[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, outside.c_str(), old_times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, outside.parent_path().c_str(), old_times, 0), 0);
    const auto source = lib.manifest();
    at_step("Sync recovery file", [&] { c.change(lib.recovery_folders().at(0) / "Velmar", outside); });
    auto made = create_recovery_copy(lib.root, source, kState, lib.revisions);
    set_fs_step_hook({});
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().text().find(c.message), std::string::npos) << made.error().text();
    EXPECT_TRUE(lib.recovery_folders().empty());
    for (const fs::path& p : {outside, outside.parent_path()}) {
      struct stat st{};
      ASSERT_EQ(::stat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_mtim.tv_sec, 1000) << p;
    }
    EXPECT_EQ(read_file(outside), "# outside\n");
  }
}

TEST(RecoveryCopy, ATimeBefore1970FailsTheCopyAndLeavesNothing) {
  Library lib;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (lib.root / "loose.md").c_str(), times, 0), 0);
  auto made = create_recovery_copy(lib.root, lib.manifest(), kState, lib.revisions);
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().text().find("modification time cannot be restored"), std::string::npos) << made.error().text();
  EXPECT_TRUE(lib.recovery_folders().empty());
}

// A failed copy removes its recovery folder, but never a folder that was
// swapped in at its path: that one belongs to whoever put it there.
TEST(RecoveryCopy, AFailedCopyNeverRemovesAFolderSwappedInAtItsPath) {
  Library lib;
  fs::path recovery;
  at_step("Copy tree file", [&] {
    recovery = lib.recovery_folders().at(0);
    fs::rename(recovery, lib.tmp.path() / "ours, moved away");
    fs::create_directories(recovery / "Velmar");
    write_file(recovery / "theirs.md", "# not ours\n");
  });
  auto made = create_recovery_copy(lib.root, lib.manifest(), kState, lib.revisions);
  set_fs_step_hook({});
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().text().find("a pinned recovery directory was replaced through its path"), std::string::npos)
      << made.error().text();
  EXPECT_EQ(read_file(recovery / "theirs.md"), "# not ours\n");
}

// The copy shares the library's folders among threads, and each holds two
// descriptors for every level it is below the root. Eight folders as deep
// as a library may nest, copied under the descriptor limit a desktop session
// gives a program (1,024), must still be copied and proven: the threads
// together may not need more than the process may open.
TEST(RecoveryCopy, FoldersAsDeepAsALibraryNestsAreCopiedWithinTheUsualDescriptorLimit) {
  if (!velmar::test::in_own_child()) return;
  struct rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 1024) GTEST_SKIP() << "the hard limit is below a desktop's usual soft one";
  limit.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  Library lib;
  for (int f = 0; f < 8; ++f) {
    fs::path folder = lib.root / ("Folder " + std::to_string(f));
    // The notes at the deepest level a library may hold.
    for (std::size_t level = 2; level < project_layout::kScanDepthLimit; ++level) folder /= "d";
    fs::create_directories(folder);
    // Enough notes at the bottom that the threads are all that deep at once.
    for (int n = 0; n < 200; ++n) write_file(folder / ("Note " + std::to_string(n) + ".md"), "# deep\n");
  }
  auto scanned = project_layout::scan_unlocked(lib.root);
  ASSERT_TRUE(scanned.ok()) << scanned.error().text();
  auto made = create_recovery_copy(lib.root, lib.manifest(), kState, lib.revisions);
  ASSERT_TRUE(made.ok()) << made.error().text();
}

// A recovery after a crash proves the copy again by reading it afresh
// through its paths, so a copy holding a path too long to be named is
// refused before anything relies on it, even when the library's own path,
// shorter by the recovery folder's name, is not: the note's folder is
// looked in by its descriptor, which names the note by itself.
TEST(RecoveryCopy, ACopyWithAPathTooLongToNameIsRefusedBeforeAnythingReliesOnIt) {
  Library lib;
  const std::string long_name(200, 'n');
  fs::path folder = lib.root;
  while (folder.native().size() + 1 + long_name.size() + 1 + long_name.size() + 3 < PATH_MAX - 40) folder /= long_name;
  fs::create_directories(folder);
  const fs::path note = folder / (long_name + ".md");
  ASSERT_LT(note.native().size(), static_cast<std::size_t>(PATH_MAX));
  write_file(note, "# far down\n");
  auto made = create_recovery_copy(lib.root, lib.manifest(), kState, lib.revisions);
  ASSERT_FALSE(made.ok()) << "a copy a fresh reading cannot name was accepted";
  EXPECT_NE(made.error().text().find("Inspect recovery entry"), std::string::npos) << made.error().text();
  EXPECT_NE(made.error().text().find(long_name + ".md"), std::string::npos) << made.error().text();
  EXPECT_TRUE(lib.recovery_folders().empty());
}

TEST(RecoveryCopy, AFullCopyNeedsTheDataABlockPerEntryAndAMarginOfATenthButAtLeast64MiB) {
  auto entries = [](std::uint64_t total, std::size_t count) {
    std::vector<RecoveryManifestEntry> out(count);
    out.front().size = total;
    return out;
  };
  constexpr std::uint64_t GiB = 1ull << 30, MiB = 1ull << 20, most = ~0ull;
  struct Case {
    const char* name;
    std::vector<RecoveryManifestEntry> entries;
    std::uint64_t required;
  };
  std::vector<RecoveryManifestEntry> huge(2);
  huge[0].size = most;
  huge[1].size = 1;
  const Case cases[] = {
      {"1 GiB in 1,000 entries", entries(GiB, 1000), GiB + 1000 * 4096 + GiB / 10},
      {"100 MiB: the margin is 64 MiB", entries(100 * MiB, 100), 100 * MiB + 100 * 4096 + 64 * MiB},
      {"nothing at all", {}, 64 * MiB},
      {"sizes past 64 bits saturate", huge, most},
  };
  for (const Case& c : cases) EXPECT_EQ(required_recovery_bytes(c.entries), c.required) << c.name;
}

}  // namespace
}  // namespace velmar::organize
