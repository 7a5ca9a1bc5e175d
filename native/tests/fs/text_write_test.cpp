// The text writer: preconditions, permissions, and a failure or crash at
// every step leaving the target whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "fs/atomic_write.hpp"
#include "fs/file_fixture.hpp"
#include "fs/fs_step.hpp"
#include "fs/preserve_metadata.hpp"
#include "fs/rename_entry.hpp"
#include "fs/written_texts.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::read_file;
using test::TempDir;
using test::write_file;

struct HookReset {
  ~HookReset() { set_fs_step_hook(nullptr); }
};

// Every step a plain save and an exclusive create go through.
std::vector<std::string> steps_of(const fs::path& target, const std::optional<WritePrecondition>& pre) {
  std::vector<std::string> steps;
  HookReset reset;
  std::mutex m;
  set_fs_step_hook([&](std::string_view s) {
    std::lock_guard lock(m);
    steps.emplace_back(s);
    return 0;
  });
  EXPECT_TRUE(write_text_unchecked(target, "new text", pre).ok());
  return steps;
}

struct WriteMode {
  const char* name;
  bool existing;
};
class FailingStep : public ::testing::TestWithParam<WriteMode> {};

TEST_P(FailingStep, EachFailedStepLeavesTargetAndNoTemporaryFile) {
  TempDir probe;
  const bool existing = GetParam().existing;
  auto pre = [&](const fs::path& p) -> std::optional<WritePrecondition> {
    return existing ? std::optional(WritePrecondition::match(*revision_for_file(p))) : std::optional(WritePrecondition::absent());
  };
  if (existing) write_file(probe / "t.md", "old text");
  auto steps = steps_of(probe / "t.md", pre(probe / "t.md"));
  ASSERT_GE(steps.size(), 5u);

  for (std::size_t n = 0; n < steps.size(); ++n) {
    TempDir dir;
    auto target = dir / "t.md";
    if (existing) write_file(target, "old text");
    auto expected_names = names_in(dir.path());
    HookReset reset;
    std::atomic<std::size_t> seen{0};
    set_fs_step_hook([&](std::string_view) { return seen++ == n ? EIO : 0; });
    auto r = write_text_unchecked(target, "new text", pre(target));
    set_fs_step_hook(nullptr);
    if (steps[n] == "Sync directory") {
      // After the rename the save has happened; the flush only complains.
      EXPECT_TRUE(r.ok());
      continue;
    }
    ASSERT_FALSE(r.ok()) << steps[n];
    EXPECT_EQ(r.error().operation, steps[n]);
    EXPECT_EQ(r.error().sys_errno, EIO);
    EXPECT_EQ(names_in(dir.path()), expected_names) << "after failing " << steps[n];
    if (existing) {
      EXPECT_EQ(read_file(target), "old text");
    }
  }
}

