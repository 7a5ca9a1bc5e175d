// Downloads: the per-site folders file, the names offered and saved under,
// the notices, and the whole request over a scripted save dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "browser/download_folders.hpp"
#include "browser/downloads.hpp"
#include "browser/shared.hpp"
#include "fake_browser.hpp"
#include "fs/file_dialog.hpp"
#include "support/temp_dir.hpp"

namespace velmar::browser {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the text is flushed and the file closed by the end of the
// statement, and a read on the next line sees all of it. Missing parent folders are not made here,
// so a case creates them first.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// Reads the bytes as they are, without line-end changes. A file that is missing reads as an empty
// text.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DownloadFolders, OnlyAnObjectOfTextsCountsAndTheFileIsLaidOutByKey) {
  // One value that is not a text discards the whole object: {"a.b": "/x", "c.d": 3} gives an empty
  // map, not the entry for a.b alone. Arrays, broken JSON and an empty text end the same way,
  // without an error.
  const std::vector<std::pair<std::string, DownloadDirs>> cases = {
      {R"({"b.c": "/x", "a.b": "/y"})", {{"a.b", "/y"}, {"b.c", "/x"}}},
      {"{}", {}},
      {R"(["/x"])", {}},
      {R"({"a.b": "/x", "c.d": 3})", {}},
      {R"({"a.b": {"nested": "/x"}})", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_download_dirs(text), want) << text;
  EXPECT_EQ(download_dirs_text({}), "{}");
  // The folder for b.c is given first but written second, so the layout depends on the keys and
  // not on the order of insertion. Quotes inside a folder name are escaped.
  EXPECT_EQ(download_dirs_text({{"b.c", "/x"}, {"a.b", "/y \"q\""}}),
            "{\n  \"a.b\": \"/y \\\"q\\\"\",\n  \"b.c\": \"/x\"\n}");
}

TEST(DownloadFolders, RememberingReplacesAnUnreadableFileAndKeepsOtherSites) {
  test::TempDir dir;
  const fs::path file = dir.path() / "config" / "browser-downloads.json";
  // Neither the file nor its folder exists yet, and that reads as nothing remembered.
  EXPECT_TRUE(read_download_dirs(file).empty());
  fs::create_directories(file.parent_path());
  // Valid JSON of the wrong shape. It counts as empty when read, so the next remembered folder
  // overwrites it instead of failing.
  write_file(file, R"(["an array"])");
  remember_download_dir(file, "a.b", "/home/u/Invoices");
  EXPECT_EQ(read_file(file), "{\n  \"a.b\": \"/home/u/Invoices\"\n}");
  remember_download_dir(file, "c.d", "/tmp/c");
  // The second folder for a.b replaces the first one, while c.d, remembered in between, stays.
  remember_download_dir(file, "a.b", "/tmp/a");
  EXPECT_EQ(read_download_dirs(file), (DownloadDirs{{"a.b", "/tmp/a"}, {"c.d", "/tmp/c"}}));
  // No temporary file may be left beside the real one once a folder has been remembered.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  // A folder that cannot be made: nothing remembered, nothing thrown.
  write_file(dir.path() / "plain", "x");
  remember_download_dir(dir.path() / "plain" / "browser-downloads.json", "a.b", "/tmp/a");
}

TEST(DownloadFolders, TheSiteIsThePagesElseTheDownloadsWithoutWww) {
  struct Case {
    std::optional<std::string> page;
    std::string url;
    std::optional<std::string> site;
  };
  const std::vector<Case> cases = {
      {"https://WWW.Shop.Example:8443/orders?x", "https://cdn.other.example/f.pdf", "shop.example"},
      {"http://www.shop.example/", "https://cdn.other.example/f.pdf", "shop.example"},
      {"about:blank", "https://www.files.example/f.pdf", "files.example"},
      {std::nullopt, "https://files.example/f.pdf", "files.example"},
      {"about:blank", "blob:https://files.example/123", std::nullopt},
      {"https://www.www.a.b/", "", "www.a.b"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_site(c.page, c.url), c.site) << c.url;
}

TEST(DownloadFolders, NamesComeFromTheSuggestionElseTheUrlAsWrittenElseDownload) {
  // The last part of the suggested path wins. A path ending in a slash has none, so the last part
  // of the address is used, cut before "?" and "#" but with its escapes kept:
  // "My%20File.pdf?v=1#top" gives "My%20File.pdf". An address ending in a slash or without a path
  // leaves "download".
  const std::vector<std::tuple<fs::path, std::string, std::string>> cases = {
      {"/home/u/Downloads/report.pdf", "https://a.b/x/other.pdf", "report.pdf"},
      {"/home/u/Downloads/", "https://a.b/x/My%20File.pdf?v=1#top", "My%20File.pdf"},
      {"", "https://a.b/x/", "download"},
      {"", "https://a.b", "download"},
      {"", "https://a.b/x/file.bin", "file.bin"},
  };
  for (const auto& [suggested, url, name] : cases) EXPECT_EQ(download_file_name(suggested, url), name) << url;
}

TEST(DownloadFolders, StartsInTheSitesFolderWhileItIsAFolder) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "kept");
  write_file(dir.path() / "was-a-folder", "x");
  // Of the three remembered paths only "kept" is a folder by the time it is looked up. "gone" was
  // never made and "was-a-folder" is a plain file, so both fall back to the folder of the
  // suggested path.
  const DownloadDirs dirs{{"a.b", (dir.path() / "kept").string()},
                          {"c.d", (dir.path() / "gone").string()},
                          {"e.f", (dir.path() / "was-a-folder").string()}};
  const fs::path suggested = "/home/u/Downloads/f.pdf";
  EXPECT_EQ(download_start_folder(dirs, "a.b", suggested), dir.path() / "kept");
  EXPECT_EQ(download_start_folder(dirs, "c.d", suggested), fs::path("/home/u/Downloads"));
  EXPECT_EQ(download_start_folder(dirs, "e.f", suggested), fs::path("/home/u/Downloads"));
  EXPECT_EQ(download_start_folder(dirs, std::nullopt, suggested), fs::path("/home/u/Downloads"));
  // A bare file name has no parent folder, so there is nothing to fall back to and no start folder
  // is given.
  EXPECT_EQ(download_start_folder(dirs, std::nullopt, "f.pdf"), std::nullopt);
}

