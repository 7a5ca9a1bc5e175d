/*
 * Checks the gate that decides which local paths may be opened, and the command that opens them. A
 * fixture fills a granted folder with ordinary files, links, programs and a bundle, puts others
 * outside the grant, and registers a recording launcher and a one-player list in place of the
 * desktop's own. The table-driven tests call approve_local_open directly and compare the canonical
 * path or the exact error text. The later tests run open_local_resource as a command, then read
 * the launcher's log to see what was opened and whether a player was chosen.
 */
#include "fs/local_open.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "audio_player/audio_player.hpp"
#include "fs/file_shell_fixture.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using catalogue::Answer;

// Tests compare the whole error text with these, so a change of wording in the opener has to be
// repeated here.
constexpr const char* kNavigation = "Path cannot contain parent or current-directory components";
constexpr const char* kUnsupported = "Unsupported local resource";
constexpr const char* kExecutable = "Refusing to open an executable";

// Stands in for the desktop: ELF images and "#!" scripts are the programs,
// and .odt has no application.
// Each open is recorded as one line: the target, prefixed "player:" when
// it went to the player.
class RecordingLauncher final : public Launcher {
 public:
  bool runs_as_program(const fs::path&, std::string_view head) const override {
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the E
    // would be read as part of the escape.
    return head.starts_with("\x7f" "ELF") || head.starts_with("#!");
  }
  // The .odt refusal returns before anything is recorded, so a declined target leaves no line in
  // the log. Only the presence of app_id shows in the log, not its value.
  Result<Ok, std::string> open(const std::string& target, bool, const std::optional<std::string>& app_id) override {
    if (target.ends_with(".odt")) return fail(std::string("The system could not open the target"));
    std::lock_guard lock(mutex_);
    opened_ += (app_id ? "player:" : "") + target + "\n";
    return Ok{};
  }
  std::string opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  // Guards opened_ for both the writer and the reader; mutable so that the const opened() can lock
  // it.
  mutable std::mutex mutex_;
  std::string opened_;
};

// The test player is the one audio player the desktop offers.
class OnePlayer final : public audio_player::HandlerSource {
 public:
  // The first string is the id the tests pass as audioPlayer, so the two must stay the same.
  std::vector<audio_player::Handler> audio_handlers() const override {
    return {{"velmar-test-player.desktop", "Player"}};
  }
};

