// Each move and adoption, and the recovery of every stop of it, runs once in
// a child under strace; the recorded calls must flush each change before
// anything relies on it, so a power cut leaves only what recovery handles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "layout_relocation/relocation_fixture.hpp"
#include "project_layout/crash_points.hpp"
#include "project_layout/recovery_gate.hpp"
#include "fs/fs_step.hpp"
#include "support/durability_trace.hpp"
#include "support/temp_dir.hpp"
#include "support/traced_flushes.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
using test::Move;

constexpr const char* kMoveVariable = "VELMAR_RELOCATION_DURABILITY_MOVE";
constexpr const char* kDirVariable = "VELMAR_RELOCATION_DURABILITY_DIR";
constexpr const char* kRollbackVariable = "VELMAR_RELOCATION_ROLLBACK_DIR";

const std::map<std::string, Move> kTracedMoves{
    {"rename-project", Move::RenameProject},     {"group-into-project", Move::GroupIntoProject},
    {"group-to-root", Move::GroupToRoot},        {"file-to-root", Move::FileToRoot},
    {"file-into-group", Move::FileIntoGroup},    {"file-into-project", Move::FileIntoProject},
    {"archive", Move::Archive},                  {"unarchive", Move::Unarchive},
    {"adopt-at-root", Move::AdoptAtRoot},        {"adopt-paths", Move::AdoptPaths},
};

// Marks where a checked stretch begins and ends in the record.
void mark_trace(const char* marker) {
  const int fd = ::open(marker, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

template <class Body>
void traced_stretch(Body&& body) {
  mark_trace(velmar::test::kTraceBegin);
  body();
  mark_trace(velmar::test::kTraceEnd);
}

TEST(RelocationDurability, TracedMove) {
  const char* name = std::getenv(kMoveVariable);
  const char* dir = std::getenv(kDirVariable);
  if (!name || !dir) GTEST_SKIP() << "runs only inside the durability check below";
  project_layout::test::RecoveryGate gate{fs::path(dir)};
  const Move move = kTracedMoves.at(name);
  test::RelocationWorld whole(gate.runs() / "whole");
  traced_stretch([&] { EXPECT_EQ(whole.run(move), ""); });
  // The stops are made several worlds to a grandchild; each recovery is traced.
  std::size_t made = 0;
  project_layout::test::for_each_crash_point(
      [&] { return test::RelocationWorld(gate.runs() / std::to_string(++made)); },
      [&](const test::RelocationWorld& w) { return std::function<std::string()>([&w, move] { return w.run(move); }); },
      [&](const test::RelocationWorld& w, const project_layout::test::CrashRun&, std::size_t) {
        traced_stretch([&] { EXPECT_EQ(gate.recover(w.root, w.app_state), ""); });
      },
      [](const test::RelocationWorld&, const project_layout::test::CrashRun&) {}, 8);
}

// This test program again under strace, on the named move.
std::vector<std::string> trace_move(const std::string& move, const fs::path& dir, std::string& why_not) {
  return velmar::test::trace_this_program("RelocationDurability.TracedMove",
                                          {{kMoveVariable, move}, {kDirVariable, dir.string()}}, dir / "trace.txt", why_not);
}

bool in_private_folder(const fs::path& p) {
  for (const auto& part : p)
    if (part.string().starts_with(".velmar-layout-")) return true;
  return false;
}

class RelocationDurabilityCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(RelocationDurabilityCheck, FlushesEveryChangeBeforeAnythingReliesOnIt) {
  if (::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  std::string why_not;
  const auto lines = trace_move(GetParam(), tmp.path(), why_not);
  ASSERT_EQ(why_not, "");
  const auto report = velmar::test::check_durability(lines, tmp.path() / "runs", in_private_folder);
  EXPECT_GT(report.windows, 10u);
  EXPECT_EQ(report.faults, std::vector<std::string>{});
  std::printf("%s: %zu stretches, %zu calls checked for flush order\n", GetParam(), report.windows, report.calls);
}

// A folder move whose app-state commit fails once the folder has moved, so
// it is rolled back and the rollback flushed.
TEST(RelocationDurability, TracedRollback) {
  const char* dir = std::getenv(kRollbackVariable);
  if (!dir) GTEST_SKIP() << "runs only inside the rollback flush check below";
  for (const Move move : {Move::RenameProject, Move::GroupIntoProject}) {
    test::RelocationWorld w(fs::path(dir) / std::to_string(static_cast<int>(move)));
    bool moved = false;
    set_fs_step_hook([&](std::string_view step) {
      if (step == "Rename without replacement") moved = true;
      return moved && step == "Write temporary file" ? EIO : 0;
    });
    std::string answer;
    traced_stretch([&] { answer = w.run(move); });
    set_fs_step_hook({});
    EXPECT_NE(answer.find("were rolled back"), std::string::npos) << answer;
  }
}

// A write-back error that another flush of the file system took in first
// is answered only to descriptors opened before it: each rollback's flush is
// made on one opened before the move's first write.
TEST(RelocationRollbackFlush, IsMadeOnADescriptorOpenedBeforeTheMovesFirstWrite) {
  if (::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  std::string why_not;
  const auto lines = velmar::test::trace_this_program("RelocationDurability.TracedRollback",
                                                      {{kRollbackVariable, tmp.path().string()}},
                                                      tmp.path() / "trace.txt", why_not,
                                                      "syncfs,openat,fcntl,renameat2,write");
  ASSERT_EQ(why_not, "");
  std::size_t flushes = 0;
  std::optional<std::size_t> first_change;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find(velmar::test::kTraceBegin) != std::string::npos) first_change.reset();
    // The first write or rename of each move, its journal's included: a
    // rewritten document's bytes are written in the private folder, then
    // renamed into the library.
    const bool changes = line.find(" renameat2(") != std::string::npos || line.find(" write(") != std::string::npos;
    if (!first_change && changes && line.find(tmp.path().string()) != std::string::npos) first_change = i;
    if (line.find(" syncfs(") == std::string::npos) continue;
    ++flushes;
    ASSERT_TRUE(first_change) << "a flush before any change: " << line;
    const auto opened = velmar::test::opened_at(lines, i, "syncfs");
    ASSERT_TRUE(opened) << "no open found for " << line;
    EXPECT_LT(*opened, *first_change) << lines[*opened] << "\n" << lines[*first_change] << "\n" << line;
  }
  EXPECT_EQ(flushes, 2u) << lines.size() << " lines recorded";
}

INSTANTIATE_TEST_SUITE_P(Moves, RelocationDurabilityCheck,
                         ::testing::Values("rename-project", "group-into-project", "group-to-root", "file-to-root",
                                           "file-into-group", "file-into-project", "archive", "unarchive",
                                           "adopt-at-root", "adopt-paths"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace velmar::layout_relocation
