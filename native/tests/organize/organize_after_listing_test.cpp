// The organize right after a listing that read every note, as the page's
// inventory does before Organize: the organize reuses what the listing read,
// and another program (a real child process) that rewrites a note between
// the two is still met exactly as when every note was read again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "fs/kept_reads.hpp"
#include "fs/revision.hpp"
#include "fs/settled_change.hpp"
#include "organize/organize_fixture.hpp"
#include "support/bounded_child.hpp"
#include "support/temp_dir.hpp"

namespace velmar::organize {
namespace {

namespace fs = std::filesystem;
using test::OrganizeWorld;
using test::status_of;
using test::read_file;

// Reads every note of the library as the page's inventory does, keeping
// what it read for the request.
void list_notes(const OrganizeWorld& w, OrganizeRequest& request) {
  KeptReads reads;
  for (const auto& e : fs::recursive_directory_iterator(w.root)) {
    if (e.path().extension() != ".md") continue;
    const struct timespec now = change_clock_now();
    struct stat st{};
    auto read = read_text_snapshot(EntryAt::of(e.path()), st);
    ASSERT_TRUE(read) << read.error().text();
    reads.keep(st, now, read->revision);
  }
  // Every note had settled: all of them are kept.
  EXPECT_EQ(reads.size(), 5u);
  request.kept_reads = std::make_shared<const KeptReads>(std::move(reads));
}

// Another program writes `text` into `file`, then puts its modification
// time back, so only its change time tells.
void rewrite_keeping_time(const fs::path& file, const std::string& text) {
  const struct stat before = status_of(file);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "@%lld.%09ld", static_cast<long long>(before.st_mtim.tv_sec),
                before.st_mtim.tv_nsec);
  const auto run = velmar::test::run_bounded(
      {"sh", "-c", "printf '%s' \"$1\" > \"$2\" && touch -m -d \"$3\" \"$2\"", "sh", text, file.string(), stamp});
  ASSERT_EQ(run.exit_code, 0);
}

TEST(OrganizeAfterListing, ANoteRewrittenBetweenTheListingAndTheOrganizeIsMetAsBefore) {
  struct Case {
    const char* name;
    const char* note;  // the note another program rewrites, "" for none
    const char* text;
    const char* refused;  // in the answer, "" when it organizes
  };
  const Case cases[] = {
      {"nothing changed", "", "", ""},
      // The copy and its proof hold the bytes on disk, not the ones listed.
      {"a loose note, same size and time", "loose.md", "# LOOSE\n", ""},
      {"a note in a Folder that moves, longer", "Notes -- Folder/drafts/idea.md", "# a longer idea, meanwhile\n", ""},
      // The page planned its rewrite against the listed revision.
      {"the note the page rewrites", "Notes -- Folder/notes.md", "# NOTES\n", "changed outside Velmar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velmar::test::TempDir tmp;
    OrganizeWorld w{tmp.path()};
    velmar::test::once_settled(status_of(w.root / "loose.md"));
    auto request = w.request();
    list_notes(w, request);
    const fs::path changed = w.root / c.note;
    if (*c.note) rewrite_keeping_time(changed, c.text);
    const auto before = w.tree();
    const std::string answer = w.run(request);
    if (*c.refused) {
      EXPECT_NE(answer.find(c.refused), std::string::npos) << answer;
      EXPECT_EQ(w.tree(), before);
      EXPECT_EQ(read_file(w.app_state), test::kOldState);
      continue;
    }
    ASSERT_EQ(answer, "");
    ASSERT_EQ(w.recovery_folders().size(), 1u);
    EXPECT_EQ(project_layout::test::tree_of(w.recovery_folders()[0] / "Velmar"), before);
    if (*c.note) EXPECT_EQ(read_file(w.recovery_folders()[0] / "Velmar" / c.note), c.text);
    EXPECT_EQ(read_file(w.app_state), test::kNewState);
  }
}

}  // namespace
}  // namespace velmar::organize