// Files of a granted root, built once per test.
class LocalOpenTest : public test::FileShellTest {
 protected:
  void SetUp() override {
    FileShellTest::SetUp();
    grant_root();
    write_file(root() / "report.pdf", "%PDF-1.4\n");
    write_file(root() / "letter.odt", "odt");
    write_file(root() / "SONG.MP3", "ID3");
    write_file(root() / "data.xyz", "?");
    write_file(root() / "run.sh", "echo hi\n");
    write_file(root() / "notes.txt", "hello\n");
    // Same bytes and extension as notes.txt, so the owner's execute bit set by the mode 0744 is
    // the only reason left to refuse it.
    write_file(root() / "tool.txt", "hello\n");
    ::chmod((root() / "tool.txt").c_str(), 0744);
    write_file(root() / "Viewer.app" / "Contents" / "readme.txt", "inside a bundle\n");
    // The length is given because the bytes contain zeros: without it the string would end at the
    // first one, after 7 bytes instead of 20.
    write_file(root() / "binary.text", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0", 20));
    write_file(root() / "script.text", "#!/bin/sh\nrm -rf ~\n");
    fs::create_directories(root() / "folder");
    fs::create_symlink(root() / "report.pdf", root() / "link.pdf");
    fs::create_symlink(root() / "folder", root() / "linked-folder");
    write_file(root() / "folder" / "inner.pdf", "%PDF-1.4\n");
    write_file(tmp / "outside" / "secret.pdf", "%PDF-1.4\n");
    write_file(config_dir() / "appstate.json", "{}");
    // Registered under the interface type, while the fixture keeps its own shared pointer to the
    // same object to read the log afterwards.
    ctx.states().manage<Launcher>(launcher);
    ctx.states().manage<audio_player::HandlerSource>(std::make_shared<OnePlayer>());
  }

  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

// The rows are built when the tests are registered, before any fixture has its temporary folders,
// so paths are written with placeholders and filled in by expand() inside the test. The name
// becomes part of the test's name and must be unique, with letters, digits and underscores only.
struct ApproveCase {
  const char* name;
  std::string request;  // "{root}" and "{config}" are replaced
  std::string error;    // empty: approved
  std::string approved = "";  // expected canonical path when approved; default: the request's path
};

class ApproveLocalOpenTest : public LocalOpenTest, public ::testing::WithParamInterface<ApproveCase> {
 protected:
  std::string expand(std::string text) const {
    // The first element names std::pair and so fixes the type of the list; the other two convert
    // to it. The keys are plain C strings, hence strlen below.
    for (auto [key, value] : {std::pair{"{root}", root().string()}, {"{config}", config_dir().string()},
                              {"{tmp}", tmp.path().string()}}) {
      // Replaces every occurrence, searching from the start each time, so it ends only as long as
      // a folder's path does not contain its own placeholder.
      for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, std::strlen(key), value);
    }
    return text;
  }
};

TEST_P(ApproveLocalOpenTest, Decides) {
  const auto& c = GetParam();
  auto approved = approve_local_open(*registry, *launcher, expand(c.request));
  if (c.error.empty()) {
    ASSERT_TRUE(approved) << approved.error().text();
    // Compares text rather than path objects, so the spelling of the canonical path counts too.
    EXPECT_EQ(approved->string(), expand(c.approved));
  } else {
    ASSERT_FALSE(approved);
    EXPECT_EQ(approved.error().text(), expand(c.error));
  }
}

// Some rows differ in one detail that decides them. A link as the last component is refused, but a
// linked folder on the way is resolved: linked-folder/inner.pdf comes back as folder/inner.pdf.
// Escapes are decoded before the checks, so r%65port.pdf is report.pdf and %2e%2e counts as a
// parent component. run.sh has no "#!" line and is refused for its extension, script.text for its
// content. The too_long row is 16385 characters, the slash included.
INSTANTIATE_TEST_SUITE_P(
    Requests, ApproveLocalOpenTest,
    ::testing::Values(
        ApproveCase{"pdf_with_blanks", " \t{root}/report.pdf\u00a0\n", "", "{root}/report.pdf"},
        ApproveCase{"parent_segment", "{root}/report.pdf/../x.pdf", kNavigation},
        ApproveCase{"current_segment", "{root}/./report.pdf", kNavigation},
        ApproveCase{"backslash_segment", "{root}\\..\\report.pdf", kNavigation},
        ApproveCase{"url_encoded_parent", "file://{root}/%2e%2e/root/report.pdf", kNavigation},
        ApproveCase{"url_encoded_zero", "file://{root}/report%00.pdf", kNavigation},
        ApproveCase{"url_localhost", "FILE://LocalHost{root}/report.pdf", "", "{root}/report.pdf"},
        ApproveCase{"url_no_host", "file://{root}/report.pdf", "", "{root}/report.pdf"},
        ApproveCase{"url_escaped_name", "file://{root}/r%65port.pdf", "", "{root}/report.pdf"},
        ApproveCase{"url_other_host", "file://example.com{root}/report.pdf", kUnsupported},
        ApproveCase{"url_user", "file://me@localhost{root}/report.pdf", kUnsupported},
        ApproveCase{"url_empty_query", "file://{root}/report.pdf?", kUnsupported},
        ApproveCase{"url_empty_fragment", "file://{root}/report.pdf#", kUnsupported},
        ApproveCase{"relative", "root/report.pdf", "Path must be absolute"},
        ApproveCase{"empty", "", kUnsupported},
        ApproveCase{"blank", " \u2003 ", kUnsupported},
        ApproveCase{"too_long", "/" + std::string(16384, 'a'), kUnsupported},
        ApproveCase{"control_character", "{root}/report\u0085.pdf", kUnsupported},
        ApproveCase{"missing", "{root}/missing.pdf", "Path does not exist: {root}/missing.pdf"},
        ApproveCase{"symlink", "{root}/link.pdf", "Refusing to open a symbolic link"},
        ApproveCase{"through_linked_folder", "{root}/linked-folder/inner.pdf", "", "{root}/folder/inner.pdf"},
        ApproveCase{"folder", "{root}/folder", "", "{root}/folder"},
        ApproveCase{"inside_bundle", "{root}/Viewer.app/Contents/readme.txt", kExecutable},
        ApproveCase{"script_extension", "{root}/run.sh", kExecutable},
        ApproveCase{"exec_bit", "{root}/tool.txt", kExecutable},
        ApproveCase{"elf_content", "{root}/binary.text", kExecutable},
        ApproveCase{"script_content", "{root}/script.text", kExecutable},
        ApproveCase{"openable_odt", "{root}/letter.odt", "", "{root}/letter.odt"},
        ApproveCase{"plain_text", "{root}/notes.txt", "", "{root}/notes.txt"},
        ApproveCase{"unlisted_type", "{root}/data.xyz", "That file type cannot be opened from Velmar"},
        ApproveCase{"audio_upper_case", "{root}/SONG.MP3", "", "{root}/SONG.MP3"},
        ApproveCase{"config_directory", "{config}/appstate.json", "Access is not allowed: {config}/appstate.json"},
        ApproveCase{"outside_grants", "{tmp}/outside/secret.pdf", "Access is not allowed: {tmp}/outside/secret.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

class OpenerTest : public LocalOpenTest {
 protected:
  // What the launcher was handed, one path per line.
  std::string opened() const { return launcher->opened(); }
};

TEST_F(OpenerTest, OpensAnApprovedFileInItsDefaultApplication) {
  Answer answer = run(open_local_resource, {{"path", (root() / "report.pdf").string()}, {"background", false}});
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(opened(), (root() / "report.pdf").string() + "\n");
}

TEST_F(OpenerTest, RefusalIsTextAndOpensNothing) {
  Answer answer = run(open_local_resource, {{"path", (root() / "run.sh").string()}, {"background", true}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kExecutable);
  // An approved open after it is the fence: the log then names that file alone.
  Answer fence = run(open_local_resource, {{"path", (root() / "report.pdf").string()}, {"background", false}});
  ASSERT_TRUE(fence) << fence.error().dump();
  EXPECT_EQ(opened(), (root() / "report.pdf").string() + "\n");
}

// The id is not among the handlers OnePlayer offers, so the launcher gets no app id and the line
// has no "player:" prefix.
TEST_F(OpenerTest, UnknownPlayerFallsBackToTheDefaultApplication) {
  Answer answer = run(open_local_resource, {{"path", (root() / "SONG.MP3").string()},
                                            {"background", false},
                                            {"audioPlayer", "org.example.NoSuchPlayer.desktop"}});
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(opened(), (root() / "SONG.MP3").string() + "\n");
}

// The blanks around the id must be trimmed for it to match. The log is read as soon as the command
// answers, so even a background open has to reach the launcher before that.
TEST_F(OpenerTest, ChosenPlayerOpensTheAudioFile) {
  Answer answer = run(open_local_resource, {{"path", (root() / "SONG.MP3").string()},
                                            {"background", true},
                                            {"audioPlayer", " velmar-test-player.desktop "}});
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(opened(), "player:" + (root() / "SONG.MP3").string() + "\n");
}

TEST_F(OpenerTest, ChosenPlayerIsNotUsedForAFileThatIsNotAudio) {
  Answer answer = run(open_local_resource, {{"path", (root() / "report.pdf").string()},
                                            {"background", false},
                                            {"audioPlayer", "velmar-test-player.desktop"}});
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(opened(), (root() / "report.pdf").string() + "\n");
}

// The approval table accepts this same file, so the error here comes from the launcher's open()
// and not from the gate.
TEST_F(OpenerTest, TargetWithoutApplicationIsDeclined) {
  Answer answer = run(open_local_resource, {{"path", (root() / "letter.odt").string()}, {"background", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The system could not open the target");
  EXPECT_EQ(opened(), "");
}

TEST_F(OpenerTest, WithoutALauncherNothingOpens) {
  // The fixture's ctx was given a launcher in SetUp, so a second context is built that holds the
  // registry alone.
  test::RunningContext bare;
  bare.states().manage(registry);
  catalogue::CommandArgs args({{"path", (root() / "report.pdf").string()}, {"background", false}}, "main");
  // The optional gives co_spawn a default-constructible result, which it needs to complete when
  // the coroutine throws. Waiting on the future keeps bare and args alive until the coroutine that
  // refers to them has finished.
  auto holder = [&]() -> boost::asio::awaitable<std::optional<Answer>> { co_return co_await open_local_resource(bare, args); };
  Answer answer = *boost::asio::co_spawn(bare.runtime().tasks(), holder, boost::asio::use_future).get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The system opener is unavailable");
}

}  // namespace
}  // namespace velmar
