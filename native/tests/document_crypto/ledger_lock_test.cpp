// Readers of one document trust ledger in one process take turns at its
// lock file: on a lock clock held still, none of them waits on the clock or
// is refused, so no handle fails for good over a clash with its own process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "document_crypto/ledger_storage.hpp"
#include "document_crypto/trust_world.hpp"
#include "support/held_clock_threads.hpp"
#include "support/temp_dir.hpp"

namespace velmar::document_crypto::test {
namespace {

using namespace std::chrono_literals;

// A keyring holding no items yet: every read finds the ledger not stored.
class EmptyItems final : public SecretItems {
 public:
  Result<std::optional<age::WipedBytes>, SecretItemFault> find(std::string_view) override {
    return std::optional<age::WipedBytes>();
  }
  Result<Ok, SecretItemFault> store(std::string_view, std::string_view, std::span<const unsigned char>,
                                    std::shared_ptr<const void>) override {
    return fail(SecretItemFault{});
  }
  Result<Ok, SecretItemFault> remove(std::string_view, std::shared_ptr<const void>) override { return Ok{}; }
};

TEST(LedgerLock, ReadersInOneProcessTakeTurnsWithoutTheClockMoving) {
  velmar::test::TempDir root;
  const auto dir = root.path() / "config";
  std::filesystem::create_directory(dir);
  ::chmod(dir.c_str(), 0700);
  TrustWorld world;
  const auto clock = std::make_shared<ManualClock>();
  LocalStore store(std::make_shared<EmptyItems>(), dir, trust::LockWait{clock});

  velmar::test::HeldClockThreads<int> threads(clock);
  for (int t = 0; t < 8; ++t)
    threads.start([&] {
      int refused = 0;
      for (int i = 0; i < 20; ++i) {
        auto read = store.read(world.scope, world.local_card.signed_bytes);
        if (!read || read->has_value()) ++refused;
      }
      return refused;
    });
  for (const auto& refused : threads.answers(30s)) {
    ASSERT_TRUE(refused.has_value()) << "a reader waited on the clock for another reader of its own process";
    EXPECT_EQ(*refused, 0);
  }
}

}  // namespace
}  // namespace velmar::document_crypto::test
