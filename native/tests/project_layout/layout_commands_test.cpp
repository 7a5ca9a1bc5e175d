/*
 * Runs the layout command handlers through the handler table and a real task runtime, and checks
 * the JSON they answer. The fixture registers a grant for the folder above the root, and the
 * handlers consult it through the shared state registry. Each call starts the handler's coroutine
 * on the runtime and waits for its answer, so the tests themselves read as plain sequential code.
 */
#include "project_layout/layout_commands.hpp"

#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <future>

#include "fs/grant_registry.hpp"
#include "fs/revision.hpp"
#include "project_layout/layout_fixture.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/runtime.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using catalogue::CommandId;

// The real task runtime, so the bodies run on the blocking pool as in the app.
class RuntimeContext : public catalogue::CommandContext {
 public:
  RuntimeContext() : runtime_(1, 1) {}
  // Stops the runtime before any member is destroyed, so no running task can reach states_ once it
  // is gone.
  ~RuntimeContext() override { runtime_.shutdown(); }
  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return runtime_; }
  void emit(std::string_view, Json, catalogue::EventTarget) override {}

  // Blocks the calling thread until the coroutine is done, so it must be called from outside the
  // runtime.
  catalogue::Answer run(boost::asio::awaitable<catalogue::Answer> task) {
    // An awaitable can only be moved, so the shared pointer keeps the lambda copyable. The
    // optional gives the result type an empty default state, and the co_return always fills it.
    auto holder = [t = std::make_shared<boost::asio::awaitable<catalogue::Answer>>(std::move(task))]()
        -> boost::asio::awaitable<std::optional<catalogue::Answer>> { co_return co_await std::move(*t); };
    return std::move(*boost::asio::co_spawn(runtime_.tasks(), holder, boost::asio::use_future).get());
  }

 private:
  StateRegistry states_;
  Runtime runtime_;
};

class LayoutCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "config");
    fs::create_directories(tmp / "docs");
    test::make_marked(root / "A -- Project", LayoutMarkerKind::Project, "a");
    auto registry = GrantRegistry::load(tmp / "config", tmp / "docs").value();
    // The grant covers tmp/work, the parent of the root, and that is what authorises the root. The
    // docs folder gets no such grant, which the refusal test relies on.
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Home, tmp / "work").ok());
    ctx.states().manage(registry);
    register_project_layout_handlers(table, [this] { return Result<fs::path, NativeError>(tmp / "config/appstate.json"); });
  }

  catalogue::Answer call(CommandId id, const std::string& root_path) {
    // The arguments are a temporary that lives until the end of this statement. As run() waits for
    // the task, the handler can use them for its whole duration.
    return ctx.run(table.task_handler(id)(ctx, catalogue::CommandArgs(Json{{"rootPath", root_path}}, "main")));
  }

  velmar::test::TempDir tmp;
  fs::path root = tmp / "work/Velmar";
  catalogue::HandlerTable table;
  // Declared last and so destroyed first: the runtime has stopped before the table and the
  // temporary directory go away.
  RuntimeContext ctx;
};

TEST_F(LayoutCommands, ScanAnswersTheMarkerScanOfAnAuthorisedRoot) {
  // The added slash must not show up in the answer, which gives the root's path without it.
  auto answer = call(CommandId::scan_project_layout_markers_v1, root.string() + "/");
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  EXPECT_EQ((*answer)["rootPath"], root.string());
  EXPECT_EQ((*answer)["projects"][0]["id"], "a");
  EXPECT_EQ((*answer)["rootEntryToken"], entry_token(root).value());

  auto refused = call(CommandId::scan_project_layout_markers_v1, "Velmar");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().dump(), R"({"code":"invalid_argument","message":"Path must be absolute"})");
  // The folder exists and its path is absolute, so only the lack of a grant can refuse it.
  EXPECT_EQ(call(CommandId::scan_project_layout_markers_v1, (tmp / "docs").string()).error()["code"], "access_denied");
}

TEST_F(LayoutCommands, RecoveryAnswersTheRootTokenAndClearsSealedLeftovers) {
  // The leftover lies beside the root, in tmp/work, and carries the cleanup prefix derived from
  // that root's path.
  const fs::path sealed = tmp / "work" / (layout_cleanup_prefix(root) + "9-9");
  fs::create_directory(sealed);
  fs::permissions(sealed, fs::perms::owner_all);
  auto answer = call(CommandId::recover_project_layout_transactions_v1, root.string());
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  // The answer is the bare token as a JSON string, not an object.
  EXPECT_EQ(*answer, Json(entry_token(root).value()));
  EXPECT_FALSE(fs::exists(sealed));
}

}  // namespace
}  // namespace velmar::project_layout
