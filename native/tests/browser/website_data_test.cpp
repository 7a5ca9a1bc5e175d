// The page view's website data: the cache size text and its walk, local
// media let through to the interface, and the two clearing commands over a
// recording store.
#include <gtest/gtest.h>

#include <fstream>

#include "browser/browser_commands.hpp"
#include "browser/website_data.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "fake_browser.hpp"
#include "fs/file_fixture.hpp"
#include "fs/local_file_scope.hpp"
#include "support/temp_dir.hpp"

namespace velmar::browser {
namespace {

namespace fs = std::filesystem;

// The parent folder must already exist, because an output stream creates the file but no
// directories; an existing file is cut to the new length. Binary mode keeps the size on disk at
// exactly n bytes, which the sums below rely on.
void write_bytes(const fs::path& p, std::size_t n) { std::ofstream(p, std::ios::binary) << std::string(n, 'x'); }

// The unit is chosen from the raw byte count, before rounding, so 999999 stays "1000 KB" and
// 999999999 stays "1000 MB". KB rounds up (1001 gives 2 KB, and one byte already shows 1 KB), MB
// rounds to the nearest whole (1499999 gives 1, 1500000 gives 2), and GB keeps one decimal
// (2460000000 gives 2.5). GB is the largest unit, so 12345678901234 bytes stay in GB.
TEST(CacheSize, DecimalUnitsRoundedAsTheStripShowsThem) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 KB"},           {1, "1 KB"},           {999, "1 KB"},         {1001, "2 KB"},
      {999999, "1000 KB"},   {1000000, "1 MB"},     {1499999, "1 MB"},     {1500000, "2 MB"},
      {999999999, "1000 MB"}, {1000000000, "1.0 GB"}, {2460000000, "2.5 GB"}, {12345678901234, "12345.7 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(cache_size_text(bytes), text) << bytes;
}

TEST(CacheSize, CountsRegularFilesAtAnyDepthAndFollowsNoLink) {
  test::TempDir dir;
  const fs::path cache = dir.path() / "cache";
  fs::create_directories(cache / "WebKitCache" / "Version 16" / "Records");
  write_bytes(cache / "WebKitCache" / "Version 16" / "Records" / "r1", 1500);
  write_bytes(cache / "top", 500);
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  write_bytes(elsewhere / "big", 100000);
  // Following either link would bring in the 100000 bytes of `big`, so the sum of 2000 (1500 +
  // 500) shows that links to folders and links to files are both passed over.
  fs::create_directory_symlink(elsewhere, cache / "linked-folder");
  fs::create_symlink(elsewhere / "big", cache / "linked-file");
  EXPECT_EQ(cache_bytes({cache}), 2000u);
  // A folder that does not exist measures as zero instead of failing, as a cache may not have been
  // written yet.
  EXPECT_EQ(cache_bytes({dir.path() / "missing"}), 0u);
  // Each folder counts, and a missing one between them stops nothing.
  EXPECT_EQ(cache_bytes({cache, dir.path() / "missing", elsewhere}), 102000u);
}

// The engine links each large body into the folder of the record that
// names it: one file on disk under two names, counted once.
TEST(CacheSize, AFileLinkedUnderTwoNamesCountsOnce) {
  test::TempDir dir;
  const fs::path cache = dir.path() / "cache";
  fs::create_directories(cache / "Blobs");
  fs::create_directories(cache / "Records");
  write_bytes(cache / "Blobs" / "body", 26000);
  // A hard link is a second name for the same file, not a pointer to it, so the walk has to
  // recognise the file by its identity on disk. Adding up names would give 26000 + 26000 + 500 =
  // 52500.
  fs::create_hard_link(cache / "Blobs" / "body", cache / "Records" / "entry-blob");
  write_bytes(cache / "Records" / "entry", 500);
  EXPECT_EQ(cache_bytes({cache}), 26500u);
  // Also when the two names lie in different folders of one measure, and
  // again on the next measure.
  const fs::path other = dir.path() / "other";
  fs::create_directories(other);
  fs::create_hard_link(cache / "Blobs" / "body", other / "same");
  // The files already counted are remembered across the folders of one call, so `other/same` adds
  // nothing to the 26500.
  EXPECT_EQ(cache_bytes({cache, other}), 26500u);
  // That memory ends with the call: measured alone, `other` again counts the body in full.
  EXPECT_EQ(cache_bytes({other}), 26000u);
}

TEST(CacheSize, TheEnginesSaltIsNotCache) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "WebKitCache" / "Version 17");
  write_bytes(dir.path() / "WebKitCache" / "Version 17" / "salt", 8);
  write_bytes(dir.path() / "salt", 8);
  // "0 KB" needs a sum of exactly zero, since a single byte would show as "1 KB". The two folders
  // overlap, so the nested salt is met through both of them, and the one at the top lies directly
  // in a measured folder.
  EXPECT_EQ(cache_size_text(cache_bytes({dir.path() / "WebKitCache", dir.path()})), "0 KB");
  // The exclusion matches the whole file name; a name that merely begins with `salt` still counts.
  write_bytes(dir.path() / "WebKitCache" / "Version 17" / "salted", 8);
  EXPECT_EQ(cache_bytes({dir.path() / "WebKitCache"}), 8u);
}

