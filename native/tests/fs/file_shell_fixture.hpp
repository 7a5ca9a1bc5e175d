#pragma once
// A running command context over a temporary home: a real grant registry
// (configuration and documents folders in a temporary folder), a real task
// runtime, and helpers to run command bodies to their answer.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

// A desktop entry of our own stands in for the user's applications: it
// appends what the system opener handed to it to $VELMAR_TEST_OPEN_LOG.
// GIO reads the application folders once per process, so they are set up
// once, before the first launch.
inline const std::filesystem::path& fake_applications_home() {
  static const std::filesystem::path home = [] {
    std::filesystem::path dir = std::filesystem::path(g_get_tmp_dir()) / ("velmar-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data" / "applications");
    std::filesystem::create_directories(dir / "dirs");
    std::filesystem::create_directories(dir / "config");
    std::error_code ec;
    std::filesystem::create_directory_symlink("/usr/share/mime", dir / "dirs" / "mime", ec);
    FileShellTest::write_file(dir / "record.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$VELMAR_TEST_OPEN_LOG\"\n");
    ::chmod((dir / "record.sh").c_str(), 0755);
    FileShellTest::write_file(dir / "player.sh",
                                    "#!/bin/sh\nprintf 'player:%s\\n' \"$1\" >> \"$VELMAR_TEST_OPEN_LOG\"\n");
    ::chmod((dir / "player.sh").c_str(), 0755);
    FileShellTest::write_file(dir / "data" / "applications" / "velmar-test-player.desktop",
                                    "[Desktop Entry]\nType=Application\nName=Player\nExec=" +
                                        (dir / "player.sh").string() + " %f\nMimeType=audio/mpeg;\n");
    FileShellTest::write_file(dir / "data" / "applications" / "velmar-test-viewer.desktop",
                                    "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" +
                                        (dir / "record.sh").string() +
                                        " %f\nMimeType=application/pdf;audio/mpeg;inode/directory;\n");
    FileShellTest::write_file(dir / "config" / "mimeapps.list",
                                    "[Default Applications]\napplication/pdf=velmar-test-viewer.desktop\n"
                                    "audio/mpeg=velmar-test-viewer.desktop\ninode/directory=velmar-test-viewer.desktop\n");
    // What update-desktop-database writes: GIO finds applications by type here.
    FileShellTest::write_file(dir / "data" / "applications" / "mimeinfo.cache",
                              "[MIME Cache]\napplication/pdf=velmar-test-viewer.desktop;\n"
                              "audio/mpeg=velmar-test-viewer.desktop;velmar-test-player.desktop;\n"
                              "inode/directory=velmar-test-viewer.desktop;\n");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir / "dirs").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::path(g_get_tmp_dir()) / ("velmar-opener-" + std::to_string(::getpid())), ignored);
    });
    return dir;
  }();
  return home;
}

}  // namespace velmar::test
