// What stops a review: links in the copy, the copy's limits, a baseline
// file that cannot be resolved or read, a baseline map that names paths no
// copy can hold. Every failure gives no review at all.
#include <gtest/gtest.h>

#include <functional>

#include "coding_review/limits.hpp"
#include "coding_review/review.hpp"
#include "workspace_fixture.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using Code = NativeError::Code;

// One refusal: `change` spoils a fresh workspace and the review must then fail with `code` and
// `text`. Which field of the error `text` is held against depends on `code`, as text_of picks it.
struct Failing {
  const char* name;
  std::function<void(Workspace&)> change;
  Code code;
  std::string text;  // the message, the limit, or an io_error's operation
};

// Picks the field that tells two errors of the same code apart, so one text column serves every
// row: the limit's name, the failed operation, the path, or for the other codes the message.
std::string text_of(const NativeError& e) {
  switch (e.code) {
    case Code::LimitReached: return e.limit;
    case Code::IoError: return e.operation;
    case Code::NotFound: return e.path;
    default: return e.message;
  }
}

// Makes `levels` folders named "d" inside each other and puts no file in them, so a depth limit
// met this way is met by folders alone. `at` is a copy, so the caller's path stays as it was.
void nest(fs::path at, int levels) {
  for (int i = 0; i < levels; ++i) at /= "d";
  fs::create_directories(at);
}

TEST(ChangeReviewFailures, TableOfRefusals) {
  const std::vector<Failing> table = {
      {"a link to a file in the copy",
       [](Workspace& w) { fs::create_symlink("main.c", w.project() / "src/link.c"); }, Code::InvalidArgument,
       coding_review::kSymlinkInCopy},
      {"a dangling link to a folder outside",
       [](Workspace& w) { fs::create_directory_symlink("/nonexistent-velmar", w.project() / "lib"); },
       Code::InvalidArgument, coding_review::kSymlinkInCopy},
      {"a file of 4 MiB and one byte",
       [](Workspace& w) { put_file(w.project() / "huge.bin", std::string(coding_review::kFileBytes + 1, 'h')); },
       Code::LimitReached, coding_review::kFileLimit},
      {"a control character in a name",
       [](Workspace& w) { put_file(w.project() / "src/bad\nname.c", "x"); }, Code::InvalidArgument,
       coding_review::kOutsidePath},
      {"a C1 control character in a name",
       [](Workspace& w) { put_file(w.project() / "src/bad\xC2\x85name.c", "x"); }, Code::InvalidArgument,
       coding_review::kOutsidePath},
      {"a backslash in a name", [](Workspace& w) { put_file(w.project() / "src/a\\b.c", "x"); },
       Code::InvalidArgument, coding_review::kOutsidePath},
      {"an empty folder 33 levels down", [](Workspace& w) { nest(w.project(), 33); }, Code::LimitReached,
       coding_review::kDepthLimit},
      {"a baseline file gone", [](Workspace& w) {
         // The map still names the file. The copy's bytes are changed as well, so the file counts
         // as modified and its baseline side is needed.
         fs::remove(w.baseline() / "src/util.h");
         put_file(w.project() / "src/util.h", "changed");
       },
       Code::NotFound, (fs::path("baseline") / "src/util.h").string()},
      {"a baseline file replaced by a link",
       [](Workspace& w) {
         fs::remove(w.baseline() / "src/util.h");
         // Seen from baseline/src the link leads to the untouched source file, so following it
         // would give exactly the bytes the map names. The refusal is for the link itself, not for
         // wrong content.
         fs::create_symlink("../../source/src/util.h", w.baseline() / "src/util.h");
         put_file(w.project() / "src/util.h", "changed");
       },
       Code::IoError, "Open file"},
      {"a baseline folder replaced by a link",
       [](Workspace& w) {
         fs::rename(w.baseline() / "src", w.dir / "moved-src");
         // The moved folder still holds every original file, so a review that followed the link
         // would find them all.
         fs::create_directory_symlink("../moved-src", w.baseline() / "src");
         put_file(w.project() / "src/util.h", "changed");
       },
       Code::InvalidArgument, coding_review::kLinkTraversal},
      {"a baseline folder gone",
       [](Workspace& w) {
         fs::remove_all(w.baseline() / "assets");
         // The logo is the one file in assets. Deleting it from the copy makes it a change whose
         // earlier side lies in the baseline folder that is gone.
         fs::remove(w.project() / "assets/logo.png");
       },
       Code::IoError, "Inspect coding subdirectory"},
      {"a baseline path leaving the folder",
       [](Workspace& w) { w.baseline_map.emplace("../source/Makefile", std::string(64, '0')); },
       Code::InvalidArgument, coding_review::kOutsidePath},
      {"a baseline path of a secret",
       [](Workspace& w) { w.baseline_map.emplace("config/.env", std::string(64, '0')); }, Code::InvalidArgument,
       coding_review::kExcludedPath},
  };
  // Each row gets its own workspace, as the changes would add up otherwise. The ASSERT ends the
  // whole table at the first review that succeeds, because the lines after it read the error.
  for (const Failing& f : table) {
    SCOPED_TRACE(f.name);
    Workspace ws;
    f.change(ws);
    auto reviewed = ws.review();
    ASSERT_FALSE(reviewed.ok());
    EXPECT_EQ(reviewed.error().code, f.code) << reviewed.error().text();
    // The table is built before any workspace exists and cannot know the temporary folder, so only
    // the end of the path is compared.
    if (f.code == Code::NotFound) {
      EXPECT_TRUE(text_of(reviewed.error()).ends_with(f.text)) << reviewed.error().text();
    } else {
      EXPECT_EQ(text_of(reviewed.error()), f.text) << reviewed.error().text();
    }
  }
}

