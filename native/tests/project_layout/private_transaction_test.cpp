/*
 * Exercises the private folders that layout transactions keep beside a root: how they are named,
 * allocated, listed and removed. An allocated folder belongs to its handle, which removes it at
 * the end of its scope unless disarmed; a disarmed one is found again later through the prefix
 * derived from the root's path. Listing refuses a prefixed entry that is a link, or that is open
 * to or owned by somebody else. Some tests hand folders to user 65534 and then act as an
 * unprivileged user, so they need the right to change owners.
 */
#include "project_layout/private_transaction.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fs/revision.hpp"
#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

// Both prefixes carry the first 16 characters of the revision of the root's path, so they can be
// rebuilt from the path alone. Roots sharing a parent get different prefixes, while a backslash
// counts as a slash: /p/a\b and /p/a/b share one.
TEST(TransactionPrefixes, DependOnTheRootsDisplayForm) {
  const std::string digest = revision_for_bytes("/p/Velmar").substr(0, 16);
  EXPECT_EQ(lifecycle_transaction_prefix("/p/Velmar"), ".velmar-layout-lifecycle-" + digest + "-");
  EXPECT_EQ(layout_cleanup_prefix("/p/Velmar"), ".velmar-layout-cleanup-" + digest + "-");
  EXPECT_NE(lifecycle_transaction_prefix("/p/Other"), lifecycle_transaction_prefix("/p/Velmar"));
  EXPECT_EQ(lifecycle_transaction_prefix("/p/a\\b"), lifecycle_transaction_prefix("/p/a/b"));
}

TEST(PrivateTransactionFolder, IsPrivateAndRemovedUnlessDisarmed) {
  velmar::test::TempDir tmp;
  const fs::path root = tmp / "Velmar";
  fs::create_directory(root);
  fs::path kept;
  {
    // Stays armed, so leaving the block must remove this folder with the nested folders, the file
    // and the link put into it.
    auto dropped = allocate_lifecycle_transaction_directory(root);
    ASSERT_TRUE(dropped.ok());
    EXPECT_TRUE(dropped->path().filename().string().starts_with(lifecycle_transaction_prefix(root)));
    fs::create_directories(dropped->path() / "created-layout-directory/inner");
    test::write_file(dropped->path() / "created-layout-directory/inner/f", "x");
    fs::create_symlink(root, dropped->path() / "link-to-root");  // never followed by the removal

    auto survivor = allocate_lifecycle_transaction_directory(root);
    ASSERT_TRUE(survivor.ok());
    // From here the folder outlives its handle, as a crashed transaction's would, and path() still
    // answers.
    survivor->disarm();
    kept = survivor->path();
    struct stat st{};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_EQ(velmar::test::names_in(tmp.path()), (std::vector<std::string>{kept.filename().string(), "Velmar"}));
  // The link inside the dropped folder led here, so the root standing shows that the link was
  // removed and not its target.
  EXPECT_TRUE(fs::exists(root));

  auto listed = matching_sibling_directories(root, lifecycle_transaction_prefix(root));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  EXPECT_EQ(*listed, std::vector<fs::path>{kept});

  // nullopt means there is no error to report; the folder is gone afterwards.
  EXPECT_EQ(cleanup_private_transaction(root, kept), std::nullopt);
  EXPECT_EQ(velmar::test::names_in(tmp.path()), std::vector<std::string>{"Velmar"});
}

TEST(PrivateTransactionFolder, LeftoverOfAnotherRootIsNotListed) {
  velmar::test::TempDir tmp;
  fs::create_directory(tmp / "A");
  fs::create_directory(tmp / "B");
  auto a = allocate_lifecycle_transaction_directory(tmp / "A");
  ASSERT_TRUE(a.ok());
  // `a` is still in scope and armed, so A's folder stands beside B during this listing and only
  // the digest in its name keeps it out.
  EXPECT_TRUE(matching_sibling_directories(tmp / "B", lifecycle_transaction_prefix(tmp / "B"))->empty());
  // The top folder has no parent that could hold siblings, which is an error and not an empty
  // list.
  EXPECT_EQ(matching_sibling_directories(fs::path("/"), "x").error().message,
            "Cannot organize the Project layout: the Velmar root has no transaction parent");
}

// One refused entry fails the whole listing, so each is removed before the next kind is made.
TEST(MatchingSiblings, RefuseEntriesThatAreNotPrivateRealDirectories) {
  velmar::test::TempDir tmp;
  const fs::path root = tmp / "Velmar";
  fs::create_directory(root);
  const std::string prefix = lifecycle_transaction_prefix(root);

  // Made and listed as an unprivileged user, as a desktop session runs.
  fs::permissions(tmp.path(), fs::perms::all);
  std::string failure = test::as_unprivileged_user([&]() -> std::string {
    auto own = allocate_lifecycle_transaction_directory(root);
    if (!own) return own.error().text();
    own->disarm();
    auto listed = matching_sibling_directories(root, prefix);
    if (!listed || listed->size() != 1) return "own folder not listed";
    ::chmod(own->path().c_str(), 0750);
    // The same folder was listed a moment ago with mode 0700, so the group's access alone causes
    // the refusal.
    auto widened = matching_sibling_directories(root, prefix);
    if (widened || widened.error().message != "a reserved recovery path is not private to the current user")
      return "a 0750 folder was accepted";
    return "";
  });
  EXPECT_EQ(failure, "");
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().filename().string().starts_with(prefix)) fs::remove_all(e.path());

  // Mode 0700 satisfies the permission check, which leaves the foreign owner as the only ground
  // for refusal.
  fs::create_directory(tmp / (prefix + "foreign"), tmp.path());
  ::chmod((tmp / (prefix + "foreign")).c_str(), 0700);
  ::chown((tmp / (prefix + "foreign")).c_str(), 65534, 65534);
  auto foreign = matching_sibling_directories(root, prefix);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().message, "a reserved recovery path is not private to the current user");
  EXPECT_EQ(foreign.error().io_path, (tmp / (prefix + "foreign")).string());
  fs::remove(tmp / (prefix + "foreign"));

  // The link leads to a real directory and is still refused: the entry itself is judged, not what
  // it points to.
  fs::create_directory_symlink(root, tmp / (prefix + "link"));
  EXPECT_EQ(matching_sibling_directories(root, prefix).error().message,
            "a reserved recovery path is not one real directory");
  fs::remove(tmp / (prefix + "link"));

  fs::create_directory(tmp / (prefix + "\xFF"));  // not UTF-8: skipped
  // The byte 0xFF never occurs in UTF-8. Such a name is passed over without failing the listing,
  // unlike the foreign folder and the link above.
  EXPECT_TRUE(matching_sibling_directories(root, prefix)->empty());
}

