// Narration folders and files on real folders: where the folder is and what
// counts as one, creation that never overwrites and never leaves a short
// file under the final name, and reads bounded by each file's limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "narration/asset_files.hpp"
#include "narration/saved_narration.hpp"
#include "narration/wav.hpp"
#include "support/child_exit.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace narration;

// Exercises narration folders and files in a temporary directory, injecting failures through the
// file-system step hook. `directory` turns a granted document path into a folder handle, and the
// create, read and save functions then work on names inside it. A test usually writes an owner
// document, opens its folder and compares names, bytes and modes on disk afterwards. Hook and
// umask outlive a single call, so they are put back after use. Modes are read without following
// links.
mode_t mode_of(const fs::path& p) {
  struct stat info {};
  EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
  return info.st_mode & 07777;
}

class NarrationFiles : public ::testing::Test {
 protected:
  // A fatal assertion can leave a test before it clears its hook; this keeps injected failures out
  // of the next test.
  void TearDown() override { set_fs_step_hook({}); }

  // The default text is an ordinary document; a test that needs a saved conversation passes its
  // own.
  fs::path document(const fs::path& relative, std::string_view text = "# Plan\n") {
    const fs::path path = dir / relative;
    fs::create_directories(path.parent_path());
    test::write_file(path, text);
    return path;
  }
  // Opens the parent folder only, so the document itself may be a link or a folder, as some owners
  // below are.
  static GrantedPath granted(const fs::path& path) { return open_parent_by_path(path).value(); }
  Result<NarrationFolder, NativeError> folder_of(const fs::path& owner, bool create) {
    return directory(granted(owner), create);
  }
  // For tests that take the folder for granted; a refusal here is not reported as a result, so
  // tests about refusals use `folder_of`.
  NarrationFolder audio(const fs::path& owner) { return folder_of(owner, true).value(); }

  test::TempDir dir;
};

TEST_F(NarrationFiles, FolderIsCreatedOnlyForWriters) {
  const fs::path owner = document("plan.md");
  auto missing = folder_of(owner, false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "Managed narration folder is missing.");
  // Asking without `create` must not leave even the document's resource folder behind.
  EXPECT_FALSE(fs::exists(dir / "plan"));

  // The folder asks for 0777 and the umask takes its share: 022 leaves 0755 and 077 leaves 0700.
  struct Mask {
    mode_t umask;
  } masks[] = {{022}, {077}};
  for (const auto& m : masks) {
    // Start from nothing each round, or the second mask would meet the folder made under the
    // first.
    fs::remove_all(dir / "plan");
    // The umask belongs to the whole process, so it is changed for this one call only and restored
    // before an assertion can leave the test.
    const mode_t previous = ::umask(m.umask);
    auto made = folder_of(owner, true);
    ::umask(previous);
    ASSERT_TRUE(made.ok()) << made.error().text();
    EXPECT_EQ(made->path, dir / "plan" / "Audio");
    EXPECT_EQ(mode_of(dir / "plan" / "Audio"), 0777 & ~m.umask);
    EXPECT_TRUE(fs::is_regular_file(dir / "plan" / ".velmar-resources"));
  }
  auto reader = folder_of(owner, false);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader->path, dir / "plan" / "Audio");

  // Only the inner folder goes; the resource folder and its marker stay. That is why the error is
  // now an I/O error with a path, not the "missing" message from above.
  fs::remove(dir / "plan" / "Audio");
  auto gone = folder_of(owner, false);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().code, NativeError::Code::IoError);
  EXPECT_EQ(gone.error().operation, "Inspect narration folder");
  EXPECT_EQ(gone.error().io_path, (dir / "plan" / "Audio").string());
}

