// The ZIP writer and the two readers over it: archives past 65,535 entries
// take the ZIP64 end records, a dropped entry leaves no trace, what the
// central directory says matches what was written, and a write the file
// refuses is never lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include "backup/backup_world.hpp"
#include "backup/largest_allocation_watch.hpp"
#include "backup/zip_check.hpp"
#include "backup/zip_directory.hpp"
#include "backup/zip_reader.hpp"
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

// How a writer fares when the file stops growing at `limit` bytes, as on a
// full disk: run in a child, whose file size limit is its own. Told back:
// the first failure, and what finish() said (with the limit lifted again
// when `lift`).
struct Faulted {
  std::string first;
  std::string finished;
};

Faulted write_until_full(int fd, rlim_t limit, bool lift, const std::function<Result<Ok, std::string>(ZipWriter&)>& steps) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    rlimit small = original;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string told;
    {
      ZipWriter zip(fd);
      auto r = steps(zip);
      told = r ? "" : r.error();
      if (lift) ::setrlimit(RLIMIT_FSIZE, &original);
      auto finished = zip.finish();
      told += "\n" + (finished ? std::string("finished") : finished.error());
    }
    (void)!::write(out[1], told.data(), told.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string told;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::size_t line = told.find('\n');
  return {told.substr(0, line), line == std::string::npos ? "" : told.substr(line + 1)};
}

// Pieces deflated apart and joined are one stream of the whole input, with
// its CRC: zlib inflates it in one go, ending exactly at the last piece.
TEST(DeflatedPieces, JoinedInOrderTheyInflateToTheWholeInput) {
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) text += "{\"sourcePath\": \"/L/Note " + std::to_string(i) + ".md\"},\n";
  struct Case {
    const char* name;
    std::string input;
    std::size_t piece;
  } cases[] = {
      {"nothing", "", 4096},
      {"one piece", "a short manifest\n", 4096},
      {"many pieces", text, 256u << 10},
      {"pieces of a byte", "abcdefgh", 1},
      {"a last piece that fills its size", std::string(8192, 'm'), 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<backup::DeflatedBytes, std::size_t>> pieces;
    const std::size_t count = std::max<std::size_t>(1, (c.input.size() + c.piece - 1) / c.piece);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string part = c.input.substr(i * c.piece, c.piece);
      auto deflated = backup::deflate_raw_piece(part, i + 1 == count);
      ASSERT_TRUE(deflated.ok()) << deflated.error();
      pieces.emplace_back(std::move(*deflated), part.size());
    }
    const backup::DeflatedBytes whole = backup::join_deflated_pieces(std::move(pieces));
    EXPECT_EQ(whole.crc, crc32(0, reinterpret_cast<const Bytef*>(c.input.data()), static_cast<uInt>(c.input.size())));
    z_stream stream{};
    ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out(c.input.size() + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(whole.data.data()));
    stream.avail_in = static_cast<uInt>(whole.data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u);  // the stream ends with the last piece
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    EXPECT_EQ(out, c.input);
  }
}

Result<Ok, std::string> small_entries(ZipWriter& zip) {
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "note" + std::to_string(i) + ".md";
    if (auto r = zip.begin_entry(name, ZipMethod::Deflated); !r) return r;
    if (auto r = zip.write("# " + name + "\n"); !r) return r;
    if (auto r = zip.end_entry(); !r) return r;
  }
  return Ok{};
}

Result<Ok, std::string> deflated_beforehand(ZipWriter& zip) {
  auto deflated = backup::deflate_raw("a note deflated on another thread\n");
  if (!deflated) return fail(deflated.error());
  for (int i = 0; i < 5000; ++i)
    if (auto r = zip.add_deflated("documents/" + std::to_string(i) + ".md", deflated->crc, 34, deflated->data); !r)
      return r;
  return Ok{};
}

Result<Ok, std::string> one_large_entry(ZipWriter& zip) {
  if (auto r = zip.begin_entry("large.bin", ZipMethod::Stored); !r) return r;
  for (int i = 0; i < 8; ++i)
    if (auto r = zip.write(std::string(512u << 10, 'x')); !r) return r;
  return zip.end_entry();
}

TEST_F(ZipFile, AWriteTheFileRefusesFailsItsCallAndTheFinish) {
  struct Case {
    const char* name;
    rlim_t limit;
    Result<Ok, std::string> (*steps)(ZipWriter&);
    bool entries_fit;
  } cases[] = {
      {"small entries", 64u << 10, small_entries, false},
      {"entries deflated beforehand", 64u << 10, deflated_beforehand, false},
      {"an entry larger than any one write", 1u << 20, one_large_entry, false},
      {"the central directory", 400u << 10, small_entries, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    // Once a write was lost nothing may complete the archive, even when the
    // file would take more again.
    const Faulted told = write_until_full(fd, c.limit, !c.entries_fit, c.steps);
    const std::string refused = std::string("write archive: ") + std::strerror(EFBIG);
    EXPECT_EQ(told.first, c.entries_fit ? "" : refused);
    EXPECT_NE(told.finished, "finished");
    if (c.steps != one_large_entry) EXPECT_EQ(told.finished, refused);
  }
}

TEST_F(ZipFile, FinishedArchiveIsWholeOnTheFile) {
  ZipWriter zip(fd);
  ASSERT_TRUE(small_entries(zip).ok());
  ASSERT_TRUE(zip.finish().ok());
  // Read through the file, not the writer: nothing is left waiting.
  EXPECT_TRUE(unzip_test_passes(path()));
  std::vector<backup::ExpectedEntry> expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "note" + std::to_string(i) + ".md";
    expected.push_back({name, name.size() + 3});
  }
  EXPECT_TRUE(backup::check_archive(fd, expected).ok());
}

