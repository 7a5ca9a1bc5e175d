/*
 * Runs the show_in_finder command against a file manager that only records paths, so no real
 * window is needed to see what would be shown. The fixture grants the root and registers the
 * recorder, and each test then compares the command's answer or the recorded list. A path has to
 * lie within a grant to reach the file manager, whose own refusal becomes the command's error
 * unchanged.
 */
#include "fs/reveal.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "fs/file_manager.hpp"
#include "fs/file_shell_fixture.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using catalogue::Answer;

// Records what it was asked to show; refuses paths named "refused".
class RecordingFileManager final : public FileManager {
 public:
  Result<Ok, std::string> reveal(const fs::path& path) override {
    // Returns before the path is recorded, so shown() lists accepted paths only.
    if (path.filename() == "refused") return fail(std::string("The system could not show the item in the file manager"));
    std::lock_guard lock(mutex_);
    shown_.push_back(path);
    return Ok{};
  }
  std::vector<fs::path> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<fs::path> shown_;
};

class RevealTest : public test::FileShellTest {
 protected:
  void SetUp() override {
    FileShellTest::SetUp();
    grant_root();
    write_file(root() / "docs" / "report.pdf", "%PDF-1.4\n");
    ctx.states().manage<FileManager>(manager);
  }
  // Shared with the registered state, so the test can still read the recorder after the command
  // has used it.
  std::shared_ptr<RecordingFileManager> manager = std::make_shared<RecordingFileManager>();
};

TEST_F(RevealTest, AsksTheFileManagerToShowTheItem) {
  Answer answer = run(show_in_finder, {{"path", (root() / "docs" / "report.pdf").string()}});
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(manager->shown(), std::vector<fs::path>{root() / "docs" / "report.pdf"});
}

TEST_F(RevealTest, TheFileManagersRefusalIsTheAnswer) {
  write_file(root() / "refused", "x");
  Answer answer = run(show_in_finder, {{"path", (root() / "refused").string()}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The system could not show the item in the file manager");
}

TEST_F(RevealTest, PathsOutsideTheGrantsShowNothing) {
  write_file(tmp / "elsewhere" / "x.pdf", "x");
  Answer answer = run(show_in_finder, {{"path", (tmp / "elsewhere" / "x.pdf").string()}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Access is not allowed: " + (tmp / "elsewhere" / "x.pdf").string());
  // The empty list shows that the grant was checked before the file manager was asked.
  EXPECT_TRUE(manager->shown().empty());
}

}  // namespace
}  // namespace velmar
