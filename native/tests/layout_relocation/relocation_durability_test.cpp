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
#include "support/durability_trace.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
using test::Move;

constexpr const char* kMoveVariable = "VELMAR_RELOCATION_DURABILITY_MOVE";
constexpr const char* kDirVariable = "VELMAR_RELOCATION_DURABILITY_DIR";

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
