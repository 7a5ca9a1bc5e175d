// The guarded writer on real files: it publishes only over the content the
// caller expects, turns an edit made by another program while the bytes
// are staged into an error instead of lost work, and names the file being
// edited (never its temporary stand-in) when a step fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "coding_review/guarded_write.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "peers.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/unique_fd.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using Code = NativeError::Code;
using coding_review::ResolvedPath;

// Three different contents, so a single read tells who wrote last: the test's setup, the guarded
// writer or the other program. `kTheirs` must equal, byte for byte, what the shell command further
// down prints.
const std::string kOld = "int old(void);\n";
const std::string kNew = "int fresh(void);\n";
const std::string kTheirs = "int theirs(void);\n";

// `fd` is declared after `dir` because it opens that folder, and members are initialised in order;
// on destruction the descriptor is closed before the folder goes.
struct Folder {
  TempDir dir;
  UniqueFd fd{::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  fs::path dest() const { return dir / "main.c"; }

  // `expected` is the revision the destination must hold; an empty optional means that no file may
  // be there.
  Result<Ok, NativeError> write(const std::optional<std::string>& expected) {
    auto to = coding_review::safe_path(fd.get(), dir.path(), "main.c", false);
    if (!to) return fail(std::move(to).error());
    return coding_review::write_bytes(*to, kNew, expected);
  }

  // The write kit's temporary files left in the folder.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& name : names_in(dir.path()))
      if (name.starts_with(".velmar-")) out.push_back(name);
    return out;
  }
};

TEST(GuardedWrite, PublishesOnlyOverTheExpectedContent) {
  const std::optional<std::string> none;
  const std::string old_rev = revision_for_bytes(kOld);
  const struct {
    const char* name;
    bool exists;
    std::optional<std::string> expected;
    bool written;
    // What the destination really holds at the refusal: the revision of `kOld` when the file
    // exists, empty when it is missing.
    std::optional<std::string> current;  // of the conflict
  } table[] = {
      {"a new file where none is", false, none, true, none},
      {"a replacement of the expected content", true, old_rev, true, none},
      {"an expected file that is missing", false, old_rev, false, none},
      {"a new file where one exists", true, none, false, old_rev},
      {"a replacement of other content", true, revision_for_bytes(kTheirs), false, old_rev},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Folder f;
    if (c.exists) write_file(f.dest(), kOld);
    auto r = f.write(c.expected);
    if (c.written) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(read_file(f.dest()), kNew);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, Code::RevisionConflict) << r.error().text();
      EXPECT_EQ(r.error().path, display_path(f.dest()));
      EXPECT_EQ(r.error().current_revision, c.current);
      // A refusal must not create the file either: when a revision was expected and nothing was
      // there, there is still nothing.
      EXPECT_EQ(fs::exists(f.dest()), c.exists);
      if (c.exists) {
        EXPECT_EQ(read_file(f.dest()), kOld);
      }
    }
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  }
}

TEST(GuardedWrite, ALinkAtTheDestinationIsRefusedNotFollowed) {
  Folder f;
  write_file(f.dir / "elsewhere.c", kOld);
  fs::create_symlink(f.dir / "elsewhere.c", f.dest());
  // The link's target holds exactly the expected content, so a writer that followed the link would
  // pass the content check and go on. The refusal has to come from the link itself.
  auto r = f.write(revision_for_bytes(kOld));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().code, Code::RevisionConflict) << r.error().text();
  EXPECT_TRUE(fs::is_symlink(f.dest()));
  EXPECT_EQ(read_file(f.dir / "elsewhere.c"), kOld);
}

// Another program writes the destination while the bytes are being staged:
// the second look just before publishing sees it, and a file that appears
// after that look is not replaced by the publishing rename.
TEST(GuardedWrite, AnEditByAnotherProgramDuringStagingIsNeverOverwritten) {
  const struct {
    const char* name;
    bool exists;
    const char* during;  // the step the other program writes before
    // The code shows which guard caught the edit. Before staging ends, the second look compares
    // revisions and reports a conflict; after that look, only the rename that will not replace is
    // left, and it reports that the name is taken.
    Code code;
  } table[] = {
      {"the file changed", true, "Stage coding edit", Code::RevisionConflict},
      {"a file appeared while staging", false, "Stage coding edit", Code::RevisionConflict},
      {"a file appeared just before publishing", false, "Rename without replacement", Code::AlreadyExists},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Folder f;
    if (c.exists) write_file(f.dest(), kOld);
    const std::string dest = f.dest().string();
    bool edited = false;
    set_fs_step_hook([&](std::string_view step) {
      // The staging step is met twice in one write, for the bytes and for the flush, so the flag
      // keeps the other program to one edit.
      if (step == c.during && !edited) {
        edited = true;
        // The path is passed as `$0`, so the shell does not parse it and it needs no escaping. The
        // hook runs before its step, so the edit is complete when that step starts.
        EXPECT_EQ(run_peer(f.dir.path(), {"sh", "-c", "printf '%s\\n' 'int theirs(void);' > \"$0\"", dest}).exit_code, 0);
      }
      return 0;
    });
    auto r = f.write(c.exists ? std::optional(revision_for_bytes(kOld)) : std::nullopt);
    set_fs_step_hook({});
    ASSERT_TRUE(edited);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.code) << r.error().text();
    if (c.code == Code::RevisionConflict) {
      EXPECT_EQ(r.error().current_revision, revision_for_bytes(kTheirs));
    }
    EXPECT_EQ(read_file(f.dest()), kTheirs);
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  }
}

TEST(GuardedWrite, AFailedStepNamesTheFileBeingEdited) {
  const struct {
    const char* step;
    int occurrence;  // which time the step is met, from 1
    const char* operation;
  } table[] = {
      {"Create temporary file", 1, "Create temporary file"},
      {"Stage coding edit", 1, "Stage coding edit"},  // the write
      {"Stage coding edit", 2, "Stage coding edit"},  // the flush
      {"Preserve coding permissions", 1, "Preserve coding permissions"},
      {"Apply coding edit", 1, "Apply coding edit"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.occurrence));
    Folder f;
    write_file(f.dest(), kOld);
    int met = 0;
    // `met` grows only when the name matches, as `&&` stops at a mismatch. For occurrence 2 the
    // first match gives 1 and passes, the second gives 2 and returns EIO, which makes that step
    // fail.
    set_fs_step_hook([&](std::string_view step) { return step == c.step && ++met == c.occurrence ? EIO : 0; });
    auto r = f.write(revision_for_bytes(kOld));
    set_fs_step_hook({});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, Code::IoError) << r.error().text();
    EXPECT_EQ(r.error().operation, c.operation);
    if (std::string_view(c.step) != "Create temporary file") {
      EXPECT_EQ(r.error().io_path, display_path(f.dest()));
    }
    // Holds even when the publishing step fails: until it succeeds the new bytes exist only in the
    // temporary file, which must be removed as well.
    EXPECT_EQ(read_file(f.dest()), kOld);
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  }
}

TEST(GuardedWrite, AReplacementKeepsTheExecuteBits) {
  Folder f;
  write_file(f.dest(), kOld);
  // 0750 has execute bits that a file created with ordinary bits lacks, so the mode must be
  // carried over from the replaced file.
  ASSERT_EQ(::chmod(f.dest().c_str(), 0750), 0);
  auto r = f.write(revision_for_bytes(kOld));
  ASSERT_TRUE(r) << r.error().text();
  struct stat st{};
  ASSERT_EQ(::stat(f.dest().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

}  // namespace
}  // namespace velmar::test
