// A folder inside a grant that another program keeps exchanging with a link
// to an outside folder: whatever the commands answer, nothing outside the
// grant may ever be read, created, replaced or moved.
#include <gtest/gtest.h>

#include <optional>

#include "fs/file_fixture.hpp"
#include "fs/revision.hpp"
#include "fs/tree_snapshot.hpp"
#include "support/exchange_loop.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::tree_snapshot;
using test::write_file;

// At 14 bytes the marker differs in length from the 6 bytes of "inside", so even a reported size
// tells which side was reached.
constexpr const char* kMarker = "OUTSIDE-MARKER";
constexpr int kRounds = 150;

class SwappedParent : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = world.load();
    // The grant covers this folder only. The outside folder is never granted, so reaching it would
    // be an escape.
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
    ctx.states().manage(registry);
    root = fs::canonical(world.granted());
    outside = fs::canonical(world.outside());
    fs::create_directory(root / "sub");
    // The same names on both sides, so an escape shows as a change outside.
    write_file(root / "sub" / "in.md", "inside");
    write_file(outside / "in.md", kMarker);
    write_file(outside / "only-outside.md", kMarker);
    // Each round uses up one file to move and one to rename, so there is a fresh pair for every
    // round.
    for (int i = 0; i < kRounds; ++i) {
      write_file(root / "sub" / ("m" + std::to_string(i) + ".md"), "inside");
      write_file(outside / ("m" + std::to_string(i) + ".md"), kMarker);
      write_file(root / "sub" / ("r" + std::to_string(i) + ".md"), "inside");
      write_file(outside / ("r" + std::to_string(i) + ".md"), kMarker);
    }
    // The link lies inside the grant, beside sub, so exchanging the two names makes sub lead
    // outside at one moment and inside at the next.
    fs::create_directory_symlink(outside, root / "link");
  }

  // A refusal becomes a null value, since any command may rightly be refused when it meets the
  // link. Callers then count only answers that show something from outside.
  Json call(const std::string& name, Json payload) {
    auto a = commands.call(ctx, name, std::move(payload));
    return a.ok() ? *a : Json();
  }

  test::FileWorld world;
  std::shared_ptr<GrantRegistry> registry;
  fs::path root, outside;
  test::Commands commands;
  test::RunningContext ctx;  // last: its runtime stops first
};

// Whether a command succeeds depends on the moment of the exchange, so success is not asserted.
// The test holds only that no answer shows outside content and that the outside tree ends as it
// began.
TEST_F(SwappedParent, NothingOutsideIsReadOrWritten) {
  const auto before = tree_snapshot(outside);
  const std::string sub = (root / "sub").string(), link = (root / "link").string();
  // Stopped and joined however the test ends.
  std::optional<test::ExchangeLoop> swapper(std::in_place, sub, link);

  const std::string inside_rev = revision_for_bytes("inside");
  int outside_reads = 0, outside_names = 0;
  for (int i = 0; i < kRounds; ++i) {
    const std::string n = std::to_string(i);
    const Json read = call("read_text_file_with_revision", {{"path", sub + "/in.md"}});
    outside_reads += read.is_object() && read.value("text", "") == kMarker;
    // No such file exists in the real sub, so any answer other than a refusal came from outside.
    outside_reads += !call("read_text_file_with_revision", {{"path", sub + "/only-outside.md"}}).is_null();
    outside_reads += call("path_exists_v2", {{"path", sub + "/only-outside.md"}}) == Json(true);
    const Json sizes = call("file_sizes_v1", {{"paths", {sub + "/in.md", sub + "/only-outside.md"}}});
    // A size of 14 for in.md, or any size for the second file, means that the outside folder was
    // looked at.
    outside_reads += sizes.is_array() && (sizes[0] == Json(std::string_view(kMarker).size()) || !sizes[1].is_null());
    call("create_text_file_exclusive", {{"path", sub + "/c" + n + ".md"}, {"contents", "created"}});
    call("write_text_file_with_revision", {{"path", sub + "/in.md"}, {"contents", "inside"},
                                           {"precondition", {{"kind", "match"}, {"revision", inside_rev}}}});
    call("write_text_file_with_revision", {{"path", sub + "/w" + n + ".md"}, {"contents", "written"},
                                           {"precondition", {{"kind", "absent"}}}});
    call("rename_entry_v2", {{"path", sub + "/r" + n + ".md"}, {"newName", "renamed" + n + ".md"}});
    // The pair of moves tries the exchanged folder first as source and then as destination. The
    // second has something to move only if the first succeeded.
    call("move_entry_v2", {{"path", sub + "/m" + n + ".md"}, {"destinationPath", (root / ("moved" + n + ".md")).string()}});
    call("move_entry_v2", {{"path", (root / ("moved" + n + ".md")).string()}, {"destinationPath", sub + "/back" + n + ".md"}});
    call("create_directory_v2", {{"path", sub + "/d" + n}});
    const Json listed = call("read_directory_v2", {{"path", sub}, {"includeHidden", true}});
    // A refused listing is null and gives no rounds here, so only real listings are searched.
    for (const auto& node : listed) outside_names += node.value("name", "") == "only-outside.md";
  }
  // Read before the reset, which destroys the swapper along with its count.
  const long swaps = swapper->swaps();
  swapper.reset();  // the tree holds still while it is compared
  // More than 150 exchanges in 150 rounds shows that the folder really was changing. Without this,
  // the checks below could pass with hardly any exchange.
  EXPECT_GT(swaps, kRounds);
  EXPECT_EQ(outside_reads, 0);
  EXPECT_EQ(outside_names, 0);
  // Catches what the answers cannot show, such as a file created, replaced or moved outside by a
  // command whose result was ignored.
  EXPECT_EQ(tree_snapshot(outside), before);
}

}  // namespace
}  // namespace velmar
