// An import run once in a child under strace, with another program's
// unwritten data on the same file system. That file system is written out
// from the start of the import, while the stage is written; the stage's own
// flush begins after its last write; both have ended before the rename that
// publishes the imported folder: a power cut never leaves a published
// import whose notes are not on the device. The stage's flush and the
// published folder's are made on descriptors opened before what they
// answer for, and the published folder's entry is on the device before
// the app state names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/durability_trace.hpp"
#include "support/temp_dir.hpp"
#include "support/traced_flushes.hpp"
#include "transfer/transfer_world.hpp"

namespace velmar::test {
namespace {

constexpr const char* kTracedVariable = "VELMAR_IMPORT_FLUSH_ORDER";
constexpr const char* kStage = "/.velmar-import-";        // a path inside the stage
constexpr const char* kStageName = "\".velmar-import-";  // the stage's own name

class ImportFlushOrder : public TransferWorld {};

TEST_F(ImportFlushOrder, TracedImport) {
  if (!std::getenv(kTracedVariable)) GTEST_SKIP() << "runs only inside the flush-order check below";
  std::vector<fs::path> docs;
  for (int i = 0; i < 40; ++i) docs.push_back(document("F" + std::to_string(i % 4) + "/n" + std::to_string(i) + ".md", "# n\n"));
  const std::string state = R"({"schemaVersion":1,"data":{}})";
  auto exported = call("export_transfer_archive_v1", export_payload("Traced.velmar", state, docs));
  ASSERT_TRUE(exported.ok()) << exported.error().dump();
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Traced.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  // Another program's data beside, which the early write-out takes in.
  write_file(imports.parent_path() / "busy.bin", std::string(64u << 20, 'x'));
  auto receipt = call("apply_transfer_archive_v1", {{"archivePath", (archives / "Traced.velmar").string()},
                                                    {"expectedArchiveRevision", (*inspected)["archiveRevision"]},
                                                    {"destinationParent", imports.string()}});
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
}

TEST(ImportFlushOrderCheck, TheStagesNotesAreOnTheDeviceBeforeTheRenamePublishesThem) {
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  TempDir tmp;
  std::string why_not;
  const auto lines = trace_this_program("ImportFlushOrder.TracedImport", {{kTracedVariable, "1"}}, tmp.path() / "record",
                                        why_not, "syncfs,fsync,write,renameat,renameat2,openat,fcntl,mkdirat");
  ASSERT_EQ(why_not, "");
  const auto publish = first_line(lines, "renameat2", kStageName);
  const auto first_write = first_line(lines, "write", kStage);
  std::optional<std::size_t> last_write;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(" write(") != std::string::npos && lines[i].find(kStage) != std::string::npos) last_write = i;
  ASSERT_TRUE(publish && first_write && last_write) << lines.size() << " lines recorded";
  // The stage's flush is shown as the stage, the write-out as the folder
  // the import goes into.
  const auto stage_flush = first_flush(lines, "syncfs", {kStage});
  const auto write_out = first_flush(lines, "syncfs", {"/imports>"});
  ASSERT_TRUE(stage_flush && stage_flush->ended) << "no flush of the stage recorded";
  ASSERT_TRUE(write_out && write_out->ended) << "no early write-out of the import's file system recorded";
  EXPECT_LT(write_out->began, *first_write) << lines[write_out->began] << "\n" << lines[*first_write];
  EXPECT_LT(*last_write, stage_flush->began) << lines[*last_write] << "\n" << lines[stage_flush->began];
  EXPECT_LT(*stage_flush->ended, *publish) << lines[*stage_flush->ended] << "\n" << lines[*publish];
  EXPECT_LT(*write_out->ended, *publish) << lines[*write_out->ended] << "\n" << lines[*publish];

  // A write-back error another flush of the file system took in first is
  // answered only to descriptors opened before the writes.
  std::optional<std::size_t> first_change;
  for (std::size_t i = 0; i < lines.size() && !first_change; ++i)
    if ((lines[i].find(" mkdirat(") != std::string::npos || lines[i].find(" write(") != std::string::npos) &&
        lines[i].find(kStage) != std::string::npos)
      first_change = i;
  const auto stage_flush_opened = opened_at(lines, stage_flush->began, "syncfs");
  ASSERT_TRUE(first_change && stage_flush_opened) << lines[stage_flush->began];
  EXPECT_LT(*stage_flush_opened, *first_change) << lines[*stage_flush_opened] << "\n" << lines[*first_change];

  // The folder the rename changed is flushed after it, and before the app
  // state names the import.
  std::optional<std::size_t> published_flush;
  for (std::size_t i = *publish; i < lines.size() && !published_flush; ++i)
    if (lines[i].find(" fsync(") != std::string::npos && lines[i].find("/imports>") != std::string::npos)
      published_flush = i;
  const auto state_named = first_line(lines, "renameat", "\"appstate.json\"");
  ASSERT_TRUE(published_flush && state_named) << "no flush of the folder the import is published in recorded";
  EXPECT_LT(*published_flush, *state_named) << lines[*published_flush] << "\n" << lines[*state_named];
  const auto published_flush_opened = opened_at(lines, *published_flush, "fsync");
  ASSERT_TRUE(published_flush_opened) << lines[*published_flush];
  EXPECT_LT(*published_flush_opened, *publish) << lines[*published_flush_opened] << "\n" << lines[*publish];
}

}  // namespace
}  // namespace velmar::test
