/*
 * Deletes a Project and then a nested Group through the handler table and checks the JSON answers.
 * call() builds the arguments from the world's own request, runs the handler on the running
 * context and waits for its answer. Tokens are read from disk at each call, but the expected app
 * state is fixed to kStateBefore, so the test has to write that text back between two deletions.
 */
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <future>

#include "catalogue/handler_table.hpp"
#include "fs/grant_registry.hpp"
#include "project_layout/deletion_fixture.hpp"
#include "project_layout/layout_commands.hpp"
#include "support/running_context.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using catalogue::CommandId;
using test::Target;

class DeleteCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"config", "docs"}) fs::create_directories(tmp / d);
    auto registry = GrantRegistry::load(tmp / "config", tmp / "docs").value();
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.base).ok());
    ctx.states().manage(registry);
    register_project_layout_handlers(table, [this] { return Result<fs::path, NativeError>(w.app_state); });
  }

  // `id_key` is there because the two commands name their id differently, projectId and groupId.
  // An empty `root_token` stands for the root's current token; another value replaces it to make a
  // stale request.
  catalogue::Answer call(CommandId id, const char* id_key, Target t, std::string root_token = "") {
    const auto r = w.request(t);
    Json args{{"rootPath", w.root.string()},
              {id_key, r.id},
              {"expectedRootEntryToken", root_token.empty() ? r.expected_root_entry_token : root_token},
              {"expectedEntryToken", r.expected_entry_token},
              {"expectedAppStateRevision", r.expected_app_state_revision},
              {"appStateText", r.app_state_text}};
    auto task = std::make_shared<boost::asio::awaitable<catalogue::Answer>>(
        table.task_handler(id)(ctx, catalogue::CommandArgs(nlohmann::json::parse(args.dump()), "main")));
    // A future needs a default-constructible value.
    auto holder = [task]() -> boost::asio::awaitable<std::optional<catalogue::Answer>> {
      co_return co_await std::move(*task);
    };
    return std::move(*boost::asio::co_spawn(ctx.runtime().tasks(), holder, boost::asio::use_future).get());
  }

  velmar::test::TempDir tmp;
  test::DeletionWorld w{tmp.path()};
  catalogue::HandlerTable table;
  velmar::test::RunningContext ctx;
};

TEST_F(DeleteCommands, DeleteAProjectThenAGroupThroughTheirCommands) {
  auto project = call(CommandId::delete_project_directory_v2, "projectId", Target::Project);
  ASSERT_TRUE(project.ok()) << project.error().dump();
  EXPECT_EQ((*project)["project"]["deletedPath"], w.folder(Target::Project).string());
  // The answer carries the root's token as it is after the deletion, so it is compared with one
  // read now.
  EXPECT_EQ((*project)["rootEntryToken"], w.token(w.root));
  EXPECT_FALSE(project->contains("cleanupPendingPath"));

  // The page's state moved on with the first deletion.
  test::write_file(w.app_state, test::kStateBefore);
  // Only the root token is wrong here, so the conflict comes from it.
  auto stale = call(CommandId::delete_group_directory_v2, "groupId", Target::NestedGroup, std::string(64, 'a'));
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error()["code"], "revision_conflict");
  // The same deletion with the current token goes through, so the refused call left the folder in
  // place.
  auto group = call(CommandId::delete_group_directory_v2, "groupId", Target::NestedGroup);
  ASSERT_TRUE(group.ok()) << group.error().dump();
  EXPECT_EQ((*group)["group"]["kind"], "group");
  EXPECT_FALSE(fs::exists(w.folder(Target::NestedGroup)));
}

}  // namespace
}  // namespace velmar::project_layout
