#pragma once
// The root gate as the crash tests drive it: a grant registry in a temporary
// folder that grants its "runs" folder, where each test makes its worlds,
// and recovery through `authorize_project_layout_root`.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fs/grant_registry.hpp"
#include "project_layout/layout_gate.hpp"

namespace velmar::project_layout::test {

class RecoveryGate {
 public:
  explicit RecoveryGate(const std::filesystem::path& dir) : runs_(dir / "runs") {
    for (const char* d : {"config", "docs", "runs"}) std::filesystem::create_directories(dir / d);
    auto registry = GrantRegistry::load(dir / "config", dir / "docs").value();
    EXPECT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, runs_).ok());
    states_.manage(registry);
  }

  // The granted folder for the worlds.
  const std::filesystem::path& runs() const { return runs_; }

  // "" once the root is authorised, else the error's text.
  std::string recover(const std::filesystem::path& root, const std::filesystem::path& app_state) {
    auto r = authorize_project_layout_root(states_, root.string(),
                                           [&] { return Result<std::filesystem::path, NativeError>(app_state); });
    return r ? std::string() : r.error().text();
  }

 private:
  std::filesystem::path runs_;
  StateRegistry states_;
};

}  // namespace velmar::project_layout::test