TEST_F(NarrationFiles, OwnersThatCannotHaveNarrations) {
  const fs::path folder_owner = dir / "folder.md";
  fs::create_directories(folder_owner);
  const fs::path linked = dir / "linked.md";
  fs::create_symlink(document("real.md"), linked);
  const fs::path in_conversations = document("Conversations/chat.md");
  // Folder name and extension both differ in case, so neither may be compared exactly.
  const fs::path in_lower_case = document("conversations/other.MD");
  // Lies outside a conversations folder and is recognised by its content.
  const fs::path saved_conversation =
      document("saved.md", "# Conversation\n\n<!-- velmar-conversation/v1 id=1 -->\n");
  // Taken from the function that refuses, so the test follows its wording.
  const std::string open_refusal = open_regular_file_nofollow(folder_owner).error().message;
  struct Case {
    fs::path owner;
    NativeError::Code code;
    std::string text;  // message, or the operation of an io_error
  } cases[] = {
      {folder_owner, NativeError::Code::InvalidArgument, open_refusal},
      {linked, NativeError::Code::IoError, "Open file"},
      {in_conversations, NativeError::Code::InvalidArgument, "Choose the document that owns the narration."},
      {in_lower_case, NativeError::Code::InvalidArgument, "Choose the document that owns the narration."},
      {saved_conversation, NativeError::Code::InvalidArgument, "Choose the document that owns the narration."},
  };
  for (const auto& c : cases) {
    // The refusal must be the same for readers and writers.
    for (bool create : {false, true}) {
      auto refused = folder_of(c.owner, create);
      ASSERT_FALSE(refused.ok()) << c.owner;
      EXPECT_EQ(refused.error().code, c.code) << c.owner;
      EXPECT_EQ(c.code == NativeError::Code::IoError ? refused.error().operation : refused.error().message, c.text)
          << c.owner;
    }
  }
  // The writing attempts were refused before a resource folder was made. `real` would be there if
  // the linked document had been followed.
  EXPECT_FALSE(fs::exists(dir / "Conversations" / "chat"));
  EXPECT_FALSE(fs::exists(dir / "saved"));
  EXPECT_FALSE(fs::exists(dir / "real"));
}

TEST_F(NarrationFiles, AudioEntriesThatAreNotRealFolders) {
  const fs::path owner = document("plan.md");
  ASSERT_TRUE(folder_of(owner, true).ok());
  const fs::path audio_path = dir / "plan" / "Audio";
  // Plain `remove` is enough because the new folder is empty.
  fs::remove(audio_path);
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);

  // The target is a proper folder, so only the link itself can be the reason for the refusal.
  fs::create_directory_symlink(elsewhere, audio_path);
  for (bool create : {false, true}) {
    auto refused = folder_of(owner, create);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Narration folders must be regular managed directories.");
  }
  EXPECT_TRUE(fs::is_symlink(audio_path));
  EXPECT_TRUE(fs::is_empty(elsewhere));

  fs::remove(audio_path);
  // The link leads nowhere, so a check that follows it sees no entry; creating must then fail on
  // the link and not make its target.
  fs::create_symlink(dir / "nowhere", audio_path);
  auto dangling = folder_of(owner, true);
  ASSERT_FALSE(dangling.ok());
  EXPECT_EQ(dangling.error().operation, "Create narration folder");
  EXPECT_EQ(dangling.error().io_path, audio_path.string());
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_TRUE(fs::is_symlink(audio_path));

  fs::remove(audio_path);
  test::write_file(audio_path, "not a folder");
  for (bool create : {false, true}) {
    auto refused = folder_of(owner, create);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Narration folders must be regular managed directories.");
  }
  // The file in the way must be neither replaced nor emptied.
  EXPECT_EQ(test::read_file(audio_path), "not a folder");
}

