// Organize run once in a child under strace: the recovery copy's flush,
// which goes on while the journal is written and both trees are looked at,
// begins after the old app state beside the copy is written and has
// finished before the sentinel that lets recovery put the copy back is set
// on the library, so a power cut never leaves a sentinel over a copy that
// is not on the device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "organize/mutation_sentinel.hpp"
#include "organize/organize_fixture.hpp"
#include "organize/recovery_copy.hpp"
#include "support/durability_trace.hpp"
#include "support/temp_dir.hpp"

namespace velmar::organize {
namespace {

constexpr const char* kWorldVariable = "VELMAR_FLUSH_ORDER_WORLD";

TEST(OrganizeFlushOrder, TracedOrganize) {
  const char* dir = std::getenv(kWorldVariable);
  if (!dir) GTEST_SKIP() << "runs only inside the flush-order check below";
  test::OrganizeWorld w{dir};
  // Another program's unwritten data on the same file system, which the
  // copy's flush writes out too: it ends well after the checks would.
  test::write_file(w.base.parent_path() / "busy.bin", std::string(64u << 20, 'x'));
  EXPECT_EQ(w.run(w.request()), "");
}

TEST(OrganizeFlushOrder, TheRecoveryCopyIsOnTheDeviceBeforeTheSentinelIsSet) {
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  velmar::test::TempDir tmp;
  std::string why_not;
  const auto lines = velmar::test::trace_this_program("OrganizeFlushOrder.TracedOrganize",
                                                      {{kWorldVariable, (tmp.path() / "world").string()}},
                                                      tmp.path() / "record", why_not, "syncfs,fsetxattr,write");
  ASSERT_EQ(why_not, "");
  // The first flush to end is the copy's (the library's own comes after its
  // changes); a flush on another thread ends on a "resumed" line. The old
  // app state beside the copy is written unflushed, before that flush began.
  std::optional<std::size_t> state_written, began, flushed, sentinel;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!state_written && line.find("write(") != std::string::npos &&
        line.find(std::string(kAppStateCopyName) + ">") != std::string::npos)
      state_written = i;
    if (!began && line.find("syncfs(") != std::string::npos) began = i;
    const bool ended = line.find("<... syncfs resumed>") != std::string::npos ||
                       (line.find("syncfs(") != std::string::npos && line.find("<unfinished") == std::string::npos);
    if (!flushed && ended) flushed = i;
    if (!sentinel && line.find("fsetxattr(") != std::string::npos && line.find(kSentinelPrefix) != std::string::npos)
      sentinel = i;
  }
  ASSERT_TRUE(state_written && began && flushed && sentinel) << lines.size() << " lines recorded";
  EXPECT_LT(*state_written, *began) << lines[*state_written] << "\n" << lines[*began];
  EXPECT_LT(*flushed, *sentinel) << lines[*flushed] << "\n" << lines[*sentinel];
}

}  // namespace
}  // namespace velmar::organize
