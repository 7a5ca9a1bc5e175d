// Authorization of page paths for a list of roles on real folders: what is
// judged is the resolved location, and the answer names the entry there.
#include "fs/authorize.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/file_fixture.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// A world with one folder granted for Workspace and another left ungranted, each holding one file.
// The registry is shared with `states`, which is what the authorizing functions are given.
class Authorize : public ::testing::Test {
 protected:
  // The roots are made canonical because answers carry resolved paths: if the temporary folder
  // itself lay behind a link, comparing with the unresolved spelling would fail.
  void SetUp() override {
    registry = world.load();
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
    states.manage(registry);
    root = fs::canonical(world.granted());
    outside = fs::canonical(world.outside());
    write_file(root / "f.md", "x");
    write_file(outside / "secret.md", "s");
  }

  test::FileWorld world;
  std::shared_ptr<GrantRegistry> registry;
  StateRegistry states;
  fs::path root, outside;
};

using Authorizer = Result<GrantedPath, NativeError> (*)(const StateRegistry&, const fs::path&, std::span<const GrantRole>);
// One shared signature lets a test run the same checks on all three functions. The order matters:
// the creation test picks entries 1 and 2 by index.
constexpr std::array<std::pair<const char*, Authorizer>, 3> kAuthorizers{{
    {"existing", &authorize_existing_for_roles},
    {"create", &authorize_create_for_roles},
    {"existing_or_create", &authorize_existing_or_create_for_roles},
}};

TEST_F(Authorize, AnExistingEntryIsJudgedAndNamedAtItsCanonicalPath) {
  // The links cross in opposite directions. outside/in.md lies outside the grant but resolves to
  // root/f.md and is allowed; root/out.md lies inside but resolves to outside/secret.md and is
  // refused.
  fs::create_symlink(root / "f.md", outside / "in.md");
  fs::create_symlink(outside / "secret.md", root / "out.md");
  for (auto [name, authorize] : kAuthorizers) {
    // The odd spellings are joined as strings: with the path operator, an absolute right side such
    // as "/f.md" would replace the root instead of producing a doubled separator.
    for (const fs::path& p : {root / "f.md", fs::path(root.string() + "/./f.md"), fs::path(root.string() + "//f.md"),
                              outside / "in.md"}) {
      auto got = authorize(states, p, kDocumentRoles);
      ASSERT_TRUE(got.ok()) << name << " " << p << ": " << got.error().text();
      EXPECT_EQ(got->path, root / "f.md") << name << " " << p;
      EXPECT_EQ(got->name, "f.md");
    }
    auto denied = authorize(states, root / "out.md", kDocumentRoles);
    ASSERT_FALSE(denied.ok()) << name;
    EXPECT_EQ(denied.error().code, NativeError::Code::AccessDenied) << name;
    // The refusal names the resolved target, not the link that was asked for.
    EXPECT_EQ(denied.error().path, (outside / "secret.md").string()) << name;
    EXPECT_EQ(authorize(states, "relative/file.md", kDocumentRoles).error().message, "Path must be absolute") << name;
    // The roles asked for are the ones that count.
    EXPECT_EQ(authorize(states, root / "f.md", std::array{GrantRole::BackupDestination}).error().code,
              NativeError::Code::AccessDenied) << name;
  }
}