// Small entries are read header and data at once, larger ones piece by
// piece: either way each comes back whole, and the limit holds.
TEST_F(ZipFile, TheReaderGivesEveryEntryBackWholeWhateverItsSize) {
  std::mt19937 random(7);
  const auto noise = [&](std::size_t n) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
  };
  const struct {
    std::string name;
    std::string bytes;
    ZipMethod method;
  } entries[] = {
      {"empty stored", "", ZipMethod::Stored},
      {"empty deflated", "", ZipMethod::Deflated},
      {"a note", "# Note\n\nA line.\n", ZipMethod::Deflated},
      {"a stored note", "# Note\n", ZipMethod::Stored},
      {"just within one read", noise(65000), ZipMethod::Stored},
      {"beyond one read, stored", noise(70000), ZipMethod::Stored},
      {"beyond one read, deflated", noise(70000), ZipMethod::Deflated},
      {"small on disk, large inflated", std::string(3 << 20, 'x'), ZipMethod::Deflated},
  };
  ZipWriter zip(fd);
  for (const auto& e : entries) {
    ASSERT_TRUE(zip.begin_entry(e.name, e.method).ok());
    ASSERT_TRUE(zip.write(e.bytes).ok());
    ASSERT_TRUE(zip.end_entry().ok());
  }
  ASSERT_TRUE(zip.finish().ok());
  auto reader = backup::ZipReader::open(UniqueFd(::dup(fd)), 100);
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  for (const auto& e : entries) {
    auto index = reader->find(e.name);
    ASSERT_TRUE(index.ok()) << e.name;
    auto bytes = reader->read(*index, 4 << 20);
    ASSERT_TRUE(bytes.ok()) << e.name << ": " << bytes.error().message;
    EXPECT_EQ(*bytes, e.bytes) << e.name;
    if (e.bytes.empty()) continue;
    auto short_of = reader->read(*index, e.bytes.size() - 1);
    ASSERT_FALSE(short_of.ok()) << e.name;
    EXPECT_EQ(short_of.error().fault, backup::ZipFault::TooLarge) << e.name;
  }
}

