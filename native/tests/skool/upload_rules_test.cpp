// The attachment rules that need no network: the media types, the size
// limits on real (sparse) files, the regular-file check, and the storage
// address check with the production storage hosts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "fs/file_fixture.hpp"
#include "fs/granted_path.hpp"
#include "skool/media_upload.hpp"
#include "support/file_bytes.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// Only the path's text counts, so none of these files need exist. The last extension decides,
// whatever its case: b.png.txt is txt. A name that is just a dot and letters, like .png, has no
// extension, and one that is not valid UTF-8 is reported as empty.
TEST(SkoolAttachmentRules, MediaTypesByExtension) {
  const struct {
    const char* path;
    const char* type;  // null: refused with the extension below
    const char* refused;
  } cases[] = {
      {"/a/Photo.JPG", "image/jpeg", nullptr}, {"/a/b.jpeg", "image/jpeg", nullptr},
      {"/a/b.png", "image/png", nullptr},      {"/a/b.GIF", "image/gif", nullptr},
      {"/a/b.webp", "image/webp", nullptr},    {"/a/scan.PDF", "application/pdf", nullptr},
      {"/a/scan.jpe", nullptr, "jpe"},         {"/a/noext", nullptr, ""},
      {"/a/.png", nullptr, ""},                {"/a/clip.mp4", nullptr, "mp4"},
      {"/a/x.\xff\xfe", nullptr, ""},          {"/a/b.png.txt", nullptr, "txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = skool::content_type_for(c.path);
    if (c.type) {
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_EQ(*got, c.type);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), std::string("Skool attachments do not accept .") + c.refused + " files");
    }
  }
}

// The limit of 2 GB is 2^31 = 2147483648 bytes and is itself accepted; one byte more is refused.
// An empty file gets its own message.
TEST(SkoolAttachmentRules, SizeLimitsOnRealFiles) {
  TempDir dir;
  const struct {
    std::uint64_t size;
    std::string answer;  // "" when accepted
  } cases[] = {
      {1, ""},
      {2'147'483'648, ""},
      {2'147'483'649, "Operation limit reached: Skool attachments are limited to 2 GB"},
      {0, "That file is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const fs::path path = sparse_file(dir.path() / ("f" + std::to_string(c.size) + ".png"), c.size);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // The size is asked of the open descriptor, so it belongs to the file that was opened even if
    // the path is later replaced.
    auto got = skool::media_size(fd.get(), path);
    if (c.answer.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_EQ(*got, c.size);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), c.answer);
    }
  }
}

// The directory and the pipe carry an accepted extension, so it is the kind of file that refuses
// them and not the name.
TEST(SkoolAttachmentRules, OnlyARegularFileOpensAndAFinalLinkIsNotFollowed) {
  TempDir dir;
  fs::create_directory(dir.path() / "photos.png");
  write_file(dir.path() / "shot.png", "x");
  fs::create_symlink(dir.path() / "shot.png", dir.path() / "link.png");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
  // An entry is an open directory, a name inside it and the full path for messages. It owns its
  // descriptor, so each call opens the directory anew.
  const auto open = [&](const std::string& name) {
    GrantedPath entry{UniqueFd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), name, dir.path() / name};
    return skool::open_media_file(entry);
  };
  EXPECT_TRUE(open("shot.png").ok());
  EXPECT_EQ(open("photos.png").error().text(), "Skool media must be a regular file");
  // A pipe would block a plain open until someone wrote to it.
  EXPECT_EQ(open("pipe.png").error().text(), "Skool media must be a regular file");
  const auto linked = open("link.png");
  ASSERT_FALSE(linked.ok());
  // The link points at a regular file that opens by its own name, so it is refused for being a
  // link. That shows up as a failed open, not as the regular-file message.
  EXPECT_EQ(linked.error().code, NativeError::Code::IoError);
  // Only the prefix is compared, since the text after it comes from the failed open.
  EXPECT_EQ(linked.error().text().rfind("Open media failed for " + (dir.path() / "link.png").string() + ": ", 0), 0u)
      << linked.error().text();
}

// The three answers separate three questions: does the text parse as an address with a host, is
// its form acceptable, and is the host one of the storage hosts. The rows marked unsafe use an
// allowed host, so the scheme, user part, port or fragment alone refuses them.
TEST(SkoolAttachmentRules, StorageAddressesWithTheProductionHosts) {
  const auto hosts = skool::production_storage_hosts();
  const std::string invalid = "Skool returned an invalid upload URL";
  const std::string unsafe = "Skool returned an unsafe upload URL";
  const std::string outside = "Skool returned an upload URL outside its storage hosts";
  // Hosts match on whole labels below a storage domain: assets.skool.com passes, while skool.com
  // itself and evilskool.com do not. Case is ignored, and a port is accepted when it is the
  // default 443. A line break makes the address invalid, even after an allowed host.
  const struct {
    const char* url;
    std::string answer;  // "" when accepted
  } cases[] = {
      {"https://bucket.s3.amazonaws.com/k?X-Amz-Signature=ab%2F", ""},
      {"https://bucket.s3.eu-west-1.amazonaws.com/k", ""},
      {"https://d111.cloudfront.net/k", ""},
      {"https://assets.skool.com/k", ""},
      {"HTTPS://Bucket.S3.AMAZONAWS.com:443/k", ""},
      {"http://bucket.s3.amazonaws.com/k", unsafe},
      {"https://user@bucket.s3.amazonaws.com/k", unsafe},
      {"https://user:pw@bucket.s3.amazonaws.com/k", unsafe},
      {"https://bucket.s3.amazonaws.com:8443/k", unsafe},
      {"https://bucket.s3.amazonaws.com/k#frag", unsafe},
      {"https://amazonaws.com/k", outside},
      {"https://skool.com/k", outside},
      {"https://evilskool.com/k", outside},
      {"https://bucket.evilamazonaws.com/k", outside},
      {"https://bucket.s3.amazonaws.com.evil.test/k", outside},
      {"https://127.0.0.1/k", outside},
      {"not a url", invalid},
      {"https:///k", invalid},
      {"", invalid},
      {"https://bucket.s3.amazonaws.com/k\r\nx-evil: 1", invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto got = skool::validate_upload_url(c.url, hosts);
    if (c.answer.empty()) {
      EXPECT_TRUE(got.ok()) << got.error().text();
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), c.answer);
    }
  }
}

}  // namespace
}  // namespace velmar::test
