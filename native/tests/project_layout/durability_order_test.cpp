// Each layout transaction, and its recovery after a stop at every step, runs
// once in a child under strace; the recorded calls must flush each change
// before anything relies on it, so a power cut leaves only what recovery
// already handles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "project_layout/crash_points.hpp"
#include "project_layout/creation_fixture.hpp"
#include "project_layout/deletion_fixture.hpp"
#include "project_layout/recovery_gate.hpp"
#include "support/durability_trace.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOperationVariable = "VELMAR_DURABILITY_OPERATION";
constexpr const char* kDirectoryVariable = "VELMAR_DURABILITY_DIR";

// Marks where the checked stretch begins and ends in the record.
void mark(const char* marker) {
  const int fd = ::open(marker, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

template <class Body>
void traced(Body&& body) {
  mark(velmar::test::kTraceBegin);
  body();
  mark(velmar::test::kTraceEnd);
}

std::string text_of(const auto& result) { return result ? std::string() : result.error().text(); }

using test::Made;

// Stops the operation at each of its steps in grandchildren, several worlds
// to each, then traces the recovery of each stopped world.
template <class World, class Operation, class Recover>
void recover_every_stop(const fs::path& runs, Operation&& operation, Recover&& recover) {
  std::size_t made = 0;
  test::for_each_crash_point(
      [&] { return World(runs / std::to_string(++made)); },
      [&](const World& w) { return std::function<std::string()>([&operation, &w] { return operation(w); }); },
      [&](const World& w, const test::CrashRun&, std::size_t) { traced([&] { recover(w); }); },
      [](const World&, const test::CrashRun&) {}, 8);
}

// What the traced child runs, named by the parent.
void run_operation(const std::string& name, const fs::path& dir) {
  test::RecoveryGate gate(dir);
  const fs::path& runs = gate.runs();
  const std::map<std::string, Made> creations{
      {"create-project", Made::Project}, {"create-root-group", Made::RootGroup}, {"create-nested-group", Made::NestedGroup}};
  const std::map<std::string, test::Target> deletions{{"delete-project", test::Target::Project},
                                                      {"delete-root-group", test::Target::RootGroup},
                                                      {"delete-nested-group", test::Target::NestedGroup}};
  if (auto c = creations.find(name); c != creations.end()) {
    test::CreationWorld w(runs / "whole");
    traced([&] { EXPECT_EQ(w.create(c->second), ""); });
    recover_every_stop<test::CreationWorld>(
        runs, [&](const test::CreationWorld& s) { return s.create(c->second); },
        [&](const test::CreationWorld& s) { EXPECT_EQ(gate.recover(s.root, s.app_state), ""); });
  } else if (auto d = deletions.find(name); d != deletions.end()) {
    test::DeletionWorld w(runs / "whole");
    traced([&] { EXPECT_EQ(text_of(w.remove(d->second)), ""); });
    recover_every_stop<test::DeletionWorld>(
        runs, [&](const test::DeletionWorld& s) { return text_of(s.remove(d->second)); },
        [&](const test::DeletionWorld& s) { EXPECT_EQ(gate.recover(s.root, s.app_state), ""); });
  } else {
    ADD_FAILURE() << "no operation named " << name;
  }
}

TEST(DurabilityOrder, TracedOperation) {
  const char* name = std::getenv(kOperationVariable);
  const char* dir = std::getenv(kDirectoryVariable);
  if (!name || !dir) GTEST_SKIP() << "runs only inside the durability check below";
  run_operation(name, dir);
}

// This test program again under strace, on the named operation.
std::vector<std::string> trace(const std::string& operation, const fs::path& dir, std::string& why_not) {
  return velmar::test::trace_this_program("DurabilityOrder.TracedOperation",
                                          {{kOperationVariable, operation}, {kDirectoryVariable, dir.string()}}, dir / "trace.txt", why_not);
}

// The folders beside the root that only transactions use.
bool is_private(const fs::path& p) {
  for (const auto& part : p)
    if (part.string().starts_with(".velmar-layout-")) return true;
  return false;
}

class DurabilityOrderCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(DurabilityOrderCheck, FlushesEveryChangeBeforeAnythingReliesOnIt) {
  // Where the sandbox forbids tracing there is nothing to check against.
  if (::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  std::string why_not;
  const auto lines = trace(GetParam(), tmp.path(), why_not);
  ASSERT_EQ(why_not, "");
  const auto report = velmar::test::check_durability(lines, tmp.path() / "runs", is_private);
  EXPECT_GT(report.windows, 10u);
  EXPECT_EQ(report.faults, std::vector<std::string>{});
  std::printf("%s: %zu stretches, %zu calls checked for flush order\n", GetParam(), report.windows, report.calls);
}

INSTANTIATE_TEST_SUITE_P(Operations, DurabilityOrderCheck,
                         ::testing::Values("create-project", "create-root-group", "create-nested-group",
                                           "delete-project", "delete-root-group", "delete-nested-group"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace velmar::project_layout
