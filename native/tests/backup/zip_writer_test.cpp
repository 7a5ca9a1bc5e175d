// The ZIP writer and the two readers over it: archives past 65,535 entries
// take the ZIP64 end records, a dropped entry leaves no trace, and what the
// central directory says matches what was written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include "backup/backup_world.hpp"
#include "backup/zip_check.hpp"
#include "backup/zip_directory.hpp"
#include "backup/zip_writer.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using backup::ZipMethod;
using backup::ZipWriter;

class ZipFile : public ::testing::Test {
 protected:
  void SetUp() override { fd = ::open(path().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600); }
  void TearDown() override { ::close(fd); }
  fs::path path() const { return dir.path() / "t.zip"; }
  TempDir dir;
  int fd = -1;
};

TEST_F(ZipFile, ManyEntriesUseTheLargeEndRecords) {
  ZipWriter zip(fd);
  std::vector<backup::ExpectedEntry> expected;
  for (int i = 0; i < 70000; ++i) {
    const std::string name = "f" + std::to_string(i);
    ASSERT_TRUE(zip.begin_entry(name, i % 2 ? ZipMethod::Stored : ZipMethod::Deflated).ok());
    ASSERT_TRUE(zip.write(name).ok());
    ASSERT_TRUE(zip.end_entry().ok());
    expected.push_back({name, name.size()});
  }
  ASSERT_TRUE(zip.finish().ok());
  EXPECT_TRUE(unzip_test_passes(path()));
  EXPECT_TRUE(backup::check_archive(fd, expected).ok());
  auto entries = backup::read_zip_directory(fd);
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 70000u);
  EXPECT_EQ((*entries)[69999].name, "f69999");
  EXPECT_EQ((*entries)[69999].crc, crc32(0, reinterpret_cast<const Bytef*>("f69999"), 6));
}

TEST_F(ZipFile, DroppedEntryLeavesNoTrace) {
  ZipWriter zip(fd);
  ASSERT_TRUE(zip.begin_entry("keep.txt", ZipMethod::Deflated).ok());
  ASSERT_TRUE(zip.write("kept").ok());
  ASSERT_TRUE(zip.end_entry().ok());
  ASSERT_TRUE(zip.begin_entry("drop.txt", ZipMethod::Deflated).ok());
  ASSERT_TRUE(zip.write(std::string(100000, 'd')).ok());
  ASSERT_TRUE(zip.abort_entry().ok());
  ASSERT_TRUE(zip.begin_entry("after.txt", ZipMethod::Stored).ok());
  ASSERT_TRUE(zip.write("after").ok());
  ASSERT_TRUE(zip.end_entry().ok());
  ASSERT_TRUE(zip.finish().ok());
  EXPECT_TRUE(unzip_test_passes(path()));
  EXPECT_EQ(archive_names(path()), (std::vector<std::string>{"keep.txt", "after.txt"}));
  EXPECT_LT(fs::file_size(path()), 1000u);
  // A count that differs from what was written is told apart.
  auto short_list = backup::check_archive(fd, {{"keep.txt", 4}});
  ASSERT_FALSE(short_list.ok());
  EXPECT_EQ(short_list.error().fault, backup::CheckFault::Count);
}

TEST_F(ZipFile, NonAsciiNamesAreMarkedUtf8) {
  ZipWriter zip(fd);
  ASSERT_TRUE(zip.begin_entry("caf\xC3\xA9.md", ZipMethod::Deflated).ok());
  ASSERT_TRUE(zip.end_entry().ok());
  ASSERT_TRUE(zip.finish().ok());
  EXPECT_TRUE(unzip_test_passes(path()));
  char flags[2];
  ASSERT_EQ(::pread(fd, flags, 2, 6), 2);
  EXPECT_EQ(static_cast<unsigned char>(flags[1]) & 0x08, 0x08);  // bit 11
  EXPECT_TRUE(backup::check_archive(fd, {{"caf\xC3\xA9.md", 0}}).ok());
}

}  // namespace
}  // namespace velmar::test