// A process that stops dead at any step leaves the old or the new file whole;
// what may remain is a private temporary file.
TEST_P(FailingStep, CrashAtEachStepLeavesOldOrNewWhole) {
  TempDir probe;
  const bool existing = GetParam().existing;
  if (existing) write_file(probe / "t.md", "old text");
  std::optional<WritePrecondition> probe_pre;
  if (!existing) probe_pre = WritePrecondition::absent();
  auto steps = steps_of(probe / "t.md", probe_pre);

  for (std::size_t n = 0; n <= steps.size(); ++n) {
    TempDir dir;
    auto target = dir / "t.md";
    if (existing) write_file(target, "old text");
    pid_t child = ::fork();
    if (child == 0) {
      std::size_t seen = 0;
      set_fs_step_hook([&](std::string_view) -> int {
        if (seen++ == n) ::_exit(42);
        return 0;
      });
      std::optional<WritePrecondition> pre;
      if (!existing) pre = WritePrecondition::absent();
      ::_exit(write_text_unchecked(target, "new text", pre).ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const bool crashed = WEXITSTATUS(status) == 42;
    EXPECT_EQ(crashed, n < steps.size());
    if (fs::exists(target)) {
      std::string now = read_file(target);
      EXPECT_TRUE(now == "new text" || (existing && now == "old text")) << now;
    } else {
      EXPECT_FALSE(existing);
    }
    for (const auto& name : names_in(dir.path())) {
      if (name == "t.md") continue;
      EXPECT_TRUE(name.starts_with(".velmar-write-") && name.ends_with(".tmp")) << name;
      struct stat st{};
      ::stat((dir / name).c_str(), &st);
      // Private while the contents are written; the target's mode once they
      // are complete.
      EXPECT_TRUE((st.st_mode & 0777) == 0600u || (st.st_mode & 0777) == (0666u & ~current_umask())) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FailingStep,
                         ::testing::Values(WriteMode{"save_over_existing", true}, WriteMode{"create_new", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextWrite, ReceiptMatchesTheDisk) {
  // A short text is hashed where it is written, a long one beside the write.
  for (const std::string& text : {std::string("abc"), std::string(1048576, 'q') + "end"}) {
    TempDir dir;
    auto target = dir / "n.md";
    auto r = write_text_unchecked(target, text, WritePrecondition::absent());
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->revision, *revision_for_file(target));
    EXPECT_EQ(r->entry_token, *entry_token(target));
    struct stat st{};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(r->modified_at, std::to_string(st.st_mtim.tv_sec * 1000LL + st.st_mtim.tv_nsec / 1000000));
    // Writing the same text again publishes again and keeps the revision.
    auto again = write_text_unchecked(target, text, WritePrecondition::match(r->revision));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->revision, r->revision);
  }
}

// The copy a write keeps of the current file reuses the buffer of the
// thread's last one: a shorter file must not be compared with what a longer
// one left behind.
TEST(TextWrite, AShortFileAfterALongOneIsComparedByItsOwnBytes) {
  TempDir dir;
  write_file(dir / "long.md", std::string(500000, 'a'));
  ASSERT_TRUE(write_text_unchecked(dir / "long.md", "x", std::nullopt).ok());
  for (bool changed : {false, true}) {
    auto target = dir / "short.md";
    write_file(target, "aaa");
    HookReset reset;
    set_fs_step_hook([&](std::string_view step) {
      if (step == "Sync temporary file" && changed) write_file(target, "aab");
      return 0;
    });
    auto r = write_text_unchecked(target, "mine", WritePrecondition::match(revision_for_bytes("aaa")));
    set_fs_step_hook(nullptr);
    EXPECT_EQ(r.ok(), !changed);
    EXPECT_EQ(read_file(target), changed ? "aab" : "mine");
  }
}

// A save on condition of the revision the last save handed back knows that
// save's bytes without hashing them again; only those very bytes in that
// very file may stand for it. Found any other way, the file answers as its
// bytes say.
TEST(TextWrite, ASaveOnTheLastReceiptTrustsOnlyTheBytesItPublished) {
  const std::string mine = std::string(100000, 'm') + "end";
  const std::string theirs = std::string(100000, 'm') + "enD";
  const auto replace_with = [](const fs::path& target, const std::string& bytes) {
    write_file(target.string() + ".new", bytes);
    fs::rename(target.string() + ".new", target);
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::optional<std::string> found;  // what makes it a conflict
  };
  const std::vector<Case> cases{
      {"untouched", [](const fs::path&) {}, std::nullopt},
      {"same bytes written in place", [&](const fs::path& t) { write_file(t, mine); }, std::nullopt},
      {"one byte changed in place", [&](const fs::path& t) { write_file(t, theirs); }, theirs},
      {"replaced by the same bytes", [&](const fs::path& t) { replace_with(t, mine); }, std::nullopt},
      {"replaced by other bytes", [&](const fs::path& t) { replace_with(t, theirs); }, theirs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto target = dir / "t.md";
    auto first = write_text_unchecked(target, mine, WritePrecondition::absent());
    ASSERT_TRUE(first.ok());
    c.change(target);
    auto next = write_text_unchecked(target, "next", WritePrecondition::match(first->revision));
    if (c.found) {
      ASSERT_FALSE(next.ok());
      EXPECT_EQ(next.error().code, NativeError::Code::RevisionConflict);
      EXPECT_EQ(next.error().current_revision, revision_for_bytes(*c.found));
      EXPECT_EQ(read_file(target), *c.found);
      continue;
    }
    ASSERT_TRUE(next.ok()) << next.error().text();
    EXPECT_EQ(next->revision, revision_for_bytes("next"));
    // The text just published stands for its own receipt in turn.
    auto after = write_text_unchecked(target, mine, WritePrecondition::match(next->revision));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->revision, first->revision);
    EXPECT_EQ(read_file(target), mine);
  }
}

// A document saved again and again keeps one copy, so the others saved in
// turn still find theirs.
TEST(WrittenTexts, ASavedAgainFileKeepsOneCopy) {
  struct stat other{}, busy{};
  other.st_dev = busy.st_dev = 0xfee;
  other.st_ino = 1;
  busy.st_ino = 2;
  const auto remember = [](const struct stat& st, const std::string& text) {
    remember_written_text(st, *copy_to_remember(text), revision_for_bytes(text));
  };
  remember(other, "other");
  for (int save = 0; save < 8; ++save) remember(busy, "busy " + std::to_string(save));
  EXPECT_EQ(written_text_revision(other, "other"), revision_for_bytes("other"));
  EXPECT_EQ(written_text_revision(busy, "busy 7"), revision_for_bytes("busy 7"));
  EXPECT_EQ(written_text_revision(busy, "busy 6"), std::nullopt);
}

TEST(TextWrite, KeepsModeAclAndUserAttributesNewFilesFollowUmask) {
  TempDir dir;
  auto target = dir / "private.md";
  write_file(target, "secret");
  ::chmod(target.c_str(), 0600);
  // An access ACL granting uid 65534 read: the group bits show its mask.
  struct Entry { std::uint16_t tag, perm; std::uint32_t id; };
  struct { std::uint32_t version = 2; Entry e[5]; } acl{2, {{0x01, 6, 0xFFFFFFFF}, {0x02, 4, 65534}, {0x04, 0, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}}};
  bool has_acl = ::setxattr(target.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
  bool has_user = ::setxattr(target.c_str(), "user.velmar.test", "v", 1, 0) == 0;
  std::vector<char> acl_before(256);
  ssize_t acl_len = has_acl ? ::getxattr(target.c_str(), "system.posix_acl_access", acl_before.data(), acl_before.size()) : 0;
  struct stat before{};
  ::stat(target.c_str(), &before);

  ASSERT_TRUE(write_text_unchecked(target, "new secret", std::nullopt).ok());
  struct stat after{};
  ::stat(target.c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  if (has_acl) {
    std::vector<char> acl_after(256);
    ssize_t n = ::getxattr(target.c_str(), "system.posix_acl_access", acl_after.data(), acl_after.size());
    ASSERT_EQ(n, acl_len);
    EXPECT_TRUE(std::equal(acl_after.begin(), acl_after.begin() + n, acl_before.begin()));
  }
  if (has_user) {
    char v = 0;
    EXPECT_EQ(::getxattr(target.c_str(), "user.velmar.test", &v, 1), 1);
  }

  mode_t old = ::umask(027);
  auto fresh = write_text_unchecked(dir / "new.md", "x", WritePrecondition::absent());
  ::umask(old);
  ASSERT_TRUE(fresh.ok());
  struct stat st{};
  ::stat((dir / "new.md").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Run as an unprivileged uid: root would read anything.
TEST(TextWrite, ContentsInFlightAreUnreadableToOtherUsers) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  auto target = dir / "shared.md";
  write_file(target, "old");
  ::chmod(target.c_str(), 0644);
  HookReset reset;
  std::string verdict;
  set_fs_step_hook([&](std::string_view step) {
    if (step == "Preserve destination permissions" && verdict.empty()) {
      for (const auto& name : names_in(dir.path()))
        if (name.starts_with(".velmar-write-")) {
          std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups cat " + (dir / name).string() + " >/dev/null 2>&1";
          verdict = std::system(cmd.c_str()) == 0 ? "readable" : "refused";
        }
    }
    return 0;
  });
  ASSERT_TRUE(write_text_unchecked(target, "new private draft", std::nullopt).ok());
  // Checked with the whole new text written, just before the final mode.
  EXPECT_EQ(verdict, "refused");
  struct stat st{};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(TextWrite, LinksLockedFilesAndTheSizeLimit) {
  TempDir dir;
  write_file(dir / "real.md", "r");
  fs::create_symlink(dir / "real.md", dir / "link.md");
  fs::create_symlink(dir / "nowhere.md", dir / "dangling.md");
  for (auto* name : {"link.md", "dangling.md"}) {
    auto r = write_text_unchecked(dir / name, "x", std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operation, "Open file") << name;
  }
  EXPECT_EQ(read_file(dir / "real.md"), "r");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.md"));

  auto locked = atomic_write_text(dir / "n.MDLOCK", "x", std::nullopt);
  EXPECT_EQ(locked.error().code, NativeError::Code::Locked);
  EXPECT_EQ(locked.error().message, (dir / "n.MDLOCK").string() + " is a locked file and can only be saved while unlocked");
  EXPECT_EQ(write_locked_ciphertext(dir / "n.md", "x").error().message, "Ciphertext is only written to .mdlock files");
  EXPECT_TRUE(write_locked_ciphertext(dir / "n.mdlock", "x").ok());
  EXPECT_EQ(write_locked_ciphertext(dir / "n.mdlock", "y").error().code, NativeError::Code::RevisionConflict);

  std::string over(kMaxTextWrite + 1, 'a');
  auto big = write_text_unchecked(dir / "big.md", over, std::nullopt);
  EXPECT_EQ(big.error().code, NativeError::Code::LimitReached);
  // The size is refused before the destination's folder is looked at.
  auto nowhere = write_text_unchecked(dir / "missing" / "big.md", over, std::nullopt);
  EXPECT_EQ(nowhere.error().code, NativeError::Code::LimitReached) << nowhere.error().text();
  EXPECT_EQ(nowhere.error().limit, "text files are limited to 67108864 bytes");
  over.pop_back();
  EXPECT_TRUE(write_text_unchecked(dir / "big.md", over, std::nullopt).ok());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"big.md", "dangling.md", "link.md", "n.mdlock", "real.md"}));
}

// Other processes are detected, never replaced: a file that appears before
// an exclusive publish survives, and a change after the precondition check
// is a conflict.
TEST(TextWrite, ChangesByOthersDuringTheWriteAreNotReplaced) {
  TempDir dir;
  auto target = dir / "t.md";
  HookReset reset;
  set_fs_step_hook([&](std::string_view step) {
    if (step == "Sync temporary file") write_file(target, "theirs");
    return 0;
  });
  auto created = write_text_unchecked(target, "mine", WritePrecondition::absent());
  EXPECT_EQ(created.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(created.error().current_revision, revision_for_bytes("theirs"));

  set_fs_step_hook([&](std::string_view step) {
    if (step == "Rename without replacement") write_file(dir / "u.md", "theirs");
    return 0;
  });
  auto raced = write_text_unchecked(dir / "u.md", "mine", WritePrecondition::absent());
  EXPECT_EQ(raced.error().code, NativeError::Code::AlreadyExists);
  set_fs_step_hook(nullptr);
  EXPECT_EQ(read_file(target), "theirs");
  EXPECT_EQ(read_file(dir / "u.md"), "theirs");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"t.md", "u.md"}));
}

// The check before the publish compares the file with what the
// precondition saw, piece by piece: each way of differing is a conflict
// naming the file's revision now, and the same bytes written again are not.
struct OutsideChange {
  const char* name;
  std::optional<std::string> now;  // none: removed
  bool conflict;
};
class ChangeBeforePublish : public ::testing::TestWithParam<OutsideChange> {};

TEST_P(ChangeBeforePublish, IsComparedWithWhatThePreconditionSaw) {
  // Longer than one read, so that a difference can sit past the first piece.
  const std::string base = std::string(300000, 'a') + "end";
  for (bool with_precondition : {false, true}) {
    TempDir dir;
    auto target = dir / "t.md";
    write_file(target, base);
    HookReset reset;
    set_fs_step_hook([&](std::string_view step) {
      if (step != "Sync temporary file") return 0;
      if (GetParam().now) write_file(target, *GetParam().now);
      else fs::remove(target);
      return 0;
    });
    std::optional<WritePrecondition> pre;
    if (with_precondition) pre = WritePrecondition::match(revision_for_bytes(base));
    auto r = write_text_unchecked(target, "mine", pre);
    set_fs_step_hook(nullptr);
    if (!GetParam().conflict) {
      EXPECT_TRUE(r.ok()) << with_precondition;
      EXPECT_EQ(read_file(target), "mine");
      continue;
    }
    ASSERT_FALSE(r.ok()) << with_precondition;
    EXPECT_EQ(r.error().code, NativeError::Code::RevisionConflict);
    EXPECT_EQ(r.error().current_revision,
              GetParam().now ? std::optional(revision_for_bytes(*GetParam().now)) : std::nullopt);
    EXPECT_EQ(names_in(dir.path()), GetParam().now ? std::vector<std::string>{"t.md"} : std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeBeforePublish,
    ::testing::Values(OutsideChange{"same_bytes", std::string(300000, 'a') + "end", false},
                      OutsideChange{"last_byte", std::string(300000, 'a') + "enD", true},
                      OutsideChange{"first_byte", "b" + std::string(299999, 'a') + "end", true},
                      OutsideChange{"longer", std::string(300000, 'a') + "end!", true},
                      OutsideChange{"shorter", std::string(300000, 'a') + "en", true},
                      OutsideChange{"emptied", std::string(), true}, OutsideChange{"removed", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file past the text limit is remembered by its revision alone.
TEST(TextWrite, ALargeFileChangedBeforePublishIsAConflict) {
  TempDir dir;
  auto target = dir / "big.md";
  for (bool changed : {false, true}) {
    write_file(target, "");
    fs::resize_file(target, kTextFileLimit + 1);
    HookReset reset;
    set_fs_step_hook([&](std::string_view step) {
      if (changed && step == "Sync temporary file") fs::resize_file(target, kTextFileLimit + 2);
      return 0;
    });
    auto r = write_text_unchecked(target, "mine", std::nullopt);
    set_fs_step_hook(nullptr);
    if (!changed) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(read_file(target), "mine");
      continue;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, NativeError::Code::RevisionConflict);
    EXPECT_EQ(r.error().current_revision, *revision_for_file(target));
  }
}

// A large text is written to its private file while the current file is
// read; a conflict is still the error reported, whatever else failed, and
// nothing it wrote is left.
TEST(TextWrite, ALargeTextUnderAFailedPreconditionLeavesNothing) {
  const std::string mine(1 << 20, 'm');
  struct Case {
    const char* name;
    std::optional<WritePrecondition> pre;
    const char* failing_step;  // or none
  };
  const Case cases[] = {{"stale revision", WritePrecondition::match(revision_for_bytes("older")), nullptr},
                        {"file already there", WritePrecondition::absent(), nullptr},
                        {"stale revision and a failed write", WritePrecondition::match(revision_for_bytes("older")),
                         "Write temporary file"},
                        {"stale revision and a failed flush", WritePrecondition::match(revision_for_bytes("older")),
                         "Sync temporary file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto target = dir / "t.md";
    write_file(target, "theirs");
    HookReset reset;
    set_fs_step_hook([&](std::string_view step) { return c.failing_step && step == c.failing_step ? EIO : 0; });
    auto r = write_text_unchecked(target, mine, c.pre);
    set_fs_step_hook(nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, NativeError::Code::RevisionConflict);
    EXPECT_EQ(r.error().current_revision, revision_for_bytes("theirs"));
    EXPECT_EQ(read_file(target), "theirs");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.md"});
  }
  TempDir dir;
  write_file(dir / "t.md", "theirs");
  auto saved = write_text_unchecked(dir / "t.md", mine, WritePrecondition::match(revision_for_bytes("theirs")));
  ASSERT_TRUE(saved.ok()) << saved.error().text();
  EXPECT_EQ(saved->revision, revision_for_bytes(mine));
  EXPECT_EQ(read_file(dir / "t.md"), mine);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.md"});
}

TEST(TextWrite, TwoWritersOfOneRevisionOneWins) {
  TempDir dir;
  auto target = dir / "t.md";
  write_file(target, "base");
  auto base = WritePrecondition::match(revision_for_bytes("base"));
  std::vector<Result<WriteReceipt, NativeError>> results;
  std::mutex m;
  std::vector<std::thread> writers;
  for (auto* text : {"first", "second"})
    writers.emplace_back([&, text] {
      auto r = write_text_unchecked(target, text, base);
      std::lock_guard lock(m);
      results.push_back(std::move(r));
    });
  for (auto& t : writers) t.join();
  int won = 0, conflicts = 0;
  for (auto& r : results) {
    if (r.ok()) ++won;
    else if (r.error().code == NativeError::Code::RevisionConflict) {
      ++conflicts;
      EXPECT_EQ(r.error().current_revision, revision_for_bytes(read_file(target)));
    }
  }
  EXPECT_EQ(won, 1);
  EXPECT_EQ(conflicts, 1);
}

TEST(TextWrite, FailedDirectoryFlushIsReportedNotReturned) {
  TempDir dir;
  HookReset reset;
  set_fs_step_hook([](std::string_view step) { return step == "Sync directory" ? EIO : 0; });
  ::testing::internal::CaptureStderr();
  auto r = write_text_unchecked(dir / "t.md", "x", std::nullopt);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(err, "Velmar: Publish text file committed, but its parent directory could not be synced: Sync directory failed for " +
                     dir.path().string() + ": Input/output error (os error 5)\n");
}

TEST(RenameEntry, TokensTargetsAndHardLinks) {
  TempDir dir;
  write_file(dir / "a.md", "a");
  write_file(dir / "b.md", "b");
  auto token = *entry_token(dir / "a.md");

  auto stale = rename_entry(dir / "a.md", dir / "c.md", std::string(64, '0'));
  EXPECT_EQ(stale.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(stale.error().current_revision, token);
  EXPECT_EQ(rename_entry(dir / "a.md", dir / "b.md", std::nullopt).error().code, NativeError::Code::AlreadyExists);
  EXPECT_EQ(rename_entry(dir / "zz.md", dir / "c.md", std::nullopt).error().code, NativeError::Code::NotFound);
  // The root has no folder to rename in; as a target it has no name at all.
  EXPECT_EQ(rename_entry("/", dir / "c.md", std::nullopt).error().message, "File has no parent directory");
  EXPECT_EQ(rename_entry(dir / "a.md", "/", std::nullopt).error().message, "Path has no file name");

  auto moved = rename_entry(dir / "a.md", dir / "c.md", token);
  ASSERT_TRUE(moved.ok()) << moved.error().text();
  EXPECT_EQ(moved->entry_token, token);
  EXPECT_EQ(moved->new_path, (dir / "c.md").string());

  // Another name of the same entry is not a change of letter case: the
  // two-step rename is refused and the source restored.
  fs::create_hard_link(dir / "c.md", dir / "hard.md");
  auto r = rename_entry(dir / "c.md", dir / "hard.md", std::nullopt);
  EXPECT_EQ(r.error().code, NativeError::Code::AlreadyExists);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"b.md", "c.md", "hard.md"}));
}

// The two-step rename of one entry under another spelling of its name: when
// the second step fails the entry is put back, and when that fails too the
// error says where the entry now is. Hard links give two names of one entry
// on any volume.
TEST(RenameEntry, AFailedSecondStepRestoresOrNamesTheStandIn) {
  struct Case {
    const char* name;
    bool restore_fails;
  };
  for (const Case& c : {Case{"restored", false}, Case{"restore fails too", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "c.md", "c");
    fs::create_hard_link(dir / "c.md", dir / "hard.md");
    HookReset reset;
    int renames = 0;
    set_fs_step_hook([&](std::string_view step) {
      if (step != "Rename without replacement") return 0;
      ++renames;
      return renames == 2 || (renames == 3 && c.restore_fails) ? EIO : 0;
    });
    auto r = rename_entry(dir / "c.md", dir / "hard.md", std::nullopt);
    set_fs_step_hook(nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(renames, 3);
    EXPECT_EQ(r.error().code, NativeError::Code::IoError);
    if (!c.restore_fails) {
      EXPECT_EQ(r.error().operation, "Rename without replacement");
      EXPECT_EQ(r.error().sys_errno, EIO);
      EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"c.md", "hard.md"}));
      continue;
    }
    auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 2u);
    const std::string stand_in = names[0];
    EXPECT_TRUE(stand_in.starts_with(".velmar-rename-")) << stand_in;
    EXPECT_EQ(names[1], "hard.md");
    const std::string failed = "Rename without replacement failed for " + (dir / stand_in).string() +
                               ": Input/output error (os error 5)";
    EXPECT_EQ(r.error().operation, "Restore failed rename");
    EXPECT_EQ(r.error().io_path, (dir / stand_in).string());
    EXPECT_EQ(r.error().message, failed + "; restore also failed: " + failed);
  }
}

TEST(RenameEntry, FailedDirectoryFlushIsReportedNotReturned) {
  TempDir dir;
  write_file(dir / "a.md", "a");
  fs::create_directory(dir / "sub");
  HookReset reset;
  set_fs_step_hook([](std::string_view step) { return step == "Sync directory" ? EIO : 0; });
  ::testing::internal::CaptureStderr();
  auto r = rename_entry(dir / "a.md", dir / "sub" / "a.md", std::nullopt);
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(read_file(dir / "sub" / "a.md"), "a");
  // Both folders changed, so both are flushed and both failures are told.
  const auto line = [](const fs::path& folder) {
    return "Velmar: Rename entry committed, but its parent directory could not be synced: Sync directory failed for " +
           folder.string() + ": Input/output error (os error 5)\n";
  };
  EXPECT_EQ(err, line(dir.path()) + line(dir / "sub"));
}

// Names that are all taken are skipped, never reused, and give up after
// 1024 tries without leaving or replacing anything.
TEST(TempFileGuard, GivesUpAfter1024TakenNames) {
  TempDir dir;
  HookReset reset;
  int attempts = 0;
  set_fs_step_hook([&](std::string_view step) {
    if (step != "Create temporary file") return 0;
    ++attempts;
    return EEXIST;
  });
  auto r = write_text_unchecked(dir / "t.md", "x", std::nullopt);
  set_fs_step_hook(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(attempts, 1024);
  EXPECT_EQ(r.error().code, NativeError::Code::InvalidArgument);
  EXPECT_EQ(r.error().message, "Could not allocate a unique temporary file");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
}  // namespace velmar