TEST_F(NarrationFiles, ExclusiveCreationNeverOverwrites) {
  const NarrationFolder folder = audio(document("plan.md"));
  // With no umask at work, the mode 0600 checked below must come from the creation itself.
  const mode_t previous = ::umask(0);
  auto made = create_exclusive(folder, "a.wav", "first");
  ::umask(previous);
  ASSERT_TRUE(made.ok()) << made.error().text();
  EXPECT_EQ(test::read_file(folder.path / "a.wav"), "first");
  EXPECT_EQ(mode_of(folder.path / "a.wav"), 0600);

  // A test for existence follows the link and would call this name free; only an exclusive
  // creation notices that it is taken.
  fs::create_symlink(dir / "target", folder.path / "dangling.wav");
  for (const char* name : {"a.wav", "dangling.wav"}) {
    auto again = create_exclusive(folder, name, "second");
    ASSERT_FALSE(again.ok()) << name;
    EXPECT_EQ(again.error().operation, "Create narration without overwriting");
    EXPECT_EQ(again.error().io_path, (folder.path / name).string());
    // Builds the expected text from EEXIST through the same helper, so it does not depend on the
    // system's wording.
    EXPECT_EQ(again.error().message, NativeError::io_errno("", std::nullopt, EEXIST).message);
  }
  EXPECT_EQ(test::read_file(folder.path / "a.wav"), "first");
  EXPECT_FALSE(fs::exists(dir / "target"));
  // Also shows that the refused attempts left no temporary file.
  EXPECT_EQ(test::names_in(folder.path), (std::vector<std::string>{"a.wav", "dangling.wav"}));
}

// Names come from job ids and cache keys; one that would leave the folder
// is refused before anything is opened or made, for writers and readers.
TEST_F(NarrationFiles, NamesThatLeaveTheFolderAreRefused) {
  const NarrationFolder folder = audio(document("plan.md"));
  // Exists so that `sub/inner.wav` could really be created if the name were let through.
  fs::create_directory(folder.path / "sub");
  // A real file one level up: a reader that followed `../outside.json` would succeed.
  test::write_file(dir / "plan" / "outside.json", "{}");
  // The length is given because the last name holds a zero byte: 5 + 1 + 17 = 23 characters. A C
  // function would stop at the zero and see just `a.wav`.
  const std::string names[] = {"", ".", "..", "../escape.wav", "../outside.json", "sub/inner.wav",
                               std::string("a.wav\0/../../escape.wav", 23)};
  for (const std::string& name : names) {
    auto made = create_exclusive(folder, name, "bytes");
    ASSERT_FALSE(made.ok()) << name;
    EXPECT_EQ(made.error().code, NativeError::Code::InvalidArgument) << name;
    EXPECT_EQ(made.error().message, "Narration files must be named within the narration folder.") << name;
    auto read = read_bounded(folder, name, kMaxSidecarBytes);
    ASSERT_FALSE(read.ok()) << name;
    EXPECT_EQ(read.error().message, "Narration files must be named within the narration folder.") << name;
  }
  EXPECT_FALSE(fs::exists(dir / "plan" / "escape.wav"));
  EXPECT_FALSE(fs::exists(dir / "escape.wav"));
  EXPECT_TRUE(fs::is_empty(folder.path / "sub"));
  EXPECT_EQ(test::names_in(folder.path), (std::vector<std::string>{"sub"}));
}

// A failure at any step of a create leaves nothing under the final name and
// nothing beside it, and the next create of that name succeeds.
TEST_F(NarrationFiles, AFailedCreateLeavesNoFileBehind) {
  const NarrationFolder folder = audio(document("plan.md"));
  // `operation` is what the caller sees and may differ from the step: a failed rename is reported
  // as a failed creation.
  struct Case {
    const char* step;
    int hit;  // which call of the step fails
    const char* operation;
  } cases[] = {
      {"Create narration without overwriting", 1, "Create narration without overwriting"},
      {"Save narration", 1, "Save narration"},  // the write
      {"Save narration", 2, "Save narration"},  // the flush
      {"Rename without replacement", 1, "Create narration without overwriting"},
  };
  for (const auto& c : cases) {
    int seen = 0;
    // `seen` grows only when the step matches. With `hit` 2 the first "Save narration" passes and
    // the second returns EIO; a zero lets the step go ahead.
    set_fs_step_hook([&](std::string_view step) { return step == c.step && ++seen == c.hit ? EIO : 0; });
    auto failed = create_exclusive(folder, "seg.wav", "bytes");
    // Cleared before the checks, since the create further down must run without failures.
    set_fs_step_hook({});
    ASSERT_FALSE(failed.ok()) << c.step << " " << c.hit;
    EXPECT_EQ(failed.error().operation, c.operation) << c.step;
    // The error names the file the caller asked for, not a temporary name.
    EXPECT_EQ(failed.error().io_path, (folder.path / "seg.wav").string()) << c.step;
    EXPECT_TRUE(test::names_in(folder.path).empty()) << c.step;
    ASSERT_TRUE(create_exclusive(folder, "seg.wav", "bytes").ok()) << c.step;
    EXPECT_EQ(test::read_file(folder.path / "seg.wav"), "bytes");
    // The next case expects an empty folder again.
    fs::remove(folder.path / "seg.wav");
  }
}

