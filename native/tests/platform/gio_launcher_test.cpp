/*
 * Opens files through the launcher against fake desktop entries and learns which application ran
 * from the log it leaves behind. The fixture points VELMAR_TEST_OPEN_LOG at a file in its own
 * temporary folder, a test calls open, and the log then holds the path, with a prefix when the
 * chosen player ran. A separate parameterised suite asks whether a file name and its first bytes
 * amount to a program, and opens nothing.
 */
#include "platform/gio_launcher.hpp"

#include <gtest/gtest.h>

#include "platform/fake_desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;

class GioLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fake_applications_home();
    for (const char* name : {"report.pdf", "SONG.MP3", "letter.odt"}) test::write_desktop_file(tmp / name, "x");
  }
  std::string opened() { return test::wait_for_log(log); }

  test::TempDir tmp;
  // Members initialise in declaration order: log is built from tmp and log_env from log, so these
  // three must stay in this sequence.
  fs::path log = tmp / "opened.log";
  test::ScopedEnv log_env{"VELMAR_TEST_OPEN_LOG", log.string()};
  std::shared_ptr<Launcher> launcher = make_gio_launcher();
};

TEST_F(GioLauncherTest, OpensAFileInItsDefaultApplication) {
  auto result = launcher->open((tmp / "report.pdf").string(), false, std::nullopt);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(opened(), (tmp / "report.pdf").string() + "\n");
}

TEST_F(GioLauncherTest, OpensAFileInTheChosenApplication) {
  auto result = launcher->open((tmp / "SONG.MP3").string(), true, "velmar-test-player.desktop");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(opened(), "player:" + (tmp / "SONG.MP3").string() + "\n");
}

TEST_F(GioLauncherTest, TargetWithoutApplicationIsDeclined) {
  // SetUp wrote letter.odt, so the refusal comes from the lack of an application and not from a
  // missing file.
  auto result = launcher->open((tmp / "letter.odt").string(), false, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The system could not open the target");
  // An unknown desktop id is refused with the same message; there is no fallback to the default
  // application for the file.
  auto unknown = launcher->open((tmp / "SONG.MP3").string(), false, "org.example.NoSuchPlayer.desktop");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "The system could not open the target");
}

struct ContentCase {
  const char* name;
  const char* file_name;
  // A std::string because the bytes may include NULs: the ELF case passes its length of 20, as a
  // plain literal would stop after 7 bytes.
  std::string head;
  bool program;
};

class RunsAsProgramTest : public ::testing::TestWithParam<ContentCase> {};

// The type comes from the name and the bytes together: an ELF image or a
// script is a program whatever its name says.
TEST_P(RunsAsProgramTest, JudgesNameAndContent) {
  const auto& c = GetParam();
  EXPECT_EQ(make_gio_launcher()->runs_as_program(fs::path("/granted") / c.file_name, c.head), c.program);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RunsAsProgramTest,
    ::testing::Values(
        ContentCase{"elf_named_text", "binary.text", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0", 20), true},
        ContentCase{"script_named_text", "script.text", "#!/bin/sh\nrm -rf ~\n", true},
        ContentCase{"desktop_entry", "app.desktop", "[Desktop Entry]\nType=Application\nExec=x\n", true},
        ContentCase{"pdf", "report.pdf", "%PDF-1.4\n", false},
        ContentCase{"plain_text", "notes.txt", "hello\n", false},
        ContentCase{"empty_odt", "letter.odt", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar
