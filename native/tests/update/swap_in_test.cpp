/*
 * Runs swap_in on a small installed folder and looks at what is left on disk. The fixture puts
 * that folder alone in a temporary root, so a listing of the root shows both the kept old version
 * after success and leftovers after a refusal. Archives are built from short entry strings, and
 * the refusal cases share one parameterised test that compares the exact error text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/update/swap_in.hpp"
#include "fs/fs_step.hpp"
#include "update/update_fixtures.hpp"

namespace velmar::update {
namespace {

class SwapIn : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(where_.dir);
    test::write_all(where_.executable, "old");
  }
  std::vector<std::string> siblings() const {
    std::vector<std::string> out;
    // The order of a directory listing is unspecified, so tests that expect two names work out
    // which is which.
    for (const auto& e : std::filesystem::directory_iterator(root_.path())) out.push_back(e.path().filename());
    return out;
  }

  test::TempDir root_;
  InstallLocation where_{root_ / "velmar", root_ / "velmar" / "velmar"};
};

TEST_F(SwapIn, ReplacesTheWholeFolderAndKeepsTheOldOneBesideIt) {
  // The names are untidy on purpose: "./velmar" must land as velmar and "lib//data.txt" as
  // lib/data.txt, though no entry creates lib.
  auto done = swap_in(where_, test::make_archive({"dir:./", "file:./velmar:new", "file:lib//data.txt:d",
                                                  "dir:empty"}));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(test::read_all(where_.executable), "new");
  EXPECT_EQ(test::read_all(where_.dir / "lib" / "data.txt"), "d");
  EXPECT_TRUE(std::filesystem::is_directory(where_.dir / "empty"));
  struct stat st;
  ASSERT_EQ(stat(where_.executable.c_str(), &st), 0);
  // The mask keeps the setuid, setgid and sticky bits too, so the mode must be exactly 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755);
  const auto names = siblings();
  ASSERT_EQ(names.size(), 2u);
  const auto kept = names[0] == "velmar" ? names[1] : names[0];
  EXPECT_TRUE(kept.starts_with(kStagingPrefix));
  EXPECT_EQ(test::read_all(root_ / kept / "velmar"), "old");
}

// One refused archive: name becomes the test's suffix, and message must equal the whole error.
// PrintTo makes gtest show the name instead of the raw bytes.
struct Hostile {
  const char* name;
  std::vector<std::string> entries;
  std::string message;
  friend void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }
};

class SwapInRefuses : public SwapIn, public ::testing::WithParamInterface<Hostile> {};

TEST_P(SwapInRefuses, AndLeavesNothingBehind) {
  auto done = swap_in(where_, test::make_archive(GetParam().entries));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), GetParam().message);
  // A staging folder left in the root would appear here as a second name.
  EXPECT_EQ(siblings(), std::vector<std::string>{"velmar"});
  EXPECT_EQ(test::read_all(where_.executable), "old");
}

const std::string kSpecial = "the archive holds an entry that is not a plain file or folder: ";

// Several cases put a good velmar first, so the refusal must come from the entry after it and
// still undo what was unpacked. SymlinkThenFileBelow expects the error to name lib, not lib/x,
// which shows that the link itself is refused before anything is written through it. gtest accepts
// only letters, digits and underscores in the generated names.
INSTANTIATE_TEST_SUITE_P(
    Archives, SwapInRefuses,
    ::testing::Values(
        Hostile{"ParentName", {"file:velmar:x", "file:a/../../out:x"}, "the archive holds an unsafe name: a/../../out"},
        Hostile{"AbsoluteName", {"file:velmar:x", "file:/tmp/out:x"}, "the archive holds an unsafe name: /tmp/out"},
        Hostile{"Symlink", {"file:velmar:x", "symlink:lib:/etc"}, kSpecial + "lib"},
        Hostile{"SymlinkThenFileBelow", {"symlink:lib:/tmp", "file:lib/x:x"}, kSpecial + "lib"},
        Hostile{"Hardlink", {"file:velmar:x", "hardlink:copy:velmar"}, kSpecial + "copy"},
        Hostile{"Device", {"file:velmar:x", "chardev:null"}, kSpecial + "null"},
        Hostile{"Fifo", {"file:velmar:x", "fifo:pipe"}, kSpecial + "pipe"},
        Hostile{"SameFileTwice", {"file:velmar:x", "file:velmar:y"}, "velmar: File exists (os error 17)"},
        Hostile{"NoProgram", {"file:README:x"}, "the archive holds no velmar program"},
        Hostile{"ProgramNotExecutableFolder", {"dir:velmar"}, "the archive holds no velmar program"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwapIn, RefusesBytesThatAreNotAnArchive) {
  auto done = swap_in(where_, "not a tar at all");
  ASSERT_FALSE(done.ok());
  EXPECT_TRUE(done.error().starts_with("the archive can't be read")) << done.error();
  EXPECT_EQ(siblings(), std::vector<std::string>{"velmar"});
}

TEST_F(SwapIn, AStagingFolderThatCannotBeRemovedIsReportedAndTheFirstFailureAnswered) {
  // Clears the hook even when a failed ASSERT returns from the test early; otherwise later tests
  // would meet the same EBUSY.
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  set_fs_step_hook([](std::string_view step) { return step == "Remove folder" ? EBUSY : 0; });
  ::testing::internal::CaptureStderr();
  // Two things go wrong here: the archive has no program, and then removing the staging folder
  // fails. The first must be the returned error, the second only a line on stderr.
  auto done = swap_in(where_, test::make_archive({"file:README:x"}));
  const std::string log = ::testing::internal::GetCapturedStderr();
  set_fs_step_hook(nullptr);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "the archive holds no velmar program");
  const auto names = siblings();
  ASSERT_EQ(names.size(), 2u);
  const auto left = names[0] == "velmar" ? names[1] : names[0];
  EXPECT_NE(log.find("staging folder was left behind: " + left + ": "), std::string::npos) << log;
}

}  // namespace
}  // namespace velmar::update
