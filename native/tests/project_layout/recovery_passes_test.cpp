/*
 * Runs whole recovery passes over a root that has one empty deferred-cleanup folder and one empty
 * lifecycle folder beside it. The passes for organize work and for journals are replaced by
 * lambdas, which note in `seen` when they run and whether those folders still stand, so a vanished
 * folder shows that its stage is over. Failures are brought about through the step hook, and the
 * report is read from stderr.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "fs/fs_step.hpp"
#include "project_layout/deletion_fixture.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/os_error.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

class RecoveryPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& prefix : {layout_cleanup_prefix(w.root), lifecycle_transaction_prefix(w.root)}) {
      fs::create_directory(w.base / (prefix + "1"));
      // Private mode is needed because a prefixed folder open to others is refused when siblings
      // are listed.
      fs::permissions(w.base / (prefix + "1"), fs::perms::owner_all);
    }
  }
  // The lambdas refer to the fixture's members, so they must be dropped before the fixture is
  // destroyed.
  void TearDown() override { set_layout_recovery_passes({}); }

  bool pending(const std::string& prefix) const { return fs::exists(w.base / (prefix + "1")); }

  velmar::test::TempDir tmp;
  test::DeletionWorld w{tmp.path()};
  std::vector<std::string> seen;
};

// Organize work first, then the deferred cleanups, the creations and
// deletions, and last the journals of moves and adoptions.
TEST_F(RecoveryPasses, RunInTheirOrderWithinOneRun) {
  // The first lambda stands in for organize and must still find the cleanup folder; the second
  // stands in for the journals and must find the lifecycle folder gone.
  set_layout_recovery_passes(
      {[&](const fs::path&, const fs::path&) -> Result<Ok, NativeError> {
         seen.push_back(pending(layout_cleanup_prefix(w.root)) ? "organize before cleanups" : "organize late");
         return Ok{};
       },
       [&](const fs::path&, const fs::path&) -> Result<Ok, NativeError> {
         seen.push_back(pending(lifecycle_transaction_prefix(w.root)) ? "journals early" : "journals after lifecycle");
         return Ok{};
       }});
  ASSERT_TRUE(recover_pending_layout_transactions(w.root, w.app_state).ok());
  EXPECT_EQ(seen, (std::vector<std::string>{"organize before cleanups", "journals after lifecycle"}));
}

TEST_F(RecoveryPasses, TheFirstErrorEndsTheRun) {
  // Fails in the first stage, so both folders left standing show that neither later stage ran, and
  // the message comes back unchanged.
  set_layout_recovery_passes({[](const fs::path&, const fs::path&) -> Result<Ok, NativeError> {
                                return fail(NativeError::invalid("organize refused"));
                              },
                              nullptr});
  auto r = recover_pending_layout_transactions(w.root, w.app_state);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "organize refused");
  EXPECT_TRUE(pending(layout_cleanup_prefix(w.root)));
  EXPECT_TRUE(pending(lifecycle_transaction_prefix(w.root)));
}

// A sealed cleanup holds nothing recovery needs: when it cannot be removed,
// or its removal cannot be flushed, the pass says so on one line and goes on
// to the creations, deletions and journals, and a later pass removes it.
TEST_F(RecoveryPasses, ADeferredCleanupThatFailsIsReportedAndNeverStopsThePass) {
  const std::string cleanup = layout_cleanup_prefix(w.root);
  const fs::path sealed = w.base / (cleanup + "1");
  struct Case {
    const char* failing_step;
    std::string line;
    bool removed;
  };
  // A refused removal leaves the folder in place. The sync comes after the removal, so when that
  // fails the folder is already gone, hence `removed` is true.
  const std::vector<Case> cases{
      {"Remove private transaction folder",
       "Velmar: deferred layout cleanup " + sealed.string() + " still failed: " + os_error_text(EIO) + "\n", false},
      {"Sync directory",
       "Velmar: Finish deferred Project-layout cleanup: committed, but its parent directory could not be synced: "
       "Sync directory failed for " +
           w.base.string() + ": " + os_error_text(EIO) + "\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_step);
    // SetUp already made this folder for the first round, and create_directory accepts that; the
    // second round makes it anew, since each round ends with it removed.
    fs::create_directory(sealed);
    fs::permissions(sealed, fs::perms::owner_all);
    fs::create_directory(sealed / "left");
    seen.clear();
    set_layout_recovery_passes({nullptr, [&](const fs::path&, const fs::path&) -> Result<Ok, NativeError> {
                                  seen.push_back("journals");
                                  return Ok{};
                                }});
    testing::internal::CaptureStderr();
    // Each call of the named step fails with EIO, not just the first; 0 lets the other steps
    // through.
    set_fs_step_hook([&](std::string_view step) { return step == c.failing_step ? EIO : 0; });
    auto r = recover_pending_layout_transactions(w.root, w.app_state);
    // Cleared before the checks, as the clean run at the end of the round must be able to remove
    // and sync.
    set_fs_step_hook(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_EQ(pending(cleanup), !c.removed);
    EXPECT_FALSE(pending(lifecycle_transaction_prefix(w.root)));
    // Checked before the second run, which calls the journals lambda again and adds another entry.
    EXPECT_EQ(seen, std::vector<std::string>{"journals"});
    ASSERT_TRUE(recover_pending_layout_transactions(w.root, w.app_state).ok());
    EXPECT_FALSE(pending(cleanup));
  }
}

}  // namespace
}  // namespace velmar::project_layout