// An entry that does not exist yet cannot be resolved itself, so its parent is resolved and the
// file name is put back on the end: outside/via/new.md becomes root/new.md, since via links to
// root.
TEST_F(Authorize, AnEntryToCreateIsNamedInItsCanonicalParent) {
  fs::create_directory_symlink(root, outside / "via");
  fs::create_symlink(root / "nowhere.md", root / "dangling.md");
  // The function for existing entries is left out, as neither new.md nor the dangling link's
  // target exists.
  for (auto [name, authorize] : {kAuthorizers[1], kAuthorizers[2]}) {
    for (const fs::path& p : {root / "new.md", fs::path(root.string() + "/./new.md"), outside / "via" / "new.md"}) {
      auto got = authorize(states, p, kDocumentRoles);
      ASSERT_TRUE(got.ok()) << name << " " << p << ": " << got.error().text();
      EXPECT_EQ(got->path, root / "new.md") << name << " " << p;
    }
    // A dangling link counts as absent: it is named itself, not its target.
    EXPECT_EQ(authorize(states, root / "dangling.md", kDocumentRoles)->path, root / "dangling.md") << name;
    // Here the parent resolves but lies outside the grant, so the answer is a denial. In the next
    // case the parent cannot be resolved at all, which is an I/O error naming the folder, not the
    // file.
    EXPECT_EQ(authorize(states, outside / "new.md", kDocumentRoles).error().code, NativeError::Code::AccessDenied) << name;
    auto no_parent = authorize(states, root / "missing-folder" / "new.md", kDocumentRoles);
    ASSERT_FALSE(no_parent.ok()) << name;
    EXPECT_EQ(no_parent.error().code, NativeError::Code::IoError);
    EXPECT_EQ(no_parent.error().operation, "Resolve destination directory");
    EXPECT_EQ(no_parent.error().io_path, (root / "missing-folder").string());
    EXPECT_EQ(no_parent.error().message, "No such file or directory (os error 2)");
  }
  EXPECT_EQ(authorize_create_for_roles(states, "/", kDocumentRoles).error().message, "Path has no file name");
  // With no canonical path to report, the error repeats the path as it was spelled, "/./"
  // included.
  auto missing = authorize_existing_for_roles(states, fs::path(root.string() + "/./nope.md"), kDocumentRoles);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, NativeError::Code::NotFound);
  EXPECT_EQ(missing.error().path, root.string() + "/./nope.md");
}

// For a path already at its canonical place, the grant check alone answers
// as the whole authorization does.
TEST_F(Authorize, AnOpenedEntryIsJudgedAsTheWholeAuthorizationJudgesIt) {
  // A named array, because the span in Case does not own its elements and they must outlive the
  // loop.
  const std::array<GrantRole, 1> backups{GrantRole::BackupDestination};
  struct Case {
    const char* name;
    fs::path path;
    std::span<const GrantRole> roles;
  };
  // No expected outcome is written down per case: the whole authorization supplies it, and the
  // narrower check must match it, down to the error's JSON.
  for (const Case& c : {Case{"inside the grant", root / "f.md", kDocumentRoles},
                        Case{"outside every grant", outside / "secret.md", kDocumentRoles},
                        Case{"for roles the grant lacks", root / "f.md", backups},
                        Case{"relative", "relative/f.md", kDocumentRoles},
                        Case{"the grant file", registry->grant_file(), kDocumentRoles}}) {
    auto whole = authorize_existing_for_roles(states, c.path, c.roles);
    auto opened = authorize_opened_for_roles(states, c.path, c.roles);
    // Stops on a disagreement, since the error read below exists only when both refused.
    ASSERT_EQ(opened.ok(), whole.ok()) << c.name;
    if (!whole.ok()) {
      EXPECT_EQ(opened.error().to_json(), whole.error().to_json()) << c.name;
    }
  }
  EXPECT_EQ(authorize_opened_for_roles(StateRegistry{}, root / "f.md", kDocumentRoles).error().message,
            "Native grant registry is unavailable");
}

// A StateRegistry that was never given a grant registry refuses with a message of its own instead
// of treating the path as merely ungranted.
TEST_F(Authorize, WithoutTheRegistryNothingIsAuthorized) {
  StateRegistry bare;
  for (auto [name, authorize] : kAuthorizers) {
    for (const fs::path& p : {root / "f.md", root / "new.md"}) {
      // new.md is never written, so the function for existing entries has a second reason to
      // refuse it; the pair is skipped rather than fixing which error comes first.
      if (authorize == &authorize_existing_for_roles && p.filename() == "new.md") continue;
      EXPECT_EQ(authorize(bare, p, kDocumentRoles).error().message, "Native grant registry is unavailable") << name << " " << p;
    }
  }
}

