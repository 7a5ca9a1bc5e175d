// The accepted media types and the fingerprint, on real files: the digest is
// checked against the sha256sum program, the limits at their edges.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "fs/file_fixture.hpp"
#include "socials/media_types.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// The argument is a shell command, so a caller must quote a path inside it. The program prints the
// digest, spaces and a dash; the first 64 characters are the digest in hex. If the pipe cannot be
// opened the result is empty, which then fails the caller's comparison.
std::string sha256sum_of(const std::string& shell_input) {
  std::string out;
  FILE* pipe = ::popen((shell_input + " | sha256sum").c_str(), "r");
  if (!pipe) return out;
  char buf[128];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  ::pclose(pipe);
  return out.substr(0, 64);
}

std::uint64_t mtime_ms_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Whole milliseconds, cut off and not rounded: 1,700,000,000 s and 123,999,999 ns give
  // 1700000000123.
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

void set_mtime(const fs::path& path, time_t seconds, long nanos) {
  const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  // A fatal assertion in a helper leaves just the helper. The test is marked as failed but its
  // caller goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SocialsMediaTypes, ExtensionsMapToTheAcceptedTypesAndOthersAreRefusedByName) {
  // The later rows cover the parsing: case is ignored, the last dot decides ("a.tar.png" is a
  // PNG), and a dot in a folder's name does not get in the way.
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"a.mp4", "video/mp4"},   {"a.m4v", "video/x-m4v"}, {"a.mov", "video/quicktime"}, {"a.avi", "video/x-msvideo"},
      {"a.webm", "video/webm"}, {"a.jpg", "image/jpeg"},  {"a.jpeg", "image/jpeg"},     {"a.png", "image/png"},
      {"a.gif", "image/gif"},   {"a.webp", "image/webp"}, {"a.pdf", "application/pdf"}, {"/x/photo.JPG", "image/jpeg"},
      {"dir.v2/clip.MoV", "video/quicktime"}, {"a.tar.png", "image/png"},
  };
  for (const auto& [path, type] : accepted) {
    auto got = socials::content_type_for(path);
    ASSERT_TRUE(got.ok()) << path << ": " << got.error().text();
    EXPECT_EQ(*got, type) << path;
  }
  // The second value is the extension as the message shows it, in lower case. It is empty when
  // there is no dot in the file name, when the name merely starts with its dot, when nothing
  // follows the last dot, and when the extension is not valid UTF-8. A trailing space is kept, so
  // "a.PNG " is refused as "png ".
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"clip.MKV", "mkv"}, {"notes.txt", "txt"}, {"README", ""}, {".png", ""}, {"/x/dir.png/file", ""},
      {"a.png.", ""},      {"a.\xff\xfe", ""},   {"a.PNG ", "png "},
  };
  for (const auto& [path, extension] : refused) {
    auto got = socials::content_type_for(path);
    ASSERT_FALSE(got.ok()) << path;
    EXPECT_EQ(got.error().code, NativeError::Code::InvalidArgument) << path;
    EXPECT_EQ(got.error().message, "Zernio does not accept ." + extension + " files") << path;
  }
}

class SocialsFingerprint : public ::testing::Test {
 protected:
  // The folder is granted before the registry is handed to the states that fingerprinting
  // consults. The root is made canonical because the refusals below are compared with full path
  // texts, which would differ if the temporary folder were reached through a link.
  void SetUp() override {
    registry_ = world_.load();
    ASSERT_TRUE(registry_->grant_trusted_selection(GrantRole::Workspace, world_.granted()).ok());
    states_.manage(registry_);
    root_ = fs::canonical(world_.granted());
  }
  Result<Json, NativeError> fingerprint(const fs::path& path) { return socials::fingerprint_media(states_, path.string()); }

  FileWorld world_;
  std::shared_ptr<GrantRegistry> registry_;
  StateRegistry states_;
  fs::path root_;
};

TEST_F(SocialsFingerprint, AbcIsTheStandardDigestWithItsSizeAndModificationTime) {
  write_file(root_ / "abc.png", "abc");
  // The nanoseconds sit just below the next millisecond, so rounding would give 124 where the
  // fingerprint must end in 123.
  set_mtime(root_ / "abc.png", 1'700'000'000, 123'999'999);
  const std::string digest = sha256sum_of("printf abc");
  // The known digest of "abc" checks the helper itself, which the other tests rely on for their
  // expected values.
  ASSERT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Surrounding white space is trimmed before the path is judged.
  auto got = fingerprint("  " + (root_ / "abc.png").string() + "\n");
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->dump(), R"({"fingerprint":")" + digest + R"(:3:1700000000123","bytes":3})");
}

