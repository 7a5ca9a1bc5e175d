// The private folders, tokens, owner keys and the handing out of a
// workspace only to its own conversation.
#include <unistd.h>

#include <regex>
#include <set>

#include "coding/lease.hpp"
#include "fs/revision.hpp"
#include "coding_fixture.hpp"

namespace velmar::coding::testing {
namespace {

using State = CodingWorld;

// private_directory makes a missing folder with mode 0700 and accepts an existing one that already
// fits. Anything else at the path is refused and kept as found, so the mode and the link are
// looked at again after the refusals.
TEST_F(State, PrivateFoldersAreRealAndNeverRepaired) {
  const fs::path made = tmp / "made";
  ASSERT_TRUE(private_directory(made));
  EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(private_directory(made)) << "an existing private folder is fine";

  // The mode is set by chmod after creation, because the mode create_directory gives depends on
  // the umask.
  const fs::path open = tmp / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  const fs::path link = tmp / "link";
  // The link's target is the folder just accepted as private, so the refusal has to come from the
  // link itself and not from what it leads to.
  fs::create_symlink(made, link);
  const fs::path file = tmp / "file";
  write_file(file, "");
  for (const auto& path : {open, link, file}) {
    auto r = private_directory(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().message, "Coding workspaces require private real directories") << path;
  }
  EXPECT_EQ(fs::status(open).permissions() & fs::perms::mask, static_cast<fs::perms>(0755)) << "left as it was";
  EXPECT_TRUE(fs::is_symlink(link));
  // Missing parents are not created along the way. This failure is told apart by its operation,
  // while the refusals above carry a message.
  auto no_parent = private_directory(tmp / "missing" / "child");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().operation, "Create coding directory");
}

TEST_F(State, TokensAndKeys) {
  const std::regex hex32("[0-9a-f]{32}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto token = nonce();
    ASSERT_TRUE(token);
    EXPECT_TRUE(std::regex_match(*token, hex32)) << *token;
    // The set drops duplicates, so a size of 64 after 64 draws means no token came twice.
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 64u);

  // Both document ids change while the two paths and the conversation id stay, so the key has to
  // come out the same.
  RunOwner moved = owner;
  moved.owner_document_id = "another-doc";
  moved.document_id = "doc-2";
  EXPECT_EQ(key(moved), key(owner)) << "the same conversation";
  EXPECT_NE(key(other), key(owner));
  // ownerPath \n conversationPath \n conversationId, hashed.
  EXPECT_EQ(key(owner), revision_for_bytes(owner.owner_path + "\n" + owner.conversation_path + "\n" +
                                           owner.conversation_id));
}

TEST_F(State, AWorkspaceIsHandedOnlyToItsOwnTurn) {
  auto selected = select_project(c_project(), owner);
  ASSERT_TRUE(selected) << selected.error().text();
  const std::string token = (*selected)["token"];
  ASSERT_TRUE(get(*state, owner, token));

  // This owner has the same key as the original, since document_id is not part of the key, yet get
  // must refuse it. Comparing keys alone would let it through.
  RunOwner same_chat_other_document = owner;
  same_chat_other_document.document_id = "doc-2";
  const struct {
    RunOwner who;
    std::string token;
    std::string message;
  } cases[] = {
      {owner, "0123456789abcdef0123456789abcdef",
       "Select the coding project again; this local handle is no longer authorized"},
      {other, token, "This coding workspace belongs to another conversation"},
      {same_chat_other_document, token, "This coding workspace belongs to another conversation"},
  };
  for (const auto& c : cases) {
    auto r = get(*state, c.who, c.token);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
  }

  // A restart forgets every token.
  CodingState restarted(tmp / "config");
  // The workspace folder is still on disk here, so its presence is not enough for a new
  // CodingState to accept the token.
  EXPECT_EQ(get(restarted, owner, token).error().message,
            "Select the coding project again; this local handle is no longer authorized");

  // The folder replaced by a link, then gone.
  const fs::path folder = state->root() / token;
  // The rename keeps the contents, so the link leads to the very folder that was accepted above.
  // The same state now refuses the token, which shows that get looks at the disk on each call and
  // does not follow a link.
  fs::rename(folder, tmp / "moved-away");
  fs::create_symlink(tmp / "moved-away", folder);
  EXPECT_EQ(get(*state, owner, token).error().message, "Select a real project directory");
  // fs::remove deletes the link and not its target, so nothing is left at the path and the
  // inspection itself fails.
  fs::remove(folder);
  EXPECT_EQ(get(*state, owner, token).error().operation, "Inspect coding project");
}

TEST_F(State, OneLeaseAtATime) {
  auto selected = select_project(node_project(), owner);
  ASSERT_TRUE(selected);
  const std::string token = (*selected)["token"];
  auto first_flag = std::make_shared<std::atomic<bool>>(false);
  auto second_flag = std::make_shared<std::atomic<bool>>(false);
  {
    // The inner block sets the lifetime of this lease: its destructor frees the slot at the
    // closing brace, and the next reserve depends on that.
    auto first = reserve(*state, owner, token, first_flag);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->path(), state->root() / token / "project");
    auto second = reserve(*state, owner, token, second_flag);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, NativeError::Code::Busy);
    EXPECT_EQ(second.error().operation, "This isolated coding workspace");
    EXPECT_FALSE(reserve(*state, other, token, second_flag)) << "another conversation never gets it";
  }
  auto after = reserve(*state, owner, token, second_flag);
  ASSERT_TRUE(after) << "free once the first lease is dropped";

  // A lease whose flag is no longer in the slot leaves the slot alone.
  auto handle = get(*state, owner, token);
  ASSERT_TRUE(handle);
  // This flag never goes through reserve, so the slot still holds second_flag when the stale lease
  // ends. If its destructor cleared the slot without comparing flags, the live lease would lose
  // its claim and another could start beside it.
  auto third_flag = std::make_shared<std::atomic<bool>>(false);
  {
    CodingLease stale(state->root() / token / "project", *handle, third_flag);
  }
  // Declared last, this guard is released before the lease in after is destroyed. The comparison
  // below is of pointers, as the flags all hold false and their values could not tell them apart.
  std::lock_guard held((*handle)->lock);
  EXPECT_EQ((*handle)->state.lease, second_flag);
}

TEST_F(State, APreviewDoesNotBlockALeaseButAMissingCopyDoes) {
  auto selected = select_project(node_project(), owner);
  ASSERT_TRUE(selected);
  const std::string token = (*selected)["token"];
  auto handle = get(*state, owner, token);
  ASSERT_TRUE(handle);
  {
    // The block releases the lock before reserve is called on the same workspace.
    std::lock_guard held((*handle)->lock);
    (*handle)->state.server = std::make_shared<std::atomic<bool>>(false);
  }
  // The returned lease is a temporary that ends with this statement. Were it kept, the reserve
  // below could fail as busy and not because of the folder.
  EXPECT_TRUE(reserve(*state, owner, token, std::make_shared<std::atomic<bool>>(false)));
  // Here the link replaces the project folder inside the workspace, one level below the folder
  // swapped in the earlier test.
  const fs::path project = state->root() / token / "project";
  fs::rename(project, tmp / "gone");
  fs::create_symlink(tmp / "gone", project);
  auto r = reserve(*state, owner, token, std::make_shared<std::atomic<bool>>(false));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Select a real project directory");
}

}  // namespace
}  // namespace velmar::coding::testing
