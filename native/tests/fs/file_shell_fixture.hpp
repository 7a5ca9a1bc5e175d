#pragma once
// A running command context over a temporary home: a real grant registry
// (configuration and documents folders in a temporary folder), a real task
// runtime, and helpers to run command bodies to their answer.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "support/running_context.hpp"
#include "fs/grant_registry.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test {

class FileShellTest : public ::testing::Test {
 public:
  static void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp / "docs");
    std::filesystem::create_directories(tmp / "root");
    auto loaded = GrantRegistry::load(config_dir(), tmp / "docs");
    ASSERT_TRUE(loaded) << loaded.error().text();
    registry = ctx.states().manage(*loaded);
  }

  std::filesystem::path config_dir() const { return tmp / "config"; }
  std::filesystem::path root() const { return tmp / "root"; }

  // A root granted as a workspace folder.
  void grant_root() { ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, root())); }

  template <class Body>
  catalogue::Answer run(Body body, nlohmann::json payload = nlohmann::json::object()) {
    catalogue::CommandArgs args(std::move(payload), "main");
    auto holder = [this, body, args]() -> boost::asio::awaitable<std::optional<catalogue::Answer>> {
      co_return co_await body(ctx, args);
    };
    return *boost::asio::co_spawn(ctx.runtime().tasks(), holder, boost::asio::use_future).get();
  }

  TempDir tmp;
  RunningContext ctx;
  std::shared_ptr<GrantRegistry> registry;
};

}  // namespace velmar::test
