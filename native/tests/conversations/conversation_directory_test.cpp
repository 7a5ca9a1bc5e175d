// The conversation_directory command through the dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "conversation_world.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Fixture that sends the command through the same handler table and context as the rest of the
// suite, so a check here covers payload parsing and the JSON shape of the answer as well as the
// file work.
class ConversationDirectory : public test::ConversationWorld {
 protected:
  // `create` decides whether missing folders may be made. The answer is returned unopened, so a
  // test must check ok() before it reads the value or the error.
  catalogue::Answer list(const fs::path& owner, bool create) {
    return call("conversation_directory", {{"ownerPath", owner.string()}, {"create", create}});
  }
  // The complete answer for an owner with no conversations. A missing `dir` gives a JSON null for
  // the directory, which tells "no managed folder" apart from "managed folder with nothing in it".
  // `revisions` is an empty object, not an array, and the comparison would fail if the two were
  // swapped.
  Json empty_at(const std::optional<fs::path>& dir) {
    return Json{{"directory", dir ? Json(dir->string()) : Json(nullptr)},
                {"paths", Json::array()},
                {"revisions", Json::object()}};
  }
};

TEST_F(ConversationDirectory, CreatesFoldersOnlyWhenAsked) {
  auto owner = make_owner("notes", false);
  // Asking without `create` has to leave the disk as it was, so the null directory is checked
  // together with the absence of the folder.
  auto none = list(owner, false);
  ASSERT_TRUE(none.ok()) << none.error().dump();
  EXPECT_EQ(*none, empty_at(std::nullopt));
  EXPECT_FALSE(fs::exists(root / "notes"));

  auto created = list(owner, true);
  ASSERT_TRUE(created.ok()) << created.error().dump();
  EXPECT_EQ(*created, empty_at(root / "notes"));
  // The marker is what makes the new folder a managed one, so its exact content matters and not
  // just its presence.
  EXPECT_EQ(test::read_file(root / "notes" / resource_files::kMarkerName), resource_files::kMarkerContent);
  // symlink_status looks at the entry itself. Plain is_directory on the path would also accept a
  // link that points to a directory.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "notes" / "Conversations")));

  // A managed folder without Conversations lists empty and stays so.
  fs::remove(root / "notes" / "Conversations");
  // The answer still names the folder, because the marker is in place even though Conversations is
  // gone.
  EXPECT_EQ(*list(owner, false), empty_at(root / "notes"));
  EXPECT_FALSE(fs::exists(root / "notes" / "Conversations"));
}

TEST_F(ConversationDirectory, NeverAdoptsAnUnmarkedFolder) {
  auto owner = make_owner("notes", false);
  // The folder has the right name for this owner but no marker, as if the user had made it for
  // something else.
  fs::create_directories(root / "notes");
  EXPECT_EQ(*list(owner, false), empty_at(std::nullopt));
  auto refused = list(owner, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()["code"], "io_error");
  // The refusal must also leave the folder unmarked. A marker written before the failure would
  // make the next call treat the user's folder as managed.
  EXPECT_FALSE(fs::exists(root / "notes" / resource_files::kMarkerName));
}

TEST_F(ConversationDirectory, ListsOnlyConversationFilesInOrderWithTheirTokens) {
  auto owner = make_owner();
  // The ids are deliberately out of order, and their fourth groups start with 8, a and b, so the
  // accepted forms are covered along with the sorting.
  const std::string ids[] = {"f0000000-0000-4000-8000-000000000000", "00000000-0000-4000-a000-000000000000",
                             "a0000000-0000-4000-b000-000000000000"};
  for (const auto& id : ids) write_conversation("notes", id, test::ready_transcript(id));
  const auto folder = root / "notes" / "Conversations";
  // From here on come near misses, each wrong in one respect: letter case of the id, version
  // digit, case of the extension, a different extension, a directory, and a link. The link's
  // target is a valid conversation, so it is the link itself that keeps it out.
  test::write_file(folder / "A0000000-0000-4000-B000-000000000000.md", "upper");
  test::write_file(folder / "a0000000-0000-5000-b000-000000000000.md", "version 5");
  test::write_file(folder / "b0000000-0000-4000-b000-000000000000.MD", "upper extension");
  test::write_file(folder / "c0000000-0000-4000-b000-000000000000.markdown", "markdown");
  fs::create_directories(folder / "d0000000-0000-4000-b000-000000000000.md");
  fs::create_symlink(folder / (ids[0] + ".md"), folder / "e0000000-0000-4000-b000-000000000000.md");

  auto listed = list(owner, false);
  ASSERT_TRUE(listed.ok()) << listed.error().dump();
  std::vector<std::string> expected;
  for (const char* id : {"00000000-0000-4000-a000-000000000000", "a0000000-0000-4000-b000-000000000000",
                         "f0000000-0000-4000-8000-000000000000"})
    expected.push_back((folder / (std::string(id) + ".md")).string());
  // JSON arrays compare in order, so this checks the sorting by path as well as the selection.
  EXPECT_EQ((*listed)["paths"], Json(expected));
  // Three keys for three paths: the skipped entries must not appear here either.
  ASSERT_EQ((*listed)["revisions"].size(), 3u);
  // Revisions are keyed by the full path string, the same text as in `paths`. The token is 64
  // lowercase hexadecimal digits.
  const std::string token = (*listed)["revisions"][expected[0]];
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  // Both the access and the modification time become 1000 seconds after the epoch while the bytes
  // stay the same. The token must change all the same, so it cannot rest on content alone.
  struct timeval times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimes(expected[0].c_str(), times), 0);
  EXPECT_NE((*list(owner, false))["revisions"][expected[0]], token);
}