// Holds a workspace grant and a backup grant in one registry, so the tests can tell a path without
// a grant from one whose grant has the wrong role. `world_` is declared first and therefore
// destroyed after the two members that hold the registry.
class LocalMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = world_.load();
    ASSERT_TRUE(registry_->grant_trusted_selection(GrantRole::Workspace, world_.granted()).ok());
    fs::create_directories(world_.dir / "backups");
    ASSERT_TRUE(registry_->grant_trusted_selection(GrantRole::BackupDestination, world_.dir / "backups").ok());
    // allow_local_media and local_file_scope receive nothing but the states, so the registry has
    // to be reachable through them before a test runs.
    states_.manage(registry_);
  }
  test::FileWorld world_;
  std::shared_ptr<GrantRegistry> registry_;
  StateRegistry states_;
};

TEST_F(LocalMedia, AGrantedImageOrVideoIsLetThroughAndNothingElse) {
  // Answers carry resolved paths, and a temporary folder may itself lie behind a link, so expected
  // values are built from the canonical root.
  const fs::path root = fs::canonical(world_.granted());
  write_bytes(root / "clip.MOV", 10);
  // The blanks and the line end around the path are trimmed before it is judged, and the
  // upper-case extension is accepted.
  auto allowed = allow_local_media(states_, "  " + (world_.granted() / "clip.MOV").string() + " \n");
  ASSERT_TRUE(allowed.ok()) << allowed.error();
  EXPECT_EQ(*allowed, (root / "clip.MOV").string());
  // Success has a side effect as well as an answer: the file is now in the scope that local loads
  // are checked against.
  EXPECT_TRUE(local_file_scope(states_)->allows((root / "clip.MOV").string()));

  // All four lie inside the granted workspace, so what refuses them is their kind: an extension
  // not on the list, a dot file without an extension, no extension, and a folder with an image's
  // name.
  write_bytes(root / "clip.mkv", 10);
  write_bytes(root / ".png", 10);
  write_bytes(root / "noext", 10);
  fs::create_directories(root / "folder.png");
  for (const char* name : {"clip.mkv", ".png", "noext", "folder.png"}) {
    auto refused = allow_local_media(states_, (root / name).string());
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error(), "Only images and videos open in the Browser") << name;
    // A refusal must leave the scope as it was.
    EXPECT_FALSE(local_file_scope(states_)->allows((root / name).string())) << name;
  }
  // Both names are good images, so here the grant decides: one file lies outside the workspace,
  // the other under a backup grant, which does not open media.
  write_bytes(world_.outside() / "a.png", 10);
  write_bytes(world_.dir / "backups" / "b.png", 10);
  for (const fs::path& p : {world_.outside() / "a.png", world_.dir / "backups" / "b.png"}) {
    auto refused = allow_local_media(states_, p.string());
    ASSERT_FALSE(refused.ok()) << p;
    EXPECT_EQ(refused.error(), "Access is not allowed: " + fs::canonical(p).string()) << p;
  }
  // The file exists in the workspace, but a relative path is refused before any grant could match
  // it.
  auto relative = allow_local_media(states_, "clip.MOV");
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(), "Path must be absolute");
}

// The text after the last dot decides, whatever its case: `x.tar.png` passes, while `a.png.` ends
// in an empty extension and `.png` counts as a name without one. A byte that is not UTF-8 is
// simply no match.
TEST(LocalMediaNames, TheImageAndVideoKindsInAnyCase) {
  for (const char* yes : {"a.png", "a.JPG", "a.jpeg", "a.gif", "a.bmp", "a.svg", "a.tif", "a.TIFF", "a.webp",
                          "a.avif", "a.heic", "a.mp4", "a.m4v", "a.mov", "a.WebM", "x.tar.png"})
    EXPECT_TRUE(is_local_media_name(yes)) << yes;
  for (const char* no : {"a.mkv", "a.avi", "a.pdf", "a", ".png", "a.png.", "a.p\xffng"})
    EXPECT_FALSE(is_local_media_name(no)) << no;
}

