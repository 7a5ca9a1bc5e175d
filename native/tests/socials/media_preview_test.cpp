// The image preview cache on real folders: content-addressed copies, modes,
// refusals of links and foreign content, the size limits at their edges, and
// pruning to 512 MiB, with a controlled clock for the size count's minute.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "fs/file_fixture.hpp"
#include "fs/revision.hpp"
#include "socials/media_preview.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using socials::PreviewCache;

constexpr std::uint64_t kPreviewMiB = 1'048'576;

mode_t cache_mode_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

void set_cache_mtime(const fs::path& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class SocialsPreviewCache : public ::testing::Test {
 protected:
  void SetUp() override { cache_ = dir_.path() / "cache" / "socials-image-previews"; }

  Result<fs::path, NativeError> preview(const fs::path& path) {
    auto media = open_parent_by_path(path);
    if (!media) return fail(std::move(media).error());
    return cache_obj_.prepare_media_preview(*media, cache_);
  }
  fs::path media(const std::string& name, std::string_view bytes) {
    const fs::path path = dir_.path() / name;
    write_file(path, bytes);
    return path;
  }
  fs::path sparse_in_cache(const std::string& name, std::uint64_t size, time_t mtime) {
    fs::create_directories(cache_);
    const fs::path path = cache_ / name;
    write_file(path, "");
    fs::resize_file(path, size);
    set_cache_mtime(path, mtime);
    return path;
  }

  TempDir dir_;
  fs::path cache_;
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  PreviewCache cache_obj_{[this] { return now_; }};
};

TEST_F(SocialsPreviewCache, AnImageIsCopiedOnceByContentAndFoundAgain) {
  const fs::path png = media("shot.png", "\x89PNG-bytes");
  auto first = preview(png);
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ(*first, cache_ / (revision_for_bytes("\x89PNG-bytes") + ".png"));
  EXPECT_EQ(read_file(*first), "\x89PNG-bytes");
  EXPECT_EQ(cache_mode_of(cache_), 0700u);
  EXPECT_EQ(cache_mode_of(*first), 0600u);

  // Found again: compared, not rewritten, its mode made private again.
  ::chmod(first->c_str(), 0644);
  set_cache_mtime(*first, 1'000'000'000);
  const fs::path copy = media("same.PNG", "\x89PNG-bytes");
  auto second = preview(copy);
  ASSERT_TRUE(second.ok()) << second.error().text();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(cache_mode_of(*first), 0600u);
  struct stat st {};
  ::stat(first->c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);

  // Each type has its own extension; a JPEG's is jpg.
  EXPECT_EQ(preview(media("a.jpeg", "jpeg"))->extension(), ".jpg");
  EXPECT_EQ(preview(media("a.gif", "gif"))->extension(), ".gif");
  EXPECT_EQ(preview(media("a.webp", "webp"))->extension(), ".webp");
}

TEST_F(SocialsPreviewCache, VideosShowThemselvesAndOtherKindsAreRefused) {
  const fs::path clip = media("clip.mov", "moov");
  EXPECT_EQ(*preview(clip), clip);
  EXPECT_FALSE(fs::exists(cache_));  // a video needs no cache
  media("empty.png", "");
  const fs::path over = media("over.gif", "");
  fs::resize_file(over, socials::kMaxPreviewImage + 1);
  const fs::path exact = media("exact.gif", "");
  fs::resize_file(exact, socials::kMaxPreviewImage);
  ASSERT_TRUE(preview(exact).ok());

  const std::vector<std::pair<fs::path, std::string>> cases = {
      // Refused before it is opened: it does not even exist.
      {dir_.path() / "report.pdf", "PDF resources can be posted but are not previewed in Socials"},
      {media("notes.txt", "x"), "Zernio does not accept .txt files"},
      {dir_.path() / "empty.png", "That image file is empty."},
      {over, "Operation limit reached: Socials previews images up to 32 MB; the file can still be posted"},
  };
  for (const auto& [path, text] : cases) {
    auto got = preview(path);
    ASSERT_FALSE(got.ok()) << path;
    EXPECT_EQ(got.error().text(), text) << path;
  }
}

TEST_F(SocialsPreviewCache, LinksAndForeignContentInTheCacheAreRefusedNeverFollowed) {
  const std::string bytes = "PNGDATA";
  const fs::path png = media("p.png", bytes);
  const std::string name = revision_for_bytes(bytes) + ".png";
  const fs::path target = media("elsewhere.png", bytes);
  fs::create_directories(cache_);

  fs::create_symlink(target, cache_ / name);
  auto linked = preview(png);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().operation, "Open cached Socials preview");
  EXPECT_TRUE(linked.error().text().starts_with("Open cached Socials preview failed for " + (cache_ / name).string()))
      << linked.error().text();
  fs::remove(cache_ / name);

  write_file(cache_ / name, "PNGdata");  // right name and size, other content
  EXPECT_EQ(preview(png).error().message, "The cached Socials preview does not match the selected image");
  write_file(cache_ / name, "short");
  EXPECT_EQ(preview(png).error().message, "The cached Socials preview is not a valid private snapshot");
  fs::remove(cache_ / name);
  fs::create_directory(cache_ / name);
  EXPECT_EQ(preview(png).error().message, "The cached Socials preview is not a valid private snapshot");
  fs::remove(cache_ / name);

  // The cache folder itself as a link.
  fs::remove_all(cache_);
  fs::create_directories(dir_.path() / "real");
  fs::create_symlink(dir_.path() / "real", cache_);
  EXPECT_EQ(preview(png).error().message, "The Socials preview cache is not a private directory");
  EXPECT_TRUE(fs::is_empty(dir_.path() / "real"));
}

TEST_F(SocialsPreviewCache, PrunesOldestFirstToTheTargetAndCountsForAMinute) {
  // 600 MiB of older previews, and a folder pruning leaves alone.
  std::vector<fs::path> old;
  for (int i = 0; i < 6; ++i) old.push_back(sparse_in_cache("old" + std::to_string(i) + ".png", 100 * kPreviewMiB, 1'000 + i));
  // Equal times go by name: "old0-a.png" before "old0.png", so both go.
  old.insert(old.begin(), sparse_in_cache("old0-a.png", 1, 1'000));
  fs::create_directories(cache_ / "sub");
  write_file(cache_ / "sub" / "inner.png", "x");

  auto fresh = preview(media("new.png", "newest"));
  ASSERT_TRUE(fresh.ok()) << fresh.error().text();
  EXPECT_TRUE(fs::exists(*fresh));
  EXPECT_FALSE(fs::exists(old[0]));
  EXPECT_FALSE(fs::exists(old[1]));
  for (std::size_t i = 2; i < old.size(); ++i) EXPECT_TRUE(fs::exists(old[i])) << old[i];
  EXPECT_TRUE(fs::exists(cache_ / "sub" / "inner.png"));

  // Within the minute the count absorbs new previews: a file dropped in by
  // hand is not seen, so nothing is pruned.
  const fs::path dropped = sparse_in_cache("dropped.png", 100 * kPreviewMiB, 900);
  now_ += std::chrono::seconds(59);
  ASSERT_TRUE(preview(media("b.png", "second")).ok());
  EXPECT_TRUE(fs::exists(dropped));
  // A minute on, the next preview lists the folder again and prunes.
  now_ += std::chrono::seconds(1);
  ASSERT_TRUE(preview(media("c.png", "third")).ok());
  EXPECT_FALSE(fs::exists(dropped));
  EXPECT_TRUE(fs::exists(old[2]));
  auto total = socials::prune_image_preview_cache(cache_, {});
  ASSERT_TRUE(total.ok());
  EXPECT_LE(*total, socials::kPreviewCacheTarget);
}

TEST_F(SocialsPreviewCache, TheNewPreviewIsKeptEvenWhenItIsTheOldest) {
  sparse_in_cache("big.png", 600 * kPreviewMiB, 2'000'000'000);
  const fs::path image = media("n.png", "n");
  set_cache_mtime(image, 1);
  auto fresh = preview(image);
  ASSERT_TRUE(fresh.ok());
  set_cache_mtime(*fresh, 1);
  // The kept file survives a prune even though it is the oldest.
  auto total = socials::prune_image_preview_cache(cache_, *fresh);
  ASSERT_TRUE(total.ok());
  EXPECT_TRUE(fs::exists(*fresh));
  EXPECT_FALSE(fs::exists(cache_ / "big.png"));
  EXPECT_EQ(*total, 1u);
}

TEST(SocialsPreviewBytes, TheWholeFileMustEqualTheExpectedBytes) {
  TempDir dir;
  const std::string big(200'000, 'q');
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"abc", "abc", true}, {"abc", "abd", false}, {"abcd", "abc", false}, {"ab", "abc", false},
      {big, big, true},     {big + "x", big, false}, {"", "", true},
  };
  for (const auto& [content, expected, same] : cases) {
    write_file(dir.path() / "f", content);
    const int fd = ::open((dir.path() / "f").c_str(), O_RDONLY);
    auto got = socials::preview_bytes_match(fd, expected);
    ::close(fd);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, same) << content.size() << " vs " << expected.size();
  }
}

}  // namespace
}  // namespace velmar::test
