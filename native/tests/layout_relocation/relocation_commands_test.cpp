// The five commands as the page calls them: arguments decoded before any
// work, the root gated, the receipt or the error record answered.
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "catalogue/catalogue.hpp"
#include "catalogue/decode_args.hpp"
#include "fs/grant_registry.hpp"
#include "layout_relocation/relocation_commands.hpp"
#include "layout_relocation/relocation_fixture.hpp"
#include "support/running_context.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
using catalogue::CommandId;

// Runs JSON arguments through decoding and the registered handler, against a real folder tree on
// disk. Each test gets a fresh tree, handler table and context.
class RelocationCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry's own folder lies beside w.base, so the granted area does not contain it.
    fs::create_directories(tmp.path() / "config");
    auto registry = GrantRegistry::load(tmp.path() / "config", tmp.path() / "config").value();
    // The grant is on the folder above the root. A failed assertion here makes gtest skip the test
    // body, so no command runs ungated.
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.base).ok());
    ctx.states().manage(registry);
    // The lambda holds this, which is sound because the table that keeps it is a member of the
    // same fixture. It points the handlers at the world's appstate.json.
    register_layout_relocation_handlers(table, [this] { return Result<fs::path, NativeError>(w.app_state); });
  }

  catalogue::Answer call(CommandId id, Json args) {
    auto decoded = catalogue::decode_args(catalogue::command_entry(id), catalogue::Payload{std::move(args), false}, "main");
    // A decoding failure becomes the answer right here and the handler is never looked up, which
    // is what the malformed-argument test relies on.
    if (!decoded) return catalogue::answer_error_text(std::move(decoded).error());
    // An awaitable can only be moved, so it sits behind a shared pointer; that keeps the lambda
    // below copyable. It may be awaited once.
    auto task = std::make_shared<boost::asio::awaitable<catalogue::Answer>>(
        table.task_handler(id)(ctx, std::move(*decoded)));
    auto holder = [task]() -> boost::asio::awaitable<std::optional<catalogue::Answer>> { co_return co_await std::move(*task); };
    // get() blocks the test thread until the coroutine has finished on the context's runtime, and
    // rethrows whatever it threw. Calls therefore run strictly one after another.
    return std::move(*boost::asio::co_spawn(ctx.runtime().tasks(), holder, boost::asio::use_future).get());
  }

  // The expected revision is that of the untouched app state, so these arguments fit only until
  // the first command commits.
  Json handshake() const {
    return {{"rootPath", w.root.string()},
            {"expectedAppStateRevision", revision_for_bytes(test::kOldState)},
            {"appStateText", test::kNewState},
            {"documentWrites", Json::array()}};
  }

  // Order matters: w builds its tree under tmp, and destruction runs backwards, so the context
  // goes first and the temporary folder last.
  velmar::test::TempDir tmp;
  test::RelocationWorld w{tmp.path()};
  catalogue::HandlerTable table;
  velmar::test::RunningContext ctx;
};