TEST_F(SocialsFingerprint, OnlyTheFirstMebibyteIsDigestedButSizeAndTimeAlwaysCount) {
  const fs::path big = root_ / "big.mp4";
  {
    std::ofstream out(big, std::ios::binary);
    // 3,145,728 / 7 is 449,389 in whole numbers, so 449,390 rounds of seven bytes write 3,145,730:
    // a little over 3 MiB, and well past the part that is digested.
    for (int i = 0; i < 3 * 1024 * 1024 / 7 + 1; ++i) out << "0123456";
  }
  const std::string head = sha256sum_of("head -c 1048576 '" + big.string() + "'");
  auto first = fingerprint(big);
  ASSERT_TRUE(first.ok()) << first.error().text();
  const auto size = fs::file_size(big);
  EXPECT_EQ(first->at("fingerprint"), head + ":" + std::to_string(size) + ":" + std::to_string(mtime_ms_of(big)));
  EXPECT_EQ(first->at("bytes"), size);

  // The same bytes with another time, and a change past the first MiB with the time put back.
  const fs::path twin = root_ / "twin.mp4";
  fs::copy_file(big, twin);
  // Both times are set after the copy, one second apart, so the two files differ in nothing else
  // that the fingerprint includes.
  set_mtime(big, 1'600'000'000, 0);
  set_mtime(twin, 1'600'000'001, 0);
  EXPECT_NE(fingerprint(big)->at("fingerprint"), fingerprint(twin)->at("fingerprint"));
  const auto before = fingerprint(big)->at("fingerprint");
  {
    // Opening for both reading and writing keeps the content, where writing alone would empty the
    // file. One byte is replaced at 2,097,152, beyond the first 1,048,576, so the size and the
    // digested part stay the same.
    std::fstream edit(big, std::ios::in | std::ios::out | std::ios::binary);
    edit.seekp(2 * 1024 * 1024);
    edit << "X";
  }
  // The edit moved the modification time. The stream's scope has closed by now, so its buffered
  // byte is already written and cannot move the time again after this.
  set_mtime(big, 1'600'000'000, 0);
  EXPECT_EQ(fingerprint(big)->at("fingerprint"), before);
}

TEST_F(SocialsFingerprint, LimitsAndRefusalsComeBeforeOrInsteadOfReading) {
  write_file(root_ / "empty.png", "");
  const fs::path exact = root_ / "exact.mov";
  const fs::path over = root_ / "over.mov";
  write_file(exact, "");
  write_file(over, "");
  // Resizing gives the full length without writing the data, which keeps files at the limit cheap
  // to make.
  fs::resize_file(exact, socials::kMaxMediaBytes);  // sparse
  fs::resize_file(over, socials::kMaxMediaBytes + 1);
  write_file(root_ / "notes.txt", "x");
  write_file(world_.outside() / "o.png", "x");
  fs::create_symlink(root_ / "exact.mov", root_ / "link.mov");
  fs::create_directories(root_ / "folder.png");

  auto exact_got = fingerprint(exact);
  ASSERT_TRUE(exact_got.ok()) << exact_got.error().text();
  EXPECT_EQ(exact_got->at("bytes"), socials::kMaxMediaBytes);

  struct Case {
    fs::path path;
    NativeError::Code code;
    std::string text;
  };
  // Code and full text are both compared, since the text can carry a prefix set by the kind of
  // error, as in the limit case. The file outside the grant exists and has an accepted extension,
  // so its location is what gets it refused.
  const std::vector<Case> cases = {
      {root_ / "empty.png", NativeError::Code::InvalidArgument, "That file is empty."},
      {over, NativeError::Code::LimitReached, "Operation limit reached: Zernio accepts uploads up to 5 GB"},
      {root_ / "notes.txt", NativeError::Code::InvalidArgument, "Zernio does not accept .txt files"},
      {root_ / "missing.png", NativeError::Code::NotFound, "Path does not exist: " + (root_ / "missing.png").string()},
      {fs::canonical(world_.outside()) / "o.png", NativeError::Code::AccessDenied,
       "Access is not allowed: " + (fs::canonical(world_.outside()) / "o.png").string()},
      {"relative.png", NativeError::Code::InvalidArgument, "Path must be absolute"},
      {root_ / "folder.png", NativeError::Code::InvalidArgument, "Path is not a regular file"},
  };
  for (const auto& c : cases) {
    auto got = fingerprint(c.path);
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_EQ(got.error().code, c.code) << c.path;
    EXPECT_EQ(got.error().text(), c.text) << c.path;
  }
}

TEST_F(SocialsFingerprint, TheFileIsLeftAtItsStart) {
  write_file(root_ / "a.gif", "GIF89a-bytes");
  const int fd = ::open((root_ / "a.gif").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Starting at offset 5 shows that the descriptor's position is not trusted: digesting from there
  // would cover "a-bytes" instead of the whole content.
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  auto got = socials::fingerprint_file(fd, root_ / "a.gif");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->fingerprint.substr(0, 64), sha256sum_of("printf GIF89a-bytes"));
  // Moving by 0 from the current position changes nothing and reports where the descriptor stands.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
  ::close(fd);
}

}  // namespace
}  // namespace velmar::test