// A process stopped dead after writing, before the file is named, leaves no
// file under the final name; the next attempt makes it whole.
TEST_F(NarrationFiles, AStopDuringTheWriteLeavesNoFileUnderTheName) {
  const NarrationFolder folder = audio(document("plan.md"));
  // Two seconds are 96,000 bytes elsewhere in these tests, so 4800 bytes are a tenth of a second.
  const std::string bytes = *wav(std::string(4800, '\x05'));
  // The stop has to happen in a process of its own; parent and child share the folder on disk but
  // not the hook.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int seen = 0;
    set_fs_step_hook([&](std::string_view step) {
      // The second "Save narration" is the flush, so the bytes are written but the file is not yet
      // named. `_exit` skips destructors and exit handlers, so no clean-up code gets to run.
      if (step == "Save narration" && ++seen == 2) ::_exit(0);
      return 0;
    });
    (void)create_exclusive(folder, "seg.wav", bytes);
    ::_exit(3);
  }
  const auto status = test::wait_for_child(child, std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  // Zero means the child stopped inside the hook; 3 would mean that the create ran past it.
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_FALSE(fs::exists(folder.path / "seg.wav"));
  // Whatever the stopped process left must not block a new attempt.
  ASSERT_TRUE(create_exclusive(folder, "seg.wav", bytes).ok());
  EXPECT_EQ(test::read_file(folder.path / "seg.wav"), bytes);
}

TEST_F(NarrationFiles, ReadsAreBoundedByTheCallersLimit) {
  const NarrationFolder folder = audio(document("plan.md"));
  // Each limit is tried with a file of exactly that size, which is read, and one a byte larger,
  // which is refused.
  test::write_file(folder.path / "settings.json", std::string(kMaxSettingsBytes, ' '));
  test::write_file(folder.path / "over.json", std::string(kMaxSettingsBytes + 1, ' '));
  test::write_file(folder.path / "sidecar.json", std::string(kMaxSidecarBytes, ' '));
  test::write_file(folder.path / "big.json", std::string(kMaxSidecarBytes + 1, ' '));
  test::write_file(folder.path / "empty.json", "");
  // Points to a file within the limit, so the refusal is for the link and not for the size.
  fs::create_symlink(folder.path / "settings.json", folder.path / "link.json");
  fs::create_directory(folder.path / "sub");
  struct Case {
    const char* name;
    std::size_t limit;
    std::size_t size;           // when read
    const char* error;          // message, or an io_error's operation
  } cases[] = {
      {"settings.json", kMaxSettingsBytes, kMaxSettingsBytes, nullptr},
      {"over.json", kMaxSettingsBytes, 0, "Narration exceeds its size limit."},
      {"sidecar.json", kMaxSidecarBytes, kMaxSidecarBytes, nullptr},
      {"big.json", kMaxSidecarBytes, 0, "Narration exceeds its size limit."},
      {"empty.json", kMaxSettingsBytes, 0, nullptr},
      {"link.json", kMaxSettingsBytes, 0, "Open file"},
      {"sub", kMaxSettingsBytes, 0, "Path is not a regular file"},
  };
  for (const auto& c : cases) {
    // Both overloads, by folder and name or by full path, must agree on each case.
    for (bool by_path : {false, true}) {
      auto read = by_path ? read_bounded(folder.path / c.name, c.limit) : read_bounded(folder, c.name, c.limit);
      if (!c.error) {
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().text();
        EXPECT_EQ(read->size(), c.size) << c.name;
      } else {
        ASSERT_FALSE(read.ok()) << c.name;
        const auto& e = read.error();
        // An I/O error is recognised by its operation because its message comes from the system.
        EXPECT_EQ(e.code == NativeError::Code::IoError ? e.operation : e.message, c.error) << c.name;
      }
    }
  }
  auto missing = read_bounded(folder, "missing.json", kMaxSidecarBytes);
  ASSERT_FALSE(missing.ok());
  // A missing file has a code of its own, which lets callers tell it from a failed read.
  EXPECT_EQ(missing.error().code, NativeError::Code::NotFound);
}

