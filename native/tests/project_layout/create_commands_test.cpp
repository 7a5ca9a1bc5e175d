/*
 * Runs the create commands through the handler table and checks the JSON answers they give. SetUp
 * loads a grant registry, grants the workspace folder and gives the handlers the app-state path of
 * the test world; call() then starts a handler as a coroutine on the running context and blocks
 * until its answer is there. The world on disk carries over between calls within one test, so a
 * later call must expect the app state an earlier one wrote.
 */
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <future>

#include "fs/grant_registry.hpp"
#include "project_layout/creation_fixture.hpp"
#include "project_layout/layout_commands.hpp"
#include "support/running_context.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using catalogue::CommandId;

class CreateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "config");
    auto registry = GrantRegistry::load(tmp / "config", tmp / "config").value();
    // The world's root is tmp/work/Velmar, so a grant on tmp/work covers it, while tmp/config
    // stays outside and serves the refusal test.
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, tmp / "work").ok());
    ctx.states().manage(registry);
    register_project_layout_handlers(table, [this] { return Result<fs::path, NativeError>(w.app_state); });
  }

  catalogue::Answer call(CommandId id, Json args) {
    // An awaitable can only be moved; the shared pointer keeps the holder lambda copyable and the
    // task alive until it is awaited.
    auto task = std::make_shared<boost::asio::awaitable<catalogue::Answer>>(
        table.task_handler(id)(ctx, catalogue::CommandArgs(std::move(args), "main")));
    // The future needs a default-constructible value.
    auto holder = [task]() -> boost::asio::awaitable<std::optional<catalogue::Answer>> { co_return co_await std::move(*task); };
    return std::move(*boost::asio::co_spawn(ctx.runtime().tasks(), holder, boost::asio::use_future).get());
  }

  velmar::test::TempDir tmp;
  test::CreationWorld w{tmp.path()};
  catalogue::HandlerTable table;
  velmar::test::RunningContext ctx;
};

TEST_F(CreateCommands, BothCreationsAnswerTheirReceipts) {
  auto project = call(CommandId::create_project_directory_v2,
                      {{"rootPath", w.root.string()}, {"projectId", "p"}, {"folderName", "P -- Project"},
                       {"expectedRootEntryToken", w.token(w.root)},
                       {"expectedAppStateRevision", revision_for_bytes(test::kOldState)},
                       {"appStateText", test::kNewState}});
  ASSERT_TRUE(project.ok()) << project.error().dump();
  EXPECT_EQ((*project)["entry"]["kind"], "project");
  EXPECT_EQ((*project)["appStateRevision"], revision_for_bytes(test::kNewState));

  // The project creation left kNewState on disk, so this call expects that revision and writes
  // kOldState back. The root token is read again here because the new Project folder changed the
  // root.
  auto group = call(CommandId::create_group_directory_v2,
                    {{"rootPath", w.root.string()}, {"groupId", "g"}, {"folderName", "G -- Folder"}, {"projectId", "a"},
                     {"expectedRootEntryToken", w.token(w.root)}, {"expectedParentPath", w.project.string()},
                     {"expectedParentEntryToken", w.token(w.project)},
                     {"expectedAppStateRevision", revision_for_bytes(test::kNewState)},
                     {"appStateText", test::kOldState}});
  ASSERT_TRUE(group.ok()) << group.error().dump();
  EXPECT_EQ((*group)["entry"]["projectId"], "a");
  EXPECT_TRUE(fs::is_directory(w.project / "G -- Folder"));
}

TEST_F(CreateCommands, RefusalsAnswerTheErrorRecord) {
  // The token and revision are made up too, yet the answer must be access_denied: the ungranted
  // root has to be reported, not a stale token.
  auto refused = call(CommandId::create_project_directory_v2,
                      {{"rootPath", (tmp / "config").string()}, {"projectId", "p"}, {"folderName", "P -- Project"},
                       {"expectedRootEntryToken", "x"}, {"expectedAppStateRevision", "y"}, {"appStateText", "{}"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()["code"], "access_denied");
}

}  // namespace
}  // namespace velmar::project_layout