// The file-system root is a folder like any other: granting it covers every
// path beneath it, opened through descriptors from the root down, while the
// configuration folder stays closed to it as to every grant.
TEST(AuthorizeUnderTheRoot, AGrantOfTheRootCoversEverythingButTheConfigurationFolder) {
  test::FileWorld world;
  auto registry = world.load();
  StateRegistry states;
  states.manage(registry);
  fs::path outside = fs::canonical(world.outside());
  write_file(outside / "secret.md", "s");
  // Refused before the root is granted, so the successes below can only come from that grant.
  ASSERT_FALSE(authorize_existing_for_roles(states, outside / "secret.md", kDocumentRoles).ok());

  // `states` already holds this registry, so the new grant counts without another manage call.
  auto granted = registry->grant_trusted_selection(GrantRole::Workspace, "/");
  ASSERT_TRUE(granted.ok()) << granted.error().text();
  EXPECT_EQ(granted->path, "/");
  EXPECT_EQ(granted->kind, GrantKind::Directory);
  EXPECT_EQ(*registry->grant_root(outside / "secret.md", kDocumentRoles), fs::path("/"));

  for (auto [name, authorize] : kAuthorizers) {
    auto got = authorize(states, outside / "secret.md", kDocumentRoles);
    ASSERT_TRUE(got.ok()) << name << ": " << got.error().text();
    EXPECT_EQ(got->path, outside / "secret.md") << name;
    // Opening through the answer shows that its folder descriptor and name are usable, not just
    // that its path is right.
    auto fd = open_entry_at(got->at(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(fd.ok()) << name;
  }
  auto created = authorize_create_for_roles(states, outside / "new.md", kDocumentRoles);
  ASSERT_TRUE(created.ok()) << created.error().text();
  EXPECT_EQ(created->path, outside / "new.md");

  // The root itself has no name to create or write at.
  auto at_root = authorize_create_for_roles(states, "/", kDocumentRoles);
  ASSERT_FALSE(at_root.ok());
  EXPECT_EQ(at_root.error().message, "Path has no file name");

  // The grant file also lies beneath "/", so this refusal shows that the exclusion outranks a
  // grant covering the path.
  auto grant_file = authorize_existing_for_roles(states, registry->grant_file(), kDocumentRoles);
  ASSERT_FALSE(grant_file.ok());
  EXPECT_EQ(grant_file.error().code, NativeError::Code::AccessDenied);

  // It lasts across runs like any folder grant.
  auto reloaded = world.load();
  // A second registry loaded from the same world finds exactly the one grant made above, so it was
  // stored and not only held in memory.
  ASSERT_EQ(reloaded->snapshot()->grants.size(), 1u);
  EXPECT_TRUE(reloaded->authorize_resolved(outside / "secret.md", kDocumentRoles).ok());
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

// The folder of an entry is only ever opened beneath its root, however the
// target is spelled: a link inside is followed, a way out refused.
TEST_F(Authorize, AnEntrysFolderOpensOnlyBeneathItsRoot) {
  fs::create_directories(root / "A" / "B");
  write_file(root / "A" / "B" / "n.md", "n");
  fs::create_directory_symlink("A", root / "inner");  // relative: it stays beneath
  fs::create_directory_symlink(outside, root / "out");
  struct Case {
    const char* what;
    fs::path target;
    fs::path folder;  // empty: refused
  } cases[] = {
      {"a plain folder", root / "A" / "B" / "n.md", root / "A" / "B"},
      {"the root's own entry", root / "f.md", root},
      {"through a link inside the root", root / "inner" / "B" / "n.md", root / "A" / "B"},
      {"through a link out of the root", root / "out" / "secret.md", ""},
      {"climbing out with parent parts", root / "A" / ".." / ".." / outside.filename() / "secret.md", ""},
  };
  // In the climbing case root/A/.. is the root again and the next ".." steps above it, so the open
  // must fail even though each part is an ordinary folder name or "..".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = open_granted(root, c.target);
    EXPECT_EQ(opened.ok(), !c.folder.empty()) << (opened.ok() ? "opened" : opened.error().text());
    // A refusal leaves no descriptor to compare, and an unexpected success has already been
    // reported.
    if (!opened.ok() || c.folder.empty()) continue;
    struct stat by_fd{}, by_path{};
    ASSERT_EQ(::fstat(opened->dir.get(), &by_fd), 0);
    ASSERT_EQ(::stat(c.folder.c_str(), &by_path), 0);
    // A descriptor carries no path, so the inode shows which folder was opened: through inner/B it
    // must be that of A/B.
    EXPECT_EQ(by_fd.st_ino, by_path.st_ino);
  }
}

}  // namespace
}  // namespace velmar
