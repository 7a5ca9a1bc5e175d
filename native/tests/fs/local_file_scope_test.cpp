#include "fs/local_file_scope.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;

class LocalFileScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write(photo, "0123456789");
    write(other, "secret");
  }
  static void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  LocalFileAnswer read(const fs::path& path, std::string_view range = "") {
    return read_local_file(scope, path.string(), range);
  }

  test::TempDir dir;
  fs::path photo = dir.path() / "photo.PNG";
  fs::path other = dir.path() / "other.png";
  LocalFileScope scope;
};

TEST_F(LocalFileScopeTest, ServesOnlyTheFilesAdded) {
  EXPECT_EQ(read(photo).status, 403);
  ASSERT_TRUE(scope.allow(photo));
  const auto whole = read(photo);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "0123456789");
  EXPECT_EQ(whole.content_type, "image/png");
  EXPECT_EQ(read(other).status, 403);
  // Nothing else is added with it: not its folder, not a relative name.
  EXPECT_FALSE(scope.allow(dir.path()));
  EXPECT_EQ(read(dir.path()).status, 403);
  EXPECT_EQ(read_local_file(scope, "photo.PNG", "").status, 403);
  EXPECT_FALSE(scope.allow(dir.path() / "missing.png"));
}

// The check is made on the file opened: a link to a file in the scope leads
// to it, and a file of the scope replaced by a link to another file does not
// lead to that other file.
TEST_F(LocalFileScopeTest, FollowsLinksOnlyToFilesInTheScope) {
  ASSERT_TRUE(scope.allow(photo));
  fs::create_symlink(photo, dir.path() / "alias.png");
  EXPECT_EQ(read(dir.path() / "alias.png").body, "0123456789");

  fs::remove(photo);
  fs::create_symlink(other, photo);
  EXPECT_EQ(read(photo).status, 403);
}

TEST_F(LocalFileScopeTest, AnswersOneByteRange) {
  ASSERT_TRUE(scope.allow(photo));
  struct Case {
    std::string_view range;
    int status;
    std::string_view body;
    std::string_view content_range;
  };
  for (const Case& c : {
           Case{"bytes=2-4", 206, "234", "bytes 2-4/10"},
           Case{"bytes=7-", 206, "789", "bytes 7-9/10"},
           Case{"bytes=8-100", 206, "89", "bytes 8-9/10"},
           Case{"bytes=-3", 206, "789", "bytes 7-9/10"},
           Case{"bytes=-30", 206, "0123456789", "bytes 0-9/10"},
           Case{"bytes=10-", 416, "", "bytes */10"},
           // Not one range in bytes: the whole file, as if none was asked.
           Case{"bytes=0-1,4-5", 200, "0123456789", ""},
           Case{"bytes=5-2", 200, "0123456789", ""},
           Case{"items=0-1", 200, "0123456789", ""},
           Case{"bytes=x-", 200, "0123456789", ""},
       }) {
    const auto answer = read(photo, c.range);
    EXPECT_EQ(answer.status, c.status) << c.range;
    EXPECT_EQ(answer.body, c.body) << c.range;
    EXPECT_EQ(answer.content_range, c.content_range) << c.range;
  }
}

// One answer holds at most its bound; a larger file asked for whole comes
// from its start as a range, so a media element asks for the rest.
TEST_F(LocalFileScopeTest, BoundsWhatOneAnswerCarries) {
  const fs::path clip = dir.path() / "clip.webm";
  write(clip, "");
  fs::resize_file(clip, kLocalFileAnswerBytes + 5);
  ASSERT_TRUE(scope.allow(clip));
  const auto first = read(clip);
  EXPECT_EQ(first.status, 206);
  EXPECT_EQ(first.body.size(), kLocalFileAnswerBytes);
  EXPECT_EQ(first.content_type, "video/webm");
  EXPECT_EQ(first.content_range, "bytes 0-" + std::to_string(kLocalFileAnswerBytes - 1) + "/" +
                                     std::to_string(kLocalFileAnswerBytes + 5));
  const auto rest = read(clip, "bytes=" + std::to_string(kLocalFileAnswerBytes) + "-");
  EXPECT_EQ(rest.status, 206);
  EXPECT_EQ(rest.body.size(), 5u);
}

}  // namespace
}  // namespace velmar
