#pragma once
// Runs the current test again in a child process of its own, for a case
// that leaves the process unusable afterwards (a process-wide lock left
// poisoned by a throw).
//
//   if (!test::in_own_child()) return;   // the parent checked the child
//   ...                                  // the case itself, in the child
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/bounded_child.hpp"
#include "support/scoped_env.hpp"

namespace velmar::test {

inline constexpr const char* kOwnChildMarker = "VELMAR_TEST_OWN_CHILD";

// True in the child. In the parent it runs the child, expects it to pass,
// and answers false.
inline bool in_own_child() {
  if (std::getenv(kOwnChildMarker)) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  ScopedEnv marker(kOwnChildMarker, "1");
  // The one test runs whatever shard its parent was.
  ScopedEnv shard_index("GTEST_SHARD_INDEX", std::nullopt), shards("GTEST_TOTAL_SHARDS", std::nullopt);
  // Read here: /proc/self/exe in the child of `timeout` would name `timeout`.
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const ChildRun run = run_bounded({self.string(), "--gtest_filter=" + name});
  EXPECT_TRUE(run.started) << name << " could not be run in a child";
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
  return false;
}

}  // namespace velmar::test
