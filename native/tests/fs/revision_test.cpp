// Revisions and entry tokens against independent tools, the no-follow open
// and the bounded text read.
#include "fs/revision.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

#include "fs/file_fixture.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Returns what a shell command prints, without its trailing newlines, much as the shell's own
// command substitution does.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The tool prints 64 hex digits followed by the file name, so the first 64 characters are the
// digest.
std::string sha256sum(const std::string& text) {
  TempDir dir;
  write_file(dir / "t", text);
  return run("sha256sum " + (dir / "t").string()).substr(0, 64);
}

TEST(Revision, MatchesSha256sum) {
  TempDir dir;
  std::string big(200000, 'x');
  big[100] = '\n';
  for (const std::string& text : {std::string(), std::string("hello\n"), big}) {
    write_file(dir / "f", text);
    auto rev = revision_for_file(dir / "f");
    ASSERT_TRUE(rev.ok());
    EXPECT_EQ(*rev, sha256sum(text));
    EXPECT_EQ(revision_for_bytes(text), *rev);
  }
  // Written out in full, so the digest of no bytes is also checked without the help of the
  // external tool.
  EXPECT_EQ(revision_for_bytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The token text rebuilt from stat(1): kind:size:mtime_ns:dev:ino, with
// folders at size 0.
TEST(EntryToken, MatchesStatAndSurvivesRename) {
  TempDir dir;
  write_file(dir / "a.md", "12345");
  fs::create_directory(dir / "sub");
  for (auto* name : {"a.md", "sub"}) {
    auto p = dir / name;
    // The first call gives kind, size, whole seconds, device and inode. The second gives the
    // modification time again with nine decimals, which the first format leaves out.
    std::string fields = run("stat -c '%F|%s|%Y|%d|%i' " + p.string() + " && stat -c '%.9Y' " + p.string());
    char kind[64], rest[256];
    unsigned long long size, sec, dev, ino;
    // The kind is read up to the bar and not up to a space, because stat prints "regular file" as
    // two words. All six fields must be filled before they are used.
    ASSERT_EQ(std::sscanf(fields.c_str(), "%63[^|]|%llu|%llu|%llu|%llu\n%255s", kind, &size, &sec, &dev, &ino, rest), 6);
    std::string ns = rest;
    // Taking the dot out of nine decimals turns seconds into nanoseconds: 12.000000345 becomes
    // 12000000345.
    ns.erase(std::remove(ns.begin(), ns.end(), '.'), ns.end());
    // Leading zeros go, as a printed integer has none: 0000000005 becomes 5. If every digit is
    // zero the search finds nothing, and the bound of size - 1 keeps one zero.
    ns.erase(0, std::min(ns.find_first_not_of('0'), ns.size() - 1));
    bool folder = std::string(kind) == "directory";
    std::string text = std::string(folder ? "directory" : "file") + ":" + (folder ? "0" : std::to_string(size)) + ":" +
                       ns + ":" + std::to_string(dev) + ":" + std::to_string(ino);
    EXPECT_EQ(*entry_token(p), revision_for_bytes(text)) << text;
  }
  auto before = *entry_token(dir / "a.md");
  fs::rename(dir / "a.md", dir / "b.md");
  // A rename leaves size, modification time, device and inode alone, and the name is not part of
  // the token.
  EXPECT_EQ(*entry_token(dir / "b.md"), before);

  // A link is described by itself; an entry before 1970 hashes modified 0.
  fs::create_symlink(dir / "b.md", dir / "l");
  EXPECT_NE(*entry_token(dir / "l"), before);
  timeval old[2] = {{-100, 0}, {-100, 0}};
  ASSERT_EQ(::utimes((dir / "b.md").c_str(), old), 0);
  struct stat st{};
  ::lstat((dir / "b.md").c_str(), &st);
  // The size is still the five bytes of "12345". Only the negative time is replaced by zero, while
  // device and inode come from the lstat above.
  EXPECT_EQ(*entry_token(dir / "b.md"), revision_for_bytes("file:5:0:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)));
  EXPECT_EQ(entry_token(dir / "missing").error().operation, "Inspect entry");
}

TEST(OpenNoFollow, RefusesLinksFoldersAndFifosWithoutBlocking) {
  TempDir dir;
  write_file(dir / "f", "x");
  fs::create_symlink(dir / "f", dir / "link");
  fs::create_directory(dir / "d");
  // Opening a pipe for reading normally waits for a writer. There is none here, so a reader that
  // waited would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  auto link = read_text_snapshot(dir / "link");
  // The link already fails at the open, as a general I/O error, whereas the folder and the pipe
  // are refused for their type.
  EXPECT_EQ(link.error().code, NativeError::Code::IoError);
  EXPECT_EQ(link.error().operation, "Open file");
  for (auto* name : {"d", "pipe"}) EXPECT_EQ(read_text_snapshot(dir / name).error().message, "Path is not a regular file");
  EXPECT_EQ(read_text_snapshot(dir / "none").error().code, NativeError::Code::NotFound);
}

TEST(ReadTextSnapshot, LimitIsExactAndTextMustBeUtf8) {
  TempDir dir;
  auto at_limit = dir / "limit";
  {
    std::ofstream out(at_limit, std::ios::binary);
    // Seeking to the last byte and writing only that gives a file of exactly the limit without
    // writing 64 MiB. The skipped part reads as zero bytes, which are valid UTF-8, so the text
    // check passes.
    out.seekp(static_cast<std::streamoff>(kTextFileLimit - 1));
    out.put('a');
  }
  auto ok = read_text_snapshot(at_limit);
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(ok->text.size(), kTextFileLimit);
  // Here truncate lengthens the file by a single byte, the smallest size that must be refused.
  ASSERT_EQ(::truncate(at_limit.c_str(), kTextFileLimit + 1), 0);
  auto over = read_text_snapshot(at_limit);
  EXPECT_EQ(over.error().code, NativeError::Code::LimitReached);
  EXPECT_EQ(over.error().limit, "text files are limited to 67108864 bytes");

  // The byte C3 opens a two-byte character, but "(" cannot continue it, so the text is malformed
  // after a valid start.
  write_file(dir / "bad", "ok\xC3(");
  EXPECT_EQ(read_text_snapshot(dir / "bad").error().message, "Text file is not valid UTF-8");
  write_file(dir / "bom", "\xEF\xBB\xBFhi");
  // The byte-order mark stays in the text, so the text still matches the bytes on disk.
  EXPECT_EQ(read_text_snapshot(dir / "bom")->text, "\xEF\xBB\xBFhi");
  write_file(dir / "empty", "");
  EXPECT_EQ(read_text_snapshot(dir / "empty")->revision, revision_for_bytes(""));
}

// A file may hold more than its size said when it was opened (one being
// written to, or one the kernel makes as it is read, as here): the share of
// the readers' budget grows with what the read holds, so the budget counts
// every byte held, never only the size first seen.
TEST(ReadTextSnapshot, ItsShareGrowsWithAFileLargerThanItsSizeSaid) {
  ByteBudget budget(std::size_t{1} << 20);
  struct stat st{};
  // Declared after the budget, so it is destroyed first and the budget is still there when it
  // goes.
  ByteBudget::Share share;
  auto read = read_text_snapshot(EntryAt::of("/proc/self/status"), st, budget, share);
  ASSERT_TRUE(read.ok()) << read.error().text();
  // The test depends on this: with a true size up front the share would have no need to grow.
  ASSERT_EQ(st.st_size, 0) << "the file said its size";
  EXPECT_GT(read->text.size(), 1u);
  // The share may be larger than the text but never smaller, and with a single reader it is all
  // that the budget holds.
  EXPECT_GE(share.bytes(), read->text.size());
  EXPECT_EQ(budget.held(), share.bytes());
  share.give_back();
  EXPECT_EQ(budget.held(), 0u);
}

// No value in on_disk means that there is no file, while an empty string means a file of no bytes.
// No value in pre means that the caller demands nothing.
struct PreconditionCase {
  const char* name;
  std::optional<std::string> on_disk;
  std::optional<WritePrecondition> pre;
  bool conflict;
};

class Preconditions : public ::testing::TestWithParam<PreconditionCase> {};

TEST_P(Preconditions, ConflictCarriesTheCurrentRevision) {
  const auto& c = GetParam();
  TempDir dir;
  auto p = dir / "f.md";
  if (c.on_disk) write_file(p, *c.on_disk);
  auto r = verify_precondition(p, c.pre);
  std::optional<std::string> current;
  if (c.on_disk) current = revision_for_bytes(*c.on_disk);
  if (!c.conflict) {
    ASSERT_TRUE(r.ok()) << r.error().text();
    // Success hands back the revision found on disk, or no value when there is no file, even if no
    // precondition was given.
    EXPECT_EQ(*r, current);
    return;
  }
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, NativeError::Code::RevisionConflict);
  // When the file is missing, the conflict carries no current revision, which tells the caller
  // that the file is gone and not merely changed.
  EXPECT_EQ(r.error().current_revision, current);
}

// An empty file still counts as present, so "absent" conflicts with it. Revisions are compared
// letter by letter, so the same digest in capitals is a conflict as well.
INSTANTIATE_TEST_SUITE_P(
    Table, Preconditions,
    ::testing::Values(
        PreconditionCase{"none_missing", std::nullopt, std::nullopt, false},
        PreconditionCase{"none_present", "a", std::nullopt, false},
        PreconditionCase{"absent_missing", std::nullopt, WritePrecondition::absent(), false},
        PreconditionCase{"absent_empty_file", "", WritePrecondition::absent(), true},
        PreconditionCase{"match_equal", "a", WritePrecondition::match(revision_for_bytes("a")), false},
        PreconditionCase{"match_stale", "b", WritePrecondition::match(revision_for_bytes("a")), true},
        PreconditionCase{"match_upper_case", "a", WritePrecondition::match("CA978112CA1BBDCAFAC231B39A23DC4DA786EFF8147C4E72B9807785AFEE48BB"), true},
        PreconditionCase{"match_missing", std::nullopt, WritePrecondition::match(revision_for_bytes("a")), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WritePreconditionJson, KindsAreExact) {
  EXPECT_TRUE(parse_write_precondition(Json{{"kind", "absent"}}).ok());
  EXPECT_EQ(parse_write_precondition(Json{{"kind", "match"}, {"revision", "r"}})->revision, "r");
  // Refused in turn: a kind in the wrong letter case, a match without a revision, no kind at all,
  // and a revision that is a number.
  for (const Json& bad : {Json{{"kind", "Absent"}}, Json{{"kind", "match"}}, Json::object(), Json{{"kind", "match"}, {"revision", 1}}})
    EXPECT_FALSE(parse_write_precondition(bad).ok()) << bad.dump();
}

}  // namespace
}  // namespace velmar
