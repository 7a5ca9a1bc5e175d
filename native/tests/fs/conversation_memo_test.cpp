// The listing's memory of which files are conversations: found only under
// the very metadata it was given, kept while the table grows, and bounded.
#include "fs/conversation_memo.hpp"

#include <gtest/gtest.h>

namespace velmar {
namespace {

// A device no real file system has, so answers of other listings in the
// process cannot meet these.
struct stat memo_stat(ino_t ino) {
  struct stat st{};
  st.st_dev = static_cast<dev_t>(0xFEEDFACE0000ULL);
  st.st_ino = ino;
  st.st_size = 300;
  st.st_mtim = {1700000000, 5};
  st.st_ctim = {1700000000, 7};
  return st;
}

TEST(ConversationMemo, AnAnswerIsFoundOnlyUnderTheSameMetadata) {
  const struct stat st = memo_stat(1);
  EXPECT_EQ(remembered_conversation(st), std::nullopt);
  remember_conversation(st, true);
  EXPECT_EQ(remembered_conversation(st), true);
  remember_conversation(st, false);
  EXPECT_EQ(remembered_conversation(st), false);

  struct Change {
    const char* what;
    void (*apply)(struct stat&);
  };
  for (const Change& c : {Change{"device", [](struct stat& s) { s.st_dev += 1; }},
                          Change{"inode", [](struct stat& s) { s.st_ino += 1000000; }},
                          Change{"size", [](struct stat& s) { s.st_size += 1; }},
                          Change{"modified seconds", [](struct stat& s) { s.st_mtim.tv_sec += 1; }},
                          Change{"modified nanoseconds", [](struct stat& s) { s.st_mtim.tv_nsec += 1; }},
                          Change{"changed seconds", [](struct stat& s) { s.st_ctim.tv_sec += 1; }},
                          Change{"changed nanoseconds", [](struct stat& s) { s.st_ctim.tv_nsec += 1; }}}) {
    SCOPED_TRACE(c.what);
    struct stat other = st;
    c.apply(other);
    EXPECT_EQ(remembered_conversation(other), std::nullopt);
  }
}

// A listing and a half of 100,000 files stays remembered through every
// growth of the table; far more than that is forgotten, not kept forever.
TEST(ConversationMemo, KeepsLargeListingsAndStaysBounded) {
  constexpr ino_t kListings = 150000;
  for (ino_t ino = 10; ino < 10 + kListings; ++ino) remember_conversation(memo_stat(ino), ino % 3 == 0);
  std::size_t kept = 0;
  for (ino_t ino = 10; ino < 10 + kListings; ++ino) {
    if (auto known = remembered_conversation(memo_stat(ino))) {
      ++kept;
      ASSERT_EQ(*known, ino % 3 == 0) << ino;
    }
  }
  EXPECT_EQ(kept, kListings);
  // A million more: the first ones are gone.
  for (ino_t ino = 10 + kListings; ino < 10 + kListings + 1000000; ++ino) remember_conversation(memo_stat(ino), false);
  std::size_t still = 0;
  for (ino_t ino = 10; ino < 10 + kListings; ++ino) still += remembered_conversation(memo_stat(ino)).has_value();
  EXPECT_LT(still, kListings / 10);
}

}  // namespace
}  // namespace velmar
