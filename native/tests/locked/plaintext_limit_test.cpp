// A locked file holds at most 32 MiB of plaintext: the writer refuses more
// up front and the reader stops one chunk past the limit.
#include <gtest/gtest.h>

#include "age/age_cli.hpp"
#include "age/age_file.hpp"
#include "age/armor.hpp"
#include "locked/locked_codec.hpp"

namespace velmar::locked {
namespace {

TEST(PlaintextLimit, ExactlyTheLimitOpensAndOneByteMoreIsRefused) {
  test::AgeCli cli;
  const auto identity = age::X25519Identity::from_text(cli.identity_text());
  ASSERT_TRUE(identity.has_value());
  const std::string at_limit(kLockedPlaintextLimit, 'm');

  const auto locked = encrypt(*identity, at_limit);
  ASSERT_TRUE(locked.ok()) << locked.error().text();
  const auto opened = decrypt(*identity, *locked);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_EQ(opened->size(), kLockedPlaintextLimit);
  EXPECT_TRUE(opened->view() == at_limit);

  // One byte more, locked by age itself (our writer would refuse it).
  const auto over = cli.encrypt(at_limit + "!", {cli.recipient_text()}, true);
  ASSERT_TRUE(over.has_value());
  const auto refused = decrypt(*identity, *over);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, NativeError::Code::LimitReached);
  EXPECT_EQ(refused.error().limit, "locked files are limited to 32 MiB");
  // No plaintext is handed back with the failure.
  const auto raw = age::open_age_file(*identity, *over, kLockedPlaintextLimit);
  EXPECT_EQ(raw.failure, age::AgeOpenFailure::OverLimit);
  EXPECT_EQ(raw.plaintext.capacity(), 0u);
}

TEST(PlaintextLimit, WriterRefusesMoreThanTheLimitBeforeEncrypting) {
  const auto identity = age::X25519Identity::generate();
  const auto refused = encrypt(identity, std::string(kLockedPlaintextLimit + 1, 'm'));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, NativeError::Code::LimitReached);
  EXPECT_EQ(refused.error().limit, "locked files are limited to 32 MiB");
}

TEST(PlaintextLimit, ReaderStopsOneChunkPastTheLimitWhateverFollows) {
  // A payload far larger than the limit, with its tail damaged: the reader
  // never gets that far, so it reports the limit, not the damage.
  const auto identity = age::X25519Identity::generate();
  const std::size_t limit = 4 * 64 * 1024;
  auto sealed = *age::seal_age_file({identity.recipient()}, std::string(limit * 4, 'q'));
  sealed.back() ^= 1;
  const auto opened = age::open_age_file(identity, sealed, limit);
  EXPECT_EQ(opened.failure, age::AgeOpenFailure::OverLimit);
  EXPECT_EQ(opened.plaintext.size(), 0u);
  // Within the limit the same damage is found.
  EXPECT_EQ(age::open_age_file(identity, sealed, limit * 4).failure, age::AgeOpenFailure::Damaged);
}

TEST(PlaintextLimit, DamagedArmourPastTheLimitStillMakesTheFileDamaged) {
  // Unlike a damaged payload, armour that does not close properly spoils the
  // whole file, wherever the fault lies.
  const auto identity = age::X25519Identity::generate();
  const std::size_t limit = 4 * 64 * 1024;
  std::string armoured;
  age::append_armored(armoured, *age::seal_age_file({identity.recipient()}, std::string(limit * 4, 'q')));
  EXPECT_EQ(age::open_age_file(identity, armoured, limit).failure, age::AgeOpenFailure::OverLimit);
  const auto opened = age::open_age_file(identity, armoured + "x\n", limit);
  EXPECT_EQ(opened.failure, age::AgeOpenFailure::Damaged);
  EXPECT_EQ(opened.plaintext.capacity(), 0u);
}

}  // namespace
}  // namespace velmar::locked