TEST(DownloadFolders, AnExistingFileIsNeverTheDestination) {
  test::TempDir dir;
  const fs::path chosen = dir.path() / "report.pdf";
  EXPECT_EQ(unused_download_path(chosen), chosen);
  write_file(chosen, "first");
  // Numbering starts at 2 and goes before the extension, so the file keeps its type.
  EXPECT_EQ(unused_download_path(chosen), dir.path() / "report (2).pdf");
  write_file(dir.path() / "report (2).pdf", "second");
  // fs::exists follows links and answers false for this one, so a check by that alone would hand
  // out "report (3).pdf".
  fs::create_symlink("/nowhere", dir.path() / "report (3).pdf");  // a dangling link is taken too
  EXPECT_EQ(unused_download_path(chosen), dir.path() / "report (4).pdf");
  write_file(dir.path() / "notes", "x");
  // Without an extension the number goes at the end of the name.
  EXPECT_EQ(unused_download_path(dir.path() / "notes"), dir.path() / "notes (2)");
}

TEST(DownloadFolders, TheNoticeSaysHowItEnded) {
  EXPECT_EQ(download_notice(true, fs::path("/x/report.pdf")), "Downloaded report.pdf");
  EXPECT_EQ(download_notice(true, std::nullopt), "Download finished");
  // The root path has no file name, so the notice reads as it does when no path is known.
  EXPECT_EQ(download_notice(true, fs::path("/")), "Download finished");
  EXPECT_EQ(download_notice(false, fs::path("/x/report.pdf")), "Download failed");
  const std::string long_name(200, 'e');
  const std::string notice = download_notice(true, fs::path("/x") / (long_name + "\xc3\xa9"));
  // "Downloaded " is 11 characters and 109 more make 120, where the notice is cut. The accented
  // letter after the 200 e's lies beyond the cut.
  EXPECT_EQ(notice, "Downloaded " + std::string(109, 'e'));
}

// Answers each save dialog with a path it is given, recording the request.
class ScriptedDialogs final : public FileDialogs {
 public:
  // Answers are used up from the front, one for each dialog. An empty entry and a list that has
  // run out both count as a cancelled dialog, while the request is recorded in either case.
  DialogChoice show(const FileDialogRequest& request) override {
    std::lock_guard lock(m);
    asked.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto next = answers.front();
    answers.erase(answers.begin());
    if (!next) return std::nullopt;
    return std::vector<DialogSelection>{{*next, ""}};
  }
  std::mutex m;
  std::vector<FileDialogRequest> asked;
  std::vector<std::optional<fs::path>> answers;
};

class DownloadRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_ = dir_.path() / "config" / "browser-downloads.json";
    ctx_.states().manage<BrowserHost>(host_);
    ctx_.states().manage<FileDialogs>(dialogs_);
    // The config folder is not created here, so remembering the first folder has to make it.
    ctx_.states().manage<DownloadFoldersFile>(std::make_shared<DownloadFoldersFile>(DownloadFoldersFile{folders_}));
  }
  // Requests one download as the page view's hook does and waits for where it goes.
  std::optional<fs::path> download(DownloadRequest request) {
    std::promise<std::optional<fs::path>> decided;
    auto got = decided.get_future();
    // on_thread waits only for this closure, not for the decision, which may come later from
    // another thread. The future is what holds this method, and with it the promise captured by
    // reference, until the answer is there.
    host_->on_thread([&] {
      // The answer must come exactly once: a second set_value on the same promise would throw.
      request_download(ctx_, *host_, std::move(request),
                       [&decided](std::optional<fs::path> to) { decided.set_value(std::move(to)); });
    });
    EXPECT_EQ(got.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return got.get();
  }
  test::TempDir dir_;
  fs::path folders_;
  std::shared_ptr<test_support::FakeHost> host_ = std::make_shared<test_support::FakeHost>();
  std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
  // Declared last, so it is destroyed first, while the host, the dialogs and the temporary folder
  // still exist.
  test_support::RecordingContext ctx_;
};

