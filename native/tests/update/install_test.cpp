/*
 * Installs updates from a local HTTPS server into a temporary installation and compares the folder
 * tree before and after. SetUp builds an old installation and a new archive; a test serves a
 * signed feed with the archive, and install reads the feed twice, downloads and verifies the
 * archive and swaps the trees. UpdateState carries the settings, the program's path and the
 * installed mark between these steps, so it must be registered before install runs. The replaced
 * tree is kept until discard_replaced_trees removes it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "app/update/check.hpp"
#include "app/update/commands.hpp"
#include "app/update/install.hpp"
#include "app/update/relaunch.hpp"
#include "app/update/install_location.hpp"
#include "app/update/replaced_trees.hpp"
#include "update/update_fixtures.hpp"

namespace velmar::update {
namespace {

using catalogue::CommandId;
using test::FeedServer;
using Tree = std::map<std::string, std::string>;

// Every file below `root` with its contents, by relative path.
Tree snapshot(const std::filesystem::path& root) {
  // Folders are recorded as "/", so empty ones count too. The map sorts by path, so snapshots
  // compare equal whatever order the directory was read in.
  Tree tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    tree[std::filesystem::relative(e.path(), root).string()] = e.is_regular_file() ? test::read_all(e.path()) : "/";
  return tree;
}

std::string program(const std::filesystem::path& marker, const std::string& name) {
  // Each start appends a line with the name and the number of arguments, so the marker shows which
  // version ran and how often.
  return "#!/bin/sh\necho \"" + name + " $#\" >> '" + marker.string() + "'\n";
}

class UpdateInstall : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::create_directories(install_dir_ / "resources");
    test::write_all(exe_, program(marker_, "old"));
    std::filesystem::permissions(exe_, std::filesystem::perms(0755));
    test::write_all(install_dir_ / "resources" / "old.txt", "old");
    old_tree_ = snapshot(install_dir_);
    register_update_handlers(table_);
    // Has no old.txt, so a file left over from the old tree would show up as a difference.
    archive_ = test::make_archive({"file:velmar:" + program(marker_, "new"), "dir:resources",
                                   "file:resources/new.txt:new"});
  }

  // The feed text for `version` whose linux entry points at `archive_url`.
  std::string feed(const std::string& version, const std::string& archive_url, bool with_our_platform = true) {
    // Signs archive_ as it is at this moment, so a test that wants other contents must set them
    // before calling.
    std::string out = R"({"version":")" + version + R"(","platforms":{)";
    if (with_our_platform)
      out += R"("linux-x86_64":{"url":")" + archive_url + R"(","signature":")" +
             signer_.sign_b64(archive_, "timestamp:1\tversion:" + version) + "\"}";
    return out + "}}";
  }
  std::string archive_url() const { return server_.url(name_ + "/velmar.tar.gz"); }

  // Serves a signed feed; `as` names the file ("latest.json@1" answers only
  // the first read).
  void serve_feed(const std::string& text, const std::string& as = "latest.json") {
    test::write_all(dir_ / as, text);
    auto version = Json::parse(text)["version"].get<std::string>();
    // The signature goes to latest.json.sig whatever `as` says, so after several calls it fits the
    // text of the last one.
    test::write_all(dir_ / "latest.json.sig", signer_.sign_b64(text, "timestamp:1\tversion:" + version));
  }
  void serve_release(const std::string& version = "0.4.0") {
    serve_feed(feed(version, archive_url()));
    test::write_all(dir_ / "velmar.tar.gz", archive_);
  }

  Result<Ok, std::string> install_version(const std::string& version) {
    state();
    return ctx_.run(install(ctx_, version));
  }
  // Registered on first use, so a case may change the settings first.
  std::shared_ptr<UpdateState> state() {
    if (auto s = ctx_.states().try_get<UpdateState>()) return s;
    // Later calls return this same state, so settings_ must be changed before the first one.
    return ctx_.states().manage(std::make_shared<UpdateState>(settings_, exe_));
  }
  std::size_t requests() const { return server_.requests(name_ + "/").size(); }

  // Beside `velmar` nothing may lie in the parent folder, which also rules out a started marker
  // and a file that climbed out of the archive.
  void expect_untouched() {
    EXPECT_EQ(snapshot(install_dir_), old_tree_);
    EXPECT_FALSE(state()->installed());
    // Nothing staged is left behind, and nothing escaped the staging folder.
    for (const auto& e : std::filesystem::directory_iterator(install_.path()))
      EXPECT_EQ(e.path().filename(), "velmar");
  }

  // Members are built in this order: dir_ needs the server and the name, exe_ the installation
  // folder, settings_ the signer's key.
  FeedServer& server_ = FeedServer::instance();
  std::string name_ = std::string("install-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::path dir_ = server_.folder(name_);
  test::TempDir install_;
  std::filesystem::path install_dir_ = install_ / "velmar";
  std::filesystem::path exe_ = install_dir_ / "velmar";
  std::filesystem::path marker_ = install_ / "started";
  Tree old_tree_;
  std::string archive_;
  test::Signer signer_;
  Json settings_ = test::updater_settings(server_.url(name_ + "/latest.json"), signer_.pubkey_b64());
  test::RecordingContext ctx_;
  catalogue::HandlerTable table_;
};

TEST_F(UpdateInstall, ChecksInstallsAndRelaunchesTheNewVersionAfterExit) {
  serve_release();
  state();
  Json offered = *ctx_.run(table_.task_handler(CommandId::update_check)(ctx_, {}));
  ASSERT_EQ(offered["available"]["version"], "0.4.0") << offered.dump();

  catalogue::CommandArgs args(nlohmann::json{{"version", "0.4.0"}}, "main");
  auto answer = ctx_.run(table_.task_handler(CommandId::update_install)(ctx_, args));
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(state()->installed());
  EXPECT_TRUE(table_.main_thread_handler(CommandId::update_status)(ctx_, {})->at("installed").get<bool>());

  // The whole tree is compared, so old.txt must be gone: the new tree replaces the old one and
  // isn't merged into it.
  EXPECT_EQ(snapshot(install_dir_), (Tree{{"velmar", program(marker_, "new")},
                                          {"resources", "/"},
                                          {"resources/new.txt", "new"}}));
  // The replaced tree stays beside it until the new version has started.
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(install_.path()))
    if (e.path().filename().string().starts_with(kStagingPrefix)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(snapshot(kept[0]), old_tree_);

  // Asking again for the same version succeeds without a request; another
  // version is refused rather than reported as installed.
  const auto before = requests();
  // The leading v makes no difference: v0.4.0 is the installed 0.4.0.
  EXPECT_TRUE(install_version("v0.4.0").ok());
  auto other = install_version("0.5.0");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "An update is already installed; restart Velmar to finish it.");
  EXPECT_EQ(requests(), before);

  // "Exit": a child process runs the exit step and ends; the loop it leaves
  // behind starts the installed program without arguments.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    restart_if_installed(ctx_.states());
    // Skips the cleanup in the child, so the temporary folder is still there for the parent.
    _exit(0);
  }
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  // The program runs in a process the test can't wait for directly, so it polls for up to 600
  // times 50 ms = 30 s.
  for (int i = 0; i < 600 && test::read_all(marker_).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The new program ran, without arguments, and a single time so far.
  EXPECT_EQ(test::read_all(marker_), "new 0\n");

  discard_replaced_trees(*state());
  EXPECT_FALSE(std::filesystem::exists(kept[0]));
  EXPECT_TRUE(std::filesystem::exists(exe_));
}

TEST_F(UpdateInstall, TwoInstallsAtOnceRunOnlyOne) {
  serve_release();
  state();
  auto first = ctx_.start(install(ctx_, "0.4.0"));
  auto second = ctx_.start(install(ctx_, "0.4.0"));
  std::vector<Result<Ok, std::string>> results;
  results.push_back(std::move(*first.get()));
  results.push_back(std::move(*second.get()));
  int ok = 0;
  // Either install may win, so the order isn't checked; the loser must fail at once with the busy
  // message.
  for (auto& r : results) {
    if (r.ok()) ++ok;
    else EXPECT_EQ(r.error(), "The update is already installing.");
  }
  EXPECT_EQ(ok, 1);
}

TEST_F(UpdateInstall, AFailureClearsTheInstallingFlagSoTheUserCanRetry) {
  serve_feed(feed("0.4.0", archive_url()));  // the archive is missing
  auto failed = install_version("0.4.0");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "The update wasn't installed: the server answered 404 Not Found");
  expect_untouched();

  // Only the archive is added. A flag left set by the failure would make this second try answer
  // that the update is already installing.
  test::write_all(dir_ / "velmar.tar.gz", archive_);
  EXPECT_TRUE(install_version("0.4.0").ok());
}

struct FailCase {
  const char* name;
  // Runs before the state is created, so it may still change settings_ as well as the served
  // files.
  std::function<void(UpdateInstall&)> arrange;
  std::string requested;
  std::string message;  // exact, or a prefix when it ends with ": "
  friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class UpdateInstallFailure : public UpdateInstall, public ::testing::WithParamInterface<FailCase> {};

TEST_P(UpdateInstallFailure, LeavesTheInstallationAsItWas) {
  GetParam().arrange(*this);
  auto result = install_version(GetParam().requested);
  ASSERT_FALSE(result.ok());
  const auto& want = GetParam().message;
  if (want.ends_with(": "))
    EXPECT_TRUE(result.error().starts_with(want)) << result.error();
  else
    EXPECT_EQ(result.error(), want);
  expect_untouched();
}


// The file latest.json@1 answers the first read and latest.json the one after it; with the @1 file
// alone, the second read gets a 404. FeedNotNewer asks for the version already running, and
// ChangedSinceTheCheck serves 0.4.1 when 0.4.0 was asked for. The archive rows have a good feed,
// so they fail only after the download.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, UpdateInstallFailure,
    ::testing::Values(
        FailCase{"NoUpdateKey",
                 [](UpdateInstall& t) {
                   // The release itself is good, so the missing settings alone stop the install.
                   t.serve_release();
                   t.settings_ = Json::object();
                 },
                 "0.4.0", "This build has no update key."},
        FailCase{"FeedUnverifiable",
                 [](UpdateInstall& t) { test::write_all(t.dir_ / "latest.json", R"({"version":"0.4.0"})"); }, "0.4.0",
                 "Can't check for updates: the server answered 404 Not Found"},
        FailCase{"FeedNotNewer", [](UpdateInstall& t) { t.serve_release("v0.3.1"); }, "0.3.1",
                 "0.3.1 isn't newer than this version (0.3.1)."},
        FailCase{"RequestedNotAVersion", [](UpdateInstall& t) { t.serve_release(); }, "latest", "Not a version: latest"},
        FailCase{"ChangedSinceTheCheck", [](UpdateInstall& t) { t.serve_release("0.4.1"); }, "0.4.0",
                 "The update changed since you looked. Check again."},
        FailCase{"SecondReadFails",
                 [](UpdateInstall& t) { t.serve_feed(t.feed("0.4.0", t.archive_url()), "latest.json@1"); }, "0.4.0",
                 "Update check failed: the server answered 404 Not Found"},
        FailCase{"SecondReadOffersNothing",
                 [](UpdateInstall& t) {
                   // The first read offers 0.4.0, the second 0.3.0, which is older than the
                   // running 0.3.1 and so no offer.
                   t.serve_feed(t.feed("0.4.0", t.archive_url()), "latest.json@1");
                   test::write_all(t.dir_ / "latest.json", t.feed("0.3.0", t.archive_url()));
                 },
                 "0.4.0", "No update found."},
        FailCase{"NoBuildForThisComputer",
                 [](UpdateInstall& t) {
                   // The first read lacks our platform and the second has it, so the message must
                   // come from the first.
                   t.serve_feed(t.feed("0.4.0", t.archive_url(), false), "latest.json@1");
                   test::write_all(t.dir_ / "latest.json", t.feed("0.4.0", t.archive_url()));
                 },
                 "0.4.0", "This update has no build for this computer (linux-x86_64)."},
        FailCase{"SecondReadNamesAnotherArchive",
                 [](UpdateInstall& t) {
                   // Goes first because it writes latest.json too; run last, it would undo the
                   // "?x" address. Both reads name version 0.4.0 and differ in the archive's
                   // address alone.
                   t.serve_release();
                   t.serve_feed(t.feed("0.4.0", t.archive_url()), "latest.json@1");
                   test::write_all(t.dir_ / "latest.json", t.feed("0.4.0", t.archive_url() + "?x"));
                 },
                 "0.4.0", "The update server answered differently the second time. Not installing."},
        FailCase{"CorruptedArchive",
                 [](UpdateInstall& t) {
                   t.serve_release();
                   std::string bad = t.archive_;
                   // Flips one bit in a copy after the intact archive_ was signed. The size stays
                   // the same, so the signature check has to notice.
                   bad[bad.size() / 2] ^= 0x01;
                   test::write_all(t.dir_ / "velmar.tar.gz", bad);
                 },
                 "0.4.0", "The update wasn't installed: the archive isn't signed by Velmar's release key: "},
        FailCase{"ArchiveWithoutTheProgram",
                 [](UpdateInstall& t) {
                   // Set before serve_release signs it, so the signature fits and the refusal
                   // comes from the contents.
                   t.archive_ = test::make_archive({"file:README:x"});
                   t.serve_release();
                 },
                 "0.4.0", "The update wasn't installed: the archive holds no velmar program"},
        FailCase{"ArchiveEscapingItsFolder",
                 [](UpdateInstall& t) {
                   // The program is present, so the second name is the only thing wrong;
                   // expect_untouched would find `escaped` beside the installation.
                   t.archive_ = test::make_archive({"file:velmar:x", "file:../escaped:x"});
                   t.serve_release();
                 },
                 "0.4.0", "The update wasn't installed: the archive holds an unsafe name: ../escaped"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::update