TEST_F(RelocationCommands, EveryCommandAnswersItsReceipt) {
  Json project = handshake();
  // The token is read while the folder is still at its old place. After the rename, w.project and
  // the paths below it, such as w.archived, name nothing, hence moved_project from here on.
  project.update({{"projectId", "a"}, {"expectedEntryToken", w.token(w.project)}, {"newFolderName", "B -- Project"}});
  auto renamed = call(CommandId::relocate_project_directory_v2, project);
  ASSERT_TRUE(renamed.ok()) << renamed.error().dump();
  EXPECT_EQ((*renamed)["project"]["newPath"], (w.root / "B -- Project").string());
  EXPECT_FALSE((*renamed)["project"].contains("projectId"));
  const fs::path moved_project = w.root / "B -- Project";

  // Each commit changes appstate.json, so the revision is read from disk at the time of the call.
  // After the rename the file holds kNewState; the group move expects that revision and leaves
  // {"step":2} for the file move to expect. Build the arguments only once the previous command has
  // answered.
  auto next = [&](const char* state) {
    Json args = handshake();
    args["expectedAppStateRevision"] = revision_for_bytes(test::read_file(w.app_state));
    args["appStateText"] = state;
    return args;
  };
  Json group = next(R"({"step":2})");
  group.update({{"groupId", "g"}, {"expectedEntryToken", w.token(w.group)}, {"projectId", "a"},
                {"expectedParentPath", moved_project.string()}, {"expectedParentEntryToken", w.token(moved_project)}});
  auto grouped = call(CommandId::relocate_group_directory_v2, group);
  ASSERT_TRUE(grouped.ok()) << grouped.error().dump();
  EXPECT_EQ((*grouped)["group"]["projectId"], "a");

  Json file = next(R"({"step":3})");
  // Archived travelled inside the renamed Project, so the destination and its parent token are
  // taken from the new place.
  file.update({{"sourcePath", (w.root / "root.md").string()}, {"destinationPath", (moved_project / "Archived/root.md").string()},
               {"expectedRootEntryToken", w.token(w.root)}, {"expectedEntryToken", w.token(w.root / "root.md")},
               {"expectedDestinationParentPath", (moved_project / "Archived").string()},
               {"expectedDestinationParentEntryToken", w.token(moved_project / "Archived")},
               {"archiveDirection", "archive"}});
  auto archived = call(CommandId::relocate_file_with_app_state_v1, file);
  ASSERT_TRUE(archived.ok()) << archived.error().dump();
  // Only root.md was named in the request; its managed resource folder, root, has to follow it.
  EXPECT_TRUE(fs::is_directory(moved_project / "Archived/root"));

  Json adopt = next(R"({"step":4})");
  // No projectId is given and the parent is the root itself, so the root's token is sent twice,
  // once as root and once as parent.
  adopt.update({{"groupId", "p"}, {"sourcePath", w.plain.string()}, {"folderName", "Plain -- Folder"},
                {"expectedRootEntryToken", w.token(w.root)}, {"expectedParentPath", w.root.string()},
                {"expectedParentEntryToken", w.token(w.root)}});
  auto adopted = call(CommandId::adopt_group_directory_v2, adopt);
  ASSERT_TRUE(adopted.ok()) << adopted.error().dump();
  EXPECT_EQ((*adopted)["entry"]["kind"], "group");

  Json paths = next(R"({"step":5})");
  paths["expectedRootEntryToken"] = w.token(w.root);
  // A write is a positional triple of path, expected revision and new text. The document is
  // addressed where the previous adoption put it, and finalPath below equals that path because
  // this command moves nothing.
  paths["documentWrites"] = Json::array({Json::array({(w.root / "Plain -- Folder/p.md").string(),
                                                      w.revision(w.root / "Plain -- Folder/p.md"), "# p\n"})});
  auto adopted_paths = call(CommandId::adopt_project_layout_paths_v1, paths);
  ASSERT_TRUE(adopted_paths.ok()) << adopted_paths.error().dump();
  EXPECT_EQ((*adopted_paths)["documentWrites"][0]["finalPath"], (w.root / "Plain -- Folder/p.md").string());
  EXPECT_EQ(test::read_file(w.app_state), R"({"step":5})");
}

TEST_F(RelocationCommands, MalformedArgumentsAreRefusedBeforeAnyWork) {
  Json file = handshake();
  // The short tokens match no real entry, but they are strings and so do not keep decoding from
  // reporting archiveDirection.
  file.update({{"sourcePath", (w.root / "root.md").string()}, {"destinationPath", (w.root / "x.md").string()},
               {"expectedRootEntryToken", "r"}, {"expectedEntryToken", "e"},
               {"expectedDestinationParentPath", w.root.string()}, {"expectedDestinationParentEntryToken", "p"},
               {"archiveDirection", "shelve"}});
  auto refused = call(CommandId::relocate_file_with_app_state_v1, file);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "invalid args `archiveDirection` for command `relocate_file_with_app_state_v1`: unknown "
                             "variant `shelve`, expected `archive` or `unarchive`");

  Json paths = handshake();
  paths["expectedRootEntryToken"] = "r";
  // Here the write is an object with a fourth key, extra. The check below compares only the start
  // of the message, leaving the wording after the colon free.
  paths["documentWrites"] = Json::array({{{"path", "/x.md"}, {"expectedRevision", "a"}, {"text", ""}, {"extra", 1}}});
  auto bad_write = call(CommandId::adopt_project_layout_paths_v1, paths);
  ASSERT_FALSE(bad_write.ok());
  EXPECT_TRUE(bad_write.error().get<std::string>().starts_with(
      "invalid args `documentWrites` for command `adopt_project_layout_paths_v1`: "))
      << bad_write.error().dump();
  // Checked once for both refusals: each call carried the matching revision, yet the old bytes are
  // still there.
  EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
}

}  // namespace
}  // namespace velmar::layout_relocation