// Whether an entry is read at once or piece by piece, a local header that
// disagrees with its central record is refused the same way, and the sizes
// it may leave blank (as streamed entries do) are never trusted.
TEST_F(ZipFile, ALocalHeaderIsJudgedAlikeWhateverTheEntrysSize) {
  std::mt19937 random(11);
  const auto noise = [&](std::size_t n) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
  };
  const auto put16 = [](std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  // Each patches the first entry's local header, at the start of the file;
  // no message means the entry still reads back whole.
  const struct {
    const char* name;
    std::function<void(std::string&)> patch;
    const char* message;
  } lies[] = {
      {"as written", [](std::string&) {}, nullptr},
      {"sizes and CRC zeroed", [](std::string& s) { s.replace(14, 12, std::string(12, '\0')); }, nullptr},
      {"sizes far too large", [&](std::string& s) { s.replace(18, 8, std::string(8, '\xff')); }, nullptr},
      {"a data descriptor announced", [](std::string& s) { s[6] = static_cast<char>(s[6] ^ 0x08); }, nullptr},
      {"no signature", [](std::string& s) { s[0] = 'X'; }, "bad local header"},
      {"another method", [&](std::string& s) { put16(s, 8, s[8] == 0 ? 8 : 0); },
       "local header disagrees with the central directory"},
      {"encrypted", [](std::string& s) { s[6] = static_cast<char>(s[6] | 0x01); },
       "local header disagrees with the central directory"},
      {"a longer name", [&](std::string& s) { put16(s, 26, 5); }, "local header disagrees with the central directory"},
      {"another name", [](std::string& s) { s[30] = 'b'; }, "local header disagrees with the central directory"},
      {"an extra field into the next entry", [&](std::string& s) { put16(s, 28, 0xffff); }, "entries overlap"},
  };
  const struct {
    const char* name;
    std::string bytes;
    ZipMethod method;
  } entries[] = {
      {"small, stored", noise(300), ZipMethod::Stored},
      {"small, deflated", std::string(300, 'x'), ZipMethod::Deflated},
      {"large, stored", noise(70000), ZipMethod::Stored},
      {"large, deflated", noise(70000), ZipMethod::Deflated},
  };
  for (const auto& e : entries) {
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    ZipWriter zip(fd);
    for (const char* name : {"a.md", "b.md"}) {
      ASSERT_TRUE(zip.begin_entry(name, e.method).ok());
      ASSERT_TRUE(zip.write(e.bytes).ok());
      ASSERT_TRUE(zip.end_entry().ok());
    }
    ASSERT_TRUE(zip.finish().ok());
    std::string written(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ASSERT_EQ(::pread(fd, written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
    for (const auto& lie : lies) {
      SCOPED_TRACE(std::string(e.name) + ", " + lie.name);
      std::string bytes = written;
      lie.patch(bytes);
      const fs::path patched = dir.path() / "patched.zip";
      std::ofstream(patched, std::ios::binary | std::ios::trunc) << bytes;
      auto reader = backup::ZipReader::open(UniqueFd(::open(patched.c_str(), O_RDONLY | O_CLOEXEC)), 10);
      ASSERT_TRUE(reader.ok()) << reader.error().message;
      auto index = reader->find("a.md");
      ASSERT_TRUE(index.ok());
      auto read = reader->read(*index, 1 << 20);
      auto checked = reader->check_entry(*index);
      if (!lie.message) {
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(*read, e.bytes);
        EXPECT_TRUE(checked.ok());
        continue;
      }
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().fault, backup::ZipFault::Malformed);
      EXPECT_EQ(read.error().message, lie.message);
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error().message, lie.message);
      // The entry after it is untouched.
      auto next = reader->read(*reader->find("b.md"), 1 << 20);
      ASSERT_TRUE(next.ok()) << next.error().message;
      EXPECT_EQ(*next, e.bytes);
    }
  }
}


// An entry whose data holds more than its central record declares is
// refused as it always was (its size disagrees, or it passes the limit),
// and the reader never holds more than the declared size to find that out:
// what a reader of archives from anyone may hold is what their records say.
TEST_F(ZipFile, AnEntryPastItsDeclaredSizeIsRefusedHoldingNoMoreThanItDeclares) {
  std::mt19937 random(5);
  std::string noise(8 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string repeated(8 << 20, 'x');
  const struct {
    const char* name;
    const std::string& bytes;
    ZipMethod method;
    std::uint32_t declared;
    std::uint64_t limit;
    backup::ZipFault fault;
  } cases[] = {
      {"deflated.md", repeated, ZipMethod::Deflated, 100, 64 << 20, backup::ZipFault::Corrupt},
      {"deflated, past the limit.md", repeated, ZipMethod::Deflated, 100, 4 << 20, backup::ZipFault::TooLarge},
      {"deflated, declared empty.md", repeated, ZipMethod::Deflated, 0, 64 << 20, backup::ZipFault::Corrupt},
      {"stored.md", noise, ZipMethod::Stored, 100, 64 << 20, backup::ZipFault::Corrupt},
      {"stored, past the limit.md", noise, ZipMethod::Stored, 100, 4 << 20, backup::ZipFault::TooLarge},
  };
  ZipWriter zip(fd);
  for (const auto& c : cases) {
    ASSERT_TRUE(zip.begin_entry(c.name, c.method).ok());
    ASSERT_TRUE(zip.write(c.bytes).ok());
    ASSERT_TRUE(zip.end_entry().ok());
  }
  ASSERT_TRUE(zip.finish().ok());
  std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  ASSERT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  // The central records declare the small size, in the ZIP64 field the
  // writer puts every size in; the local headers' sizes are never trusted.
  for (const auto& c : cases) {
    const std::string name = c.name;
    const std::string central("PK\x01\x02", 4);
    std::size_t at = std::string::npos;
    for (std::size_t i = bytes.find(central); i != std::string::npos; i = bytes.find(central, i + 1))
      if (bytes.compare(i + 46, name.size(), name) == 0) at = i;
    ASSERT_NE(at, std::string::npos) << name;
    const std::size_t size_field = at + 46 + name.size() + 4;
    for (int k = 0; k < 8; ++k) bytes[size_field + k] = static_cast<char>((std::uint64_t{c.declared} >> (8 * k)) & 0xff);
  }
  const fs::path patched = dir.path() / "declared small.zip";
  std::ofstream(patched, std::ios::binary | std::ios::trunc) << bytes;
  auto reader = backup::ZipReader::open(UniqueFd(::open(patched.c_str(), O_RDONLY | O_CLOEXEC)), 10);
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto index = reader->find(c.name);
    ASSERT_TRUE(index.ok());
    ASSERT_EQ(reader->records()[*index].size, c.declared);
    LargestAllocationWatch watch;
    auto read = reader->read(*index, c.limit);
    const std::size_t largest = watch.largest();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().fault, c.fault);
    if (c.fault == backup::ZipFault::Corrupt) {
      EXPECT_EQ(read.error().message, "entry size disagrees with the central directory");
    }
    // Its declared size and the reader's own pieces (a read of 1 MiB of
    // compressed data at most), never the 8 MiB the data holds.
    EXPECT_LE(largest, std::size_t{c.declared} + (std::size_t{1} << 20) + 4096);
  }
}

}  // namespace
}  // namespace velmar::test