TEST_F(DownloadRequests, TheSecondDownloadOfASiteOpensWhereTheFirstWentAndGetsANewName) {
  const fs::path invoices = dir_.path() / "Invoices";
  fs::create_directories(invoices);
  write_file(invoices / "inv.pdf", "an earlier invoice");
  // Both dialogs choose the same file, which already exists, so each download has to be given
  // another name.
  dialogs_->answers = {invoices / "inv.pdf", invoices / "inv.pdf"};
  const DownloadRequest first{"https://www.shop.example/orders", "https://cdn.example/inv.pdf",
                              "/home/u/Downloads/inv.pdf"};
  EXPECT_EQ(download(first), invoices / "inv (2).pdf");
  // request_download only decides the path. The case writes the file itself, as the finished
  // download would, and so the next free number becomes 3.
  write_file(invoices / "inv (2).pdf", "the first download");
  const DownloadRequest second{"http://shop.example/other", "https://cdn.example/x/", ""};
  EXPECT_EQ(download(second), invoices / "inv (3).pdf");
  ASSERT_EQ(dialogs_->asked.size(), 2u);
  EXPECT_EQ(dialogs_->asked[0].title, "Save Download");
  EXPECT_EQ(dialogs_->asked[0].action, FileDialogRequest::Action::SaveFile);
  EXPECT_EQ(dialogs_->asked[0].suggested_name, "inv.pdf");
  EXPECT_EQ(dialogs_->asked[0].start_folder, fs::path("/home/u/Downloads"));
  EXPECT_EQ(dialogs_->asked[1].suggested_name, "download");
  EXPECT_EQ(dialogs_->asked[1].start_folder, invoices);
  // The folder is kept under the page's site, not under cdn.example where the file came from, and
  // it is the folder chosen, not the file.
  EXPECT_EQ(read_download_dirs(folders_), (DownloadDirs{{"shop.example", invoices.string()}}));
  EXPECT_EQ(read_file(invoices / "inv.pdf"), "an earlier invoice");
}

TEST_F(DownloadRequests, CancellingOrHavingNoDialogSavesNothingAndRemembersNothing) {
  // An empty entry stands for the user closing the dialog. The view is still told that there is no
  // destination, and the folders file is not created.
  dialogs_->answers = {std::nullopt};
  EXPECT_EQ(download({"https://a.b/", "https://a.b/f.bin", "/d/f.bin"}), std::nullopt);
  EXPECT_FALSE(fs::exists(folders_));
  // A context with a host but no dialogs registered. The callback must still be called, or the
  // download would wait for a destination that never comes.
  test_support::RecordingContext bare;
  bare.states().manage<BrowserHost>(host_);
  std::promise<std::optional<fs::path>> decided;
  auto got = decided.get_future();
  host_->on_thread([&] {
    request_download(bare, *host_, {"https://a.b/", "https://a.b/f.bin", "/d/f.bin"},
                     [&decided](std::optional<fs::path> to) { decided.set_value(std::move(to)); });
  });
  ASSERT_EQ(got.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(got.get(), std::nullopt);
}

TEST_F(DownloadRequests, TheEndIsShownOnTheStripOnlyWhileTheBrowserIsShown) {
  // The strip has to exist, or there would be nothing to reveal when the notice is sent.
  host_->controls = true;
  SHARED().shown.store(false);
  host_->on_thread([&] { download_finished(ctx_, *host_, true, fs::path("/x/report.pdf")); });
  EXPECT_TRUE(ctx_.taken().empty());
  SHARED().shown.store(true);
  host_->on_thread([&] { download_finished(ctx_, *host_, false, std::nullopt); });
  const auto events = ctx_.taken();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "browser://notice");
  EXPECT_EQ(events[0].payload, "Download failed");
  EXPECT_EQ(events[0].to, "browser-controls");
  EXPECT_TRUE(SHARED().controls_revealed.load());
  // Revealing shows the strip and fades it in.
  ASSERT_GE(host_->log.size(), 2u);
  // Looked up from the end of the log, so calls recorded earlier do not matter.
  EXPECT_EQ(host_->log[host_->log.size() - 2], "show controls");
  EXPECT_EQ(host_->log.back(), "fade 1");
  SHARED().shown.store(false);
}

}  // namespace
}  // namespace velmar::browser