// The store as the commands see it: what was asked, and the user's answer.
class RecordingData final : public PageWebsiteData {
 public:
  std::vector<fs::path> cache_folders() const override { return {folder}; }
  void clear_cache() override { calls.push_back("clear cache"); }
  // Calls back before returning, so a test sees the whole outcome as soon as the user's answer has
  // been given. An empty `failure` reports success.
  void clear_all(std::function<void(std::optional<std::string>)> done) override {
    calls.push_back("clear all");
    done(failure);
  }
  // Keeps the callback instead of answering, which lets a test look at the state while the
  // question is still open. A second question replaces the first callback.
  void confirm_clear(std::function<void(bool)> answered) override {
    calls.push_back("confirm");
    pending = std::move(answered);
  }
  fs::path folder;
  std::optional<std::string> failure;
  std::vector<std::string> calls;
  std::function<void(bool)> pending;
};

class WebsiteDataCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    register_browser_handlers(table_);
    // The fakes are registered under their interface types, the types the handlers are written
    // against, while the fixture keeps the concrete pointers to set them up and read them back.
    ctx_.states().manage<BrowserHost>(host_);
    ctx_.states().manage<PageWebsiteData>(data_);
  }
  catalogue::Answer run(const std::string& name) { return test::dispatch_and_wait(table_, ctx_, name, Json::object()); }
  // Joins name and JSON payload, so a text payload keeps its quotes in the expected strings.
  // Checks on the way that each event is addressed to the controls view.
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (const auto& e : ctx_.taken()) {
      EXPECT_EQ(e.to, "browser-controls");
      out.push_back(e.name + " " + e.payload.dump());
    }
    return out;
  }
  catalogue::HandlerTable table_;
  std::shared_ptr<test_support::FakeHost> host_ = std::make_shared<test_support::FakeHost>();
  std::shared_ptr<RecordingData> data_ = std::make_shared<RecordingData>();
  test_support::RecordingContext ctx_;
};

TEST_F(WebsiteDataCommands, WithoutAPageNothingIsClearedOrAsked) {
  for (const char* name : {"browser_clear_cache", "browser_clear_data"}) {
    auto a = run(name);
    ASSERT_TRUE(a.ok()) << name;
    // The missing page is no error: the command succeeds with null and leaves the store alone.
    EXPECT_EQ(*a, Json()) << name;
  }
  EXPECT_TRUE(data_->calls.empty());
  EXPECT_TRUE(notices().empty());
}

TEST_F(WebsiteDataCommands, ClearingTheCacheSaysSoAtOnce) {
  host_->page = true;
  ASSERT_TRUE(run("browser_clear_cache").ok());
  EXPECT_EQ(data_->calls, std::vector<std::string>{"clear cache"});
  EXPECT_EQ(notices(), std::vector<std::string>{R"(browser://notice "Cache cleared")"});
}

TEST_F(WebsiteDataCommands, ClearingDataWaitsForTheUserAndReloadsAfterwards) {
  host_->page = true;
  auto a = run("browser_clear_data");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, Json());  // answered before the user
  EXPECT_EQ(data_->calls, std::vector<std::string>{"confirm"});
  // A refusal ends the matter: no clearing, no notice, no reload.
  data_->pending(false);
  EXPECT_EQ(data_->calls, std::vector<std::string>{"confirm"});
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(host_->scripts.empty());

  ASSERT_TRUE(run("browser_clear_data").ok());
  data_->failure = "disk on fire";  // still reloads and says so
  testing::internal::CaptureStderr();
  // Everything checked below happens inside this call, because the store reports back at once.
  data_->pending(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Browser: clearing data failed: disk on fire\n");
  EXPECT_EQ(data_->calls, (std::vector<std::string>{"confirm", "confirm", "clear all"}));
  // One reload for two requests, since the first was declined.
  EXPECT_EQ(host_->scripts, std::vector<std::string>{"location.reload()"});
  EXPECT_EQ(notices(), std::vector<std::string>{R"(browser://notice "Browsing data cleared")"});
}

TEST_F(WebsiteDataCommands, TheCacheSizeIsMeasuredInTheStoresCacheFolder) {
  test::TempDir dir;
  // Set after the handlers were registered, so the folder must be asked for when the command runs.
  // 2500 bytes round up to 3 KB.
  data_->folder = dir.path();
  write_bytes(dir.path() / "entry", 2500);
  auto a = run("browser_cache_size");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, "3 KB");
}

}  // namespace
}  // namespace velmar::browser
