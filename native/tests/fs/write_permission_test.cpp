// A save never replaces a file its user may not write: the rule over mode
// bits and credentials, and the plain save refusing as root and as an
// unprivileged user in a folder they may write.
#include "fs/write_permission.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "fs/atomic_write.hpp"
#include "fs/file_fixture.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr uid_t kUser = 1000;
constexpr gid_t kGroup = 1000;
constexpr uid_t kNobody = 65534;

struct RuleCase {
  const char* name;
  mode_t mode;
  uid_t owner;
  gid_t group;
  uid_t euid;
  gid_t egid;
  bool supplementary;  // the file's group is among the supplementary groups
  bool allowed;
};

class WriteRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(WriteRule, FollowsTheClassOfTheCredentials) {
  const RuleCase& c = GetParam();
  struct stat st{};
  st.st_mode = S_IFREG | c.mode;
  st.st_uid = c.owner;
  st.st_gid = c.group;
  const std::array<gid_t, 2> groups{4, c.supplementary ? c.group : gid_t{5}};
  EXPECT_EQ(mode_allows_write(st, Credentials{c.euid, c.egid, groups}), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteRule,
    ::testing::Values(RuleCase{"owner_writable", 0644, kUser, kGroup, kUser, kGroup, false, true},
                      RuleCase{"owner_read_only", 0444, kUser, kGroup, kUser, kGroup, false, false},
                      // The owner's class decides even when the group bit would allow.
                      RuleCase{"owner_denied_group_allowed", 0464, kUser, kGroup, kUser, kGroup, false, false},
                      RuleCase{"group_by_primary", 0664, 0, kGroup, kUser, kGroup, false, true},
                      RuleCase{"group_by_supplementary", 0664, 0, kGroup, kUser, 7, true, true},
                      RuleCase{"group_read_only", 0646, 0, kGroup, kUser, kGroup, false, false},
                      RuleCase{"others_allowed", 0646, 0, 0, kNobody, kNobody, false, true},
                      RuleCase{"others_denied", 0664, 0, 0, kNobody, kNobody, false, false},
                      RuleCase{"root_any_write_bit", 0600, kUser, kGroup, 0, 0, false, true},
                      RuleCase{"root_others_bit_only", 0442, kUser, kGroup, 0, 0, false, true},
                      RuleCase{"root_read_only_file", 0444, 0, 0, 0, 0, false, false},
                      RuleCase{"root_no_bits_at_all", 0000, kUser, kGroup, 0, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused save leaves the file, its mode and the folder exactly as they were.
void expect_refused(const Result<WriteReceipt, NativeError>& r, const fs::path& target, std::string_view text,
                    mode_t mode) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, NativeError::Code::AccessDenied);
  EXPECT_EQ(r.error().text(), "Access is not allowed: " + target.string());
  EXPECT_EQ(read_file(target), text);
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode);
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{target.filename().string()});
}

TEST(PlainSave, RefusesAReadOnlyFileEvenForRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "checks root's own rule";
  TempDir dir;
  auto target = dir / "Plan.md";
  write_file(target, "kept\n");
  ::chmod(target.c_str(), 0444);
  auto base = WritePrecondition::match(revision_for_bytes("kept\n"));
  expect_refused(atomic_write_text(target, "replaced\n", base), target, "kept\n", 0444);

  // Marked writable again, the same save goes through and keeps the mode.
  ::chmod(target.c_str(), 0640);
  auto saved = atomic_write_text(target, "replaced\n", base);
  ASSERT_TRUE(saved.ok()) << saved.error().text();
  EXPECT_EQ(read_file(target), "replaced\n");
}

// Runs `work` in a child with the credentials of `nobody` and no
// supplementary groups; its exit status.
template <class Work>
int as_nobody(Work&& work) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      ::_exit(100);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PlainSave, AnUnprivilegedUserInAWritableFolderMayNotReplaceFilesTheyMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    bool allowed;
  };
  const Case cases[] = {
      {"own_read_only.md", 0444, kNobody, false},
      {"root_owned_readable.md", 0644, 0, false},
      {"own_writable.md", 0644, kNobody, true},
      {"others_writable.md", 0646, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = dir / c.name;
    write_file(target, "kept\n");
    ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    const int status = as_nobody([&] {
      auto r = atomic_write_text(target, "replaced\n", WritePrecondition::match(revision_for_bytes("kept\n")));
      if (r.ok()) return 0;
      return r.error().code == NativeError::Code::AccessDenied ? 1 : 2;
    });
    EXPECT_EQ(status, c.allowed ? 0 : 1);
    EXPECT_EQ(read_file(target), c.allowed ? "replaced\n" : "kept\n");
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  // Nothing else was left in the folder: no temporary file of a refused save.
  EXPECT_EQ(names_in(dir.path()).size(), std::size(cases));
}

TEST(PlainSave, ANewFileNeedsOnlyTheFolder) {
  TempDir dir;
  auto target = dir / "new.md";
  auto created = atomic_write_text(target, "fresh\n", WritePrecondition::absent());
  ASSERT_TRUE(created.ok()) << created.error().text();
  EXPECT_EQ(read_file(target), "fresh\n");
}

}  // namespace
}  // namespace velmar