TEST(ChangeReviewFailures, LimitsAreInclusive) {
  Workspace ws;
  nest(ws.project() / "deep", 31);  // "deep" is level 1, its last folder level 32
  // Exactly the file limit passes, while the table above refuses one byte more. This file is also
  // the single change: the empty folders add none.
  put_file(ws.project() / "max.bin", std::string(coding_review::kFileBytes, 'm'));
  auto reviewed = ws.review();
  ASSERT_TRUE(reviewed.ok()) << reviewed.error().text();
  ASSERT_EQ(reviewed->review.changes.size(), 1u);
  EXPECT_EQ(reviewed->review.changes[0].path, "max.bin");
}

TEST(ChangeReviewFailures, HundredChangesAreReviewedAndOneMoreFailsTheWhole) {
  Workspace ws;
  for (int i = 0; i < 99; ++i) put_file(ws.project() / "gen" / ("f" + std::to_string(i) + ".c"), "x");
  // A deletion counts like an addition: 99 new files and this one make the 100 changes allowed.
  fs::remove(ws.project() / "Makefile");
  auto hundred = ws.review();
  ASSERT_TRUE(hundred.ok()) << hundred.error().text();
  EXPECT_EQ(hundred->review.changes.size(), coding_review::kMaxChanges);

  // The 101st change gives an error and not a list cut to the first 100.
  put_file(ws.project() / "gen/one-more.c", "x");
  auto more = ws.review();
  ASSERT_FALSE(more.ok());
  EXPECT_EQ(more.error().code, Code::LimitReached);
  EXPECT_EQ(more.error().limit, coding_review::kChangesLimit);
}

TEST(ChangeReviewFailures, CopyOfMoreThanTwoThousandFilesIsRefused) {
  Workspace ws;
  // The untouched copy holds as many files as the map, so the loop adds only what is missing up to
  // the limit.
  const std::size_t have = ws.baseline_map.size();
  for (std::size_t i = have; i < coding_review::kMaxFiles; ++i)
    put_file(ws.project() / "gen" / ("f" + std::to_string(i)), "x");
  // 2,000 files are read; the review then stops at its own change limit.
  auto at_limit = ws.review();
  ASSERT_FALSE(at_limit.ok());
  EXPECT_EQ(at_limit.error().limit, coding_review::kChangesLimit);

  // Now both limits are passed, and the error names the copy's limit: the size of the copy is
  // judged before the number of changes.
  put_file(ws.project() / "gen/extra", "x");
  auto over = ws.review();
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().limit, coding_review::kCopyLimit);
}

TEST(ChangeReviewFailures, CopyOverSixtyFourMebibytesIsRefused) {
  Workspace ws;
  std::size_t total = 0;
  // The copy still equals the baseline here, so the map's paths cover every file in it.
  for (const auto& [path, rev] : ws.baseline_map) total += fs::file_size(ws.project() / path);
  std::size_t room = coding_review::kMaxTotalBytes - total;
  for (int i = 0; room > 0; ++i) {
    // No blob is larger than the limit for one file, so only the total can be refused. The last
    // blob takes the remainder and brings the sum to the exact bound.
    const std::size_t n = std::min(room, coding_review::kFileBytes);
    put_file(ws.project() / "blobs" / std::to_string(i), std::string(n, 'b'));
    room -= n;
  }
  // Exactly 64 MiB in all is read (the 18 new files are reviewed).
  auto exact = ws.review();
  ASSERT_TRUE(exact.ok()) << exact.error().text();

  put_file(ws.project() / "blobs/one-byte", "b");
  auto over = ws.review();
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().limit, coding_review::kCopyLimit);
}

}  // namespace
}  // namespace velmar::test