TEST_F(NarrationFiles, SavedNarrationIsAudioThenItsRecord) {
  const NarrationFolder folder = audio(document("plan.md"));
  const std::string id = "0f8e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
  // 96,000 bytes for the first section's 2 s and 24,000 for the half second after it: 120,000
  // bytes at 48,000 a second give the 2.5 s checked below.
  const std::string pcm(96'000 + 24'000, '\x07');
  FinishedNarration finished{id, pcm, "Plan", {"gemini", "m", "Kore", "en", "calm"},
                             {{"One", "a", 0.0, 2.0}, {"Two", "b", 2.0, 2.5}}};
  auto saved = save_narration(folder, finished);
  ASSERT_TRUE(saved.ok()) << saved.error().text();
  EXPECT_EQ(saved->path, (folder.path / (id + ".wav")).string());
  EXPECT_EQ(saved->duration_seconds, 2.5);
  EXPECT_EQ(saved->mime_type, "audio/wav");
  EXPECT_EQ(*pcm_from_wav(test::read_file(folder.path / (id + ".wav"))), pcm);
  const std::string sidecar = test::read_file(folder.path / (id + ".json"));
  // The record on disk is exactly the text form of the asset returned, so both describe the same
  // file.
  EXPECT_EQ(sidecar, *sidecar_text(*saved));
  EXPECT_EQ(sidecar.back(), '}');
  ASSERT_TRUE(parse_audio_asset(sidecar).ok());
  EXPECT_EQ(mode_of(folder.path / (id + ".json")), 0600);

  // The same id again is refused and both files keep their bytes.
  const std::string wav_before = test::read_file(folder.path / (id + ".wav"));
  // A changed title would show up in the record if the second save wrote over it.
  finished.title = "Other";
  auto again = save_narration(folder, finished);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().operation, "Create narration without overwriting");
  EXPECT_EQ(test::read_file(folder.path / (id + ".wav")), wav_before);
  EXPECT_EQ(test::read_file(folder.path / (id + ".json")), sidecar);

  // A record with no JSON form leaves no audio without metadata behind.
  const std::string other = "1f8e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
  // The title ends in a lead byte with nothing after it, which is not valid UTF-8 and so cannot be
  // put into JSON.
  auto unsaveable = save_narration(folder, {other, pcm, "bad \xc3", finished.delivery, finished.sections});
  ASSERT_FALSE(unsaveable.ok());
  EXPECT_EQ(unsaveable.error().message, "Narration metadata could not be saved.");
  EXPECT_FALSE(fs::exists(folder.path / (other + ".wav")));
}

TEST_F(NarrationFiles, PathsThatAreNotUtf8AreRecordedWithReplacements) {
  // The byte e9 followed by `n` is not valid UTF-8, though the file system accepts it as a name.
  const NarrationFolder folder = audio(document("pl\xe9n.md"));
  const std::string id = "2f8e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
  // The smallest audio, two zero bytes, and no sections.
  auto saved = save_narration(folder, {id, std::string(2, '\0'), "T", {"grok", "m", "eve", "en", "s"}, {}});
  ASSERT_TRUE(saved.ok()) << saved.error().text();
  // The bytes ef bf bd are U+FFFD, the replacement character, standing in for the one bad byte.
  EXPECT_EQ(saved->path, (dir / ("pl\xef\xbf\xbdn/Audio/" + id + ".wav")).string());
  // On disk the original bytes stay, so the recorded path is a description and does not lead to
  // this file.
  EXPECT_TRUE(fs::exists(dir / "pl\xe9n" / "Audio" / (id + ".json")));
}

}  // namespace
}  // namespace velmar