TEST_F(ConversationDirectory, RefusesWhatIsNotARealOwnerOrFolder) {
  auto owner = make_owner();
  const auto folder = root / "notes" / "Conversations";
  fs::create_directories(root / "elsewhere");
  // The link leads to a real directory inside the granted workspace, so the refusal is about the
  // link and not about access.
  fs::create_symlink(root / "elsewhere", folder);
  const auto not_real = test::invalid("A conversation directory must be a real directory, not a symbolic link");
  EXPECT_EQ(test::error_of(list(owner, false)), not_real);
  EXPECT_EQ(test::error_of(list(owner, true)), not_real);
  // fs::remove deletes the link and not its target, which frees the name for the plain file that
  // follows.
  fs::remove(folder);
  test::write_file(folder, "a file");
  EXPECT_EQ(test::error_of(list(owner, true)), not_real);
  // The name has to be free again, since write_conversation creates a directory there.
  fs::remove(folder);

  const auto transcript_owner = test::invalid("Select the saved owner document, not a conversation transcript");
  auto conversation = write_conversation("notes", test::kId, test::ready_transcript());
  EXPECT_EQ(test::error_of(list(conversation, false)), transcript_owner);
  // This transcript lies outside any Conversations folder, so the path gives nothing away and its
  // content has to.
  test::write_file(root / "marked.md", test::ready_transcript());
  EXPECT_EQ(test::error_of(list(root / "marked.md", false)), transcript_owner);
  // A plain note inside a managed Conversations folder, with another extension.
  test::write_file(folder / "plain.mdlock", "x");
  EXPECT_EQ(test::error_of(list(folder / "plain.mdlock", false)), transcript_owner);

  // An ordinary file of the wrong type gets a different message from a transcript.
  test::write_file(root / "plain.txt", "text");
  EXPECT_EQ(test::error_of(list(root / "plain.txt", false)), test::invalid("Resources require a saved Markdown document"));
}

TEST_F(ConversationDirectory, NeedsTheResourceFolderCoveredByAGrant) {
  // A single-file grant covers the document but not its sibling folder.
  test::write_file(world.outside() / "solo.md", "# Solo\n");
  // The grant is made for the canonical path, and the same path is then sent as the owner, so both
  // sides name the file alike.
  const auto solo = fs::canonical(world.outside() / "solo.md");
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::SingleFile, solo).ok());
  auto refused = list(solo, false);
  ASSERT_FALSE(refused.ok());
  // Even a listing that creates nothing needs access to the sibling folder, so the call fails
  // instead of answering with an empty list.
  EXPECT_EQ(refused.error()["code"], "access_denied");
}

TEST_F(ConversationDirectory, AFailedFolderCreationIsReported) {
  auto owner = make_owner();
  // The hook outlives the test body unless it is cleared. The destructor also runs when an ASSERT
  // returns early, so later tests do not inherit the fault.
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  // The hook is given the name of a step and returns an errno value to fail it with. Zero lets the
  // step go ahead.
  set_fs_step_hook([](std::string_view step) { return step == "Create conversations directory" ? EACCES : 0; });
  auto failed = list(owner, true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error()["operation"], "Create conversations directory");
  EXPECT_FALSE(fs::exists(root / "notes" / "Conversations"));
}

TEST_F(ConversationDirectory, AFailedTaskIsAnInvalidArgumentNamingIt) {
  auto owner = make_owner();
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  // This hook throws instead of returning an error number. The exception has to come back as an
  // ordinary error answer, with its text after the name of the task, and must not escape the
  // dispatcher.
  set_fs_step_hook([](std::string_view step) -> int {
    if (step == "Create conversations directory") throw std::runtime_error("disk gone");
    return 0;
  });
  EXPECT_EQ(test::error_of(list(owner, true)), test::invalid("Inspect conversations task: disk gone"));
}

}  // namespace
}  // namespace velmar
