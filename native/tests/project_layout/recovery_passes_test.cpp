#include <gtest/gtest.h>

#include "project_layout/deletion_fixture.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

class RecoveryPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& prefix : {layout_cleanup_prefix(w.root), lifecycle_transaction_prefix(w.root)}) {
      fs::create_directory(w.base / (prefix + "1"));
      fs::permissions(w.base / (prefix + "1"), fs::perms::owner_all);
    }
  }
  void TearDown() override { set_layout_recovery_passes({}); }

  bool pending(const std::string& prefix) const { return fs::exists(w.base / (prefix + "1")); }

  velmar::test::TempDir tmp;
  test::DeletionWorld w{tmp.path()};
  std::vector<std::string> seen;
};

// Organize work first, then the deferred cleanups, the creations and
// deletions, and last the journals of moves and adoptions.
TEST_F(RecoveryPasses, RunInTheirOrderWithinOneRun) {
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

}  // namespace
}  // namespace velmar::project_layout