TEST(PrivateTransactionFolder, NeedsAWritableParentOnTheRootsDisk) {
  // /dev/shm is a mount of its own inside /dev.
  ASSERT_NE(fs::status(fs::path("/dev/shm")).type(), fs::file_type::not_found);
  // A mount point and its parent lie on different file systems, and a rename between those fails,
  // so a folder beside this root could not exchange entries with it.
  auto mounted = allocate_lifecycle_transaction_directory("/dev/shm");
  ASSERT_FALSE(mounted.ok());
  EXPECT_EQ(mounted.error().message,
            "Cannot organize the Project layout: the Velmar root /dev/shm is on a different disk from the folder that "
            "holds it, where its private transaction folders must live");

  velmar::test::TempDir tmp;
  // Mode 0755 lets the unprivileged user reach the root but not add an entry beside it. Owning the
  // root, as that user does below, does not help, because creating a sibling needs write
  // permission on the parent.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(tmp / "Velmar");
  ::chown((tmp / "Velmar").c_str(), 65534, 65534);
  std::string failure = test::as_unprivileged_user([&]() -> std::string {
    auto r = allocate_lifecycle_transaction_directory(tmp / "Velmar");
    if (r) return "allocated beside a root in a read-only parent";
    return r.error().message.find("is not writable") == std::string::npos ? r.error().text() : "";
  });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(velmar::test::names_in(tmp.path()), std::vector<std::string>{"Velmar"});
}

// Deeper than the descriptors a process may hold: the removal must not need
// one per level. Run in a child, whose descriptor limit is lowered.
TEST(PrivateTransactionFolder, RemovesATreeDeeperThanTheDescriptorLimit) {
  velmar::test::TempDir tmp;
  const fs::path folder = tmp / ".velmar-layout-lifecycle-deep";
  fs::create_directory(folder);
  fs::path deepest = folder;
  for (int level = 0; level < 200; ++level) {
    deepest /= "d";
    // Two hundred levels against a limit of 48 descriptors: a removal holding one open per level
    // would run out before a quarter of the way down.
    ASSERT_EQ(::mkdir(deepest.c_str(), 0700), 0);
    test::write_file(deepest / "f", "x");
  }
  // Points back above the tree being removed; following it would reach the temporary folder
  // itself.
  fs::create_symlink(tmp.path(), deepest / "link-up");
  // The lowered limit applies to the child alone. _exit leaves without running destructors, so the
  // child does not clean up the parent's TempDir, and it passes the removal's result on as the
  // exit status, 0 for success.
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit low{48, 48};
    ::setrlimit(RLIMIT_NOFILE, &low);
    ::_exit(remove_tree_nofollow(folder));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "errno " << WEXITSTATUS(status);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::exists(tmp.path()));
}

TEST(UnusedPath, NamesAFreeEntryWithoutCreatingIt) {
  velmar::test::TempDir tmp;
  auto p = allocate_unused_path(tmp.path(), "rename");
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->filename().string().starts_with(".velmar-layout-rename-" + std::to_string(::getpid()) + "-"));
  // symlink_status looks at the entry itself, so even a dangling link of that name would count as
  // taken. Nothing reserves the name after the call.
  EXPECT_FALSE(fs::exists(fs::symlink_status(*p)));
}

}  // namespace
}  // namespace velmar::project_layout
