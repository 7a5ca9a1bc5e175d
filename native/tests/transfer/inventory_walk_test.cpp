// The listing walks the folders beneath its root side by side: whatever the
// library holds, it answers exactly what one walk in turn answers, the same
// paths or the same first failure, in each of its modes, and its readers
// hold no more whole notes at once than their budget.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>

#include "fs/kept_reads.hpp"
#include "fs/path_locks.hpp"
#include "fs/revision.hpp"
#include "fs/settled_change.hpp"
#include "support/byte_budget.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"
#include "transfer/inventory.hpp"

namespace velmar::test {

namespace {

namespace fs = std::filesystem;

void note(const fs::path& path, std::string_view text = "# Note\n") {
  fs::create_directories(path.parent_path());
  write_file(path, text);
}

// `count` entries the walk counts and passes by: links to nowhere.
void links(const fs::path& folder, std::size_t count) {
  fs::create_directories(folder);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(::symlink("nowhere", (folder / std::to_string(i)).c_str()), 0);
}

void too_deep(const fs::path& folder) {
  fs::path deep = folder;
  for (int i = 0; i < transfer::kMaxInventoryDepth + 1; ++i) deep /= "d";
  note(deep / "bottom.md");
}

// Files at the root, hidden ones, bundles, links in and out, saved
// conversations, a pipe, empty folders and more folders than the walk
// keeps going at once.
void mixed(const fs::path& root, const fs::path& outside) {
  note(root / "a.md");
  note(root / ".hidden.md");
  note(root / "Z.MARKDOWN");
  note(root / "not markdown.txt");
  note(root / "Bundle.app" / "inside.md");
  note(root / "Doc.md");
  write_file(root / "Doc" / ".velmar-resources", "velmar-resource-folder/v1\n");
  note(root / "Doc" / "Conversations" / "chat.md", "# Conversation\n\n<!-- velmar-conversation/v1 -->\n");
  note(root / "Doc" / "kept.md");
  note(root / "Talk.md", "# Conversation\n\n<!-- velmar-conversation/v1 -->\n");
  note(outside / "x.md");
  fs::create_directory_symlink(outside, root / "Linked folder");
  fs::create_symlink(outside / "x.md", root / "linked.md");
  note(root / "A" / "real.md");
  fs::create_symlink(root / "a.md", root / "A" / "inner link.md");
  ASSERT_EQ(::mkfifo((root / "pipe.md").c_str(), 0600), 0);
  fs::create_directories(root / "Empty" / "Emptier");
  for (int f = 0; f < 20; ++f)
    for (int n = 0; n < 3; ++n) note(root / ("Folder " + std::to_string(f)) / ("Sub " + std::to_string(n % 2)) / (std::to_string(n) + ".md"), "# n\n\nmentions /library/Moved\n");
  note(root / "between.md");
}

struct Library {
  const char* name;
  std::function<void(const fs::path& root, const fs::path& outside)> make;
  // The limit both walks answer; empty for a failure that depends on which
  // folder the walk meets first; none when both list.
  const char* failure;
};

const Library kLibraries[] = {
    {"mixed", mixed, nullptr},
    {"empty", [](const fs::path&, const fs::path&) {}, nullptr},
    {"only files", [](const fs::path& root, const fs::path&) { note(root / "one.md"); note(root / "two.md"); }, nullptr},
    {"too deep in a later folder",
     [](const fs::path& root, const fs::path&) {
       note(root / "A" / "x.md");
       too_deep(root / "C");
       note(root / "D" / "x.md");
     },
     "transfer Markdown inventories are limited to 64 directory levels"},
    {"too many entries only counting two folders together",
     [](const fs::path& root, const fs::path&) {
       links(root / "A", transfer::kMaxInventoryEntries / 2);
       links(root / "B", transfer::kMaxInventoryEntries / 2);
       note(root / "C" / "x.md");
     },
     "transfer inventories are limited to 100000 filesystem entries"},
    {"too many entries and a folder too deep",
     [](const fs::path& root, const fs::path&) {
       links(root / "A", transfer::kMaxInventoryEntries / 2);
       too_deep(root / "B");
       links(root / "C", transfer::kMaxInventoryEntries / 2);
     },
     ""},
    {"too many entries counting the root's own with its folder's",
     [](const fs::path& root, const fs::path&) {
       links(root / "A", transfer::kMaxInventoryEntries - 10);
       links(root, 20);
     },
     "transfer inventories are limited to 100000 filesystem entries"},
};

Json answer_of(const Result<std::vector<fs::path>, NativeError>& listed) {
  if (!listed) return listed.error().to_json();
  Json paths = Json::array();
  for (const fs::path& path : *listed) paths.push_back(path.string());
  return paths;
}

// Each note with what was kept of its read: its first line and revision.
Json answer_of(const Result<std::vector<transfer::ListedNote>, NativeError>& listed) {
  if (!listed) return listed.error().to_json();
  Json notes = Json::array();
  for (const transfer::ListedNote& note : *listed) {
    Json entry{{"path", note.path.string()}};
    if (note.read) entry.update({{"text", note.read->text}, {"revision", note.read->revision}});
    notes.push_back(std::move(entry));
  }
  return notes;
}

void first_line(std::string& text) { text.resize(std::min(text.size(), text.find('\n'))); }

// A note of `size` bytes that opens with `head`.
void sized_note(const fs::path& path, std::string_view head, std::size_t size) {
  std::string text(head);
  text.resize(std::max(size, text.size()), 'x');
  note(path, text);
}

constexpr std::size_t kBudget = std::size_t{1} << 20;
constexpr std::size_t kNote = std::size_t{600} << 10;

}  // namespace

TEST(InventoryWalk, FoldersWalkedSideBySideAnswerAsOneWalkInTurn) {
  for (const Library& library : kLibraries) {
    SCOPED_TRACE(library.name);
    TempDir dir(TempDir::Backing::Memory);  // the limits take a hundred thousand entries
    const fs::path root = dir / "library";
    fs::create_directories(root);
    library.make(root, dir / "outside");
    using Walk = std::function<Json(const GrantedPath&, std::size_t)>;
    const std::pair<const char*, Walk> modes[] = {
        {"leaving out conversations",
         [](const GrantedPath& at, std::size_t threads) {
           return answer_of(transfer::list_markdown_inventory_paths_with_limit(at, transfer::ConversationFiles::Skip, threads));
         }},
        {"leaving conversations to the caller",
         [](const GrantedPath& at, std::size_t threads) {
           return answer_of(transfer::list_markdown_inventory_paths_with_limit(
               at, transfer::ConversationFiles::LeaveToCaller, threads));
         }},
        {"mentioning a path",
         [](const GrantedPath& at, std::size_t threads) {
           return answer_of(transfer::list_markdown_inventory_paths_mentioning(at, {"/library/Moved"}, nullptr, threads));
         }},
        {"keeping what it read",
         [](const GrantedPath& at, std::size_t threads) {
           const transfer::InventoryReading reading{nullptr, nullptr, first_line, SIZE_MAX,
                                                    [](const fs::path&) { return true; }};
           return answer_of(transfer::list_markdown_inventory_reading(at, reading, threads));
         }},
    };
    for (const auto& [mode, walk] : modes) {
      SCOPED_TRACE(mode);
      auto at = open_granted(root, root);
      ASSERT_TRUE(at.ok()) << at.error().text();
      const Json alone = walk(*at, 1);
      for (std::size_t threads : {2, 5}) EXPECT_EQ(walk(*at, threads), alone) << threads;
      if (!library.failure) {
        EXPECT_TRUE(alone.is_array()) << alone.dump();
      } else if (std::string(library.failure).empty()) {
        EXPECT_EQ(alone.value("code", ""), "limit_reached") << alone.dump();
      } else {
        EXPECT_EQ(alone.value("limit", ""), library.failure) << alone.dump();
      }
    }
    if (std::string(library.name) == "mixed") {
      auto at = open_granted(root, root);
      const Json listed = answer_of(transfer::list_markdown_inventory_paths_with_limit(*at));
      // The listing that reads lists the same notes, each with its own read kept.
      const Json read = modes[3].second(*at, transfer::inventory_threads());
      ASSERT_EQ(read.size(), listed.size()) << read.dump();
      for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i]["path"], listed[i]);
        const std::string bytes = read_file(fs::path(listed[i].get<std::string>()));
        std::string line = bytes;
        first_line(line);
        EXPECT_EQ(read[i].value("text", ""), line) << listed[i];
        EXPECT_EQ(read[i].value("revision", ""), revision_for_bytes(bytes)) << listed[i];
      }
      const std::string r = root.string();
      Json expected = {r + "/.hidden.md", r + "/A/real.md", r + "/Doc.md", r + "/Doc/kept.md"};
      for (int f = 0; f < 20; ++f)
        for (const char* entry : {"/Sub 0/0.md", "/Sub 0/2.md", "/Sub 1/1.md"})
          expected.push_back(r + "/Folder " + std::to_string(f) + entry);
      for (const char* entry : {"/Z.MARKDOWN", "/a.md", "/between.md"}) expected.push_back(r + entry);
      std::vector<std::string> got = listed, want = expected;
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << listed.dump();
    }
  }
}

// What the listing read is kept whichever thread read it: notes at the
// root around its folders, in folders read by several threads and below
// them, all kept under their status; conversations and text the reader
// refuses are not.
TEST(InventoryWalk, FoldersWalkedSideBySideKeepWhatOneWalkKeeps) {
  TempDir dir(TempDir::Backing::Memory);
  const fs::path root = dir / "library";
  std::map<fs::path, std::string> notes;
  auto kept_note = [&](const fs::path& path, std::string text) {
    note(path, text);
    notes[path] = std::move(text);
  };
  kept_note(root / "a first.md", "# first\n");
  for (int i = 0; i < 70; ++i) kept_note(root / "Many" / (std::to_string(i) + ".md"), "# many " + std::to_string(i) + "\n");
  kept_note(root / "Many" / "Below" / "deep.md", "mentions /library/Moved\n");
  kept_note(root / "between.md", "# between\n");
  for (int f = 0; f < 6; ++f) kept_note(root / ("Folder " + std::to_string(f)) / "n.md", "# folder " + std::to_string(f) + "\n");
  note(root / "Folder 2" / "chat.md", "# Conversation\n\n<!-- velmar-conversation/v1 -->\n");
  note(root / "Folder 3" / "not utf-8.md", "# \xff\n");
  kept_note(root / "z last.md", "# last\n");
  struct stat last{};
  ASSERT_EQ(::lstat((root / "z last.md").c_str(), &last), 0);
  once_settled(last);
  for (std::size_t threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    auto at = open_granted(root, root);
    ASSERT_TRUE(at.ok()) << at.error().text();
    KeptReads reads;
    auto listed = transfer::list_markdown_inventory_paths_mentioning(*at, {"/library/Moved"}, &reads, threads);
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    EXPECT_EQ(reads.size(), notes.size());
    for (const auto& [path, text] : notes) {
      struct stat st{};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
      EXPECT_EQ(reads.find(st), revision_for_bytes(text)) << path;
    }
  }
}

// The listing that reads whole notes holds no more of them at once than its
// readers' budget, however many threads read them, and answers what it
// answers with room for all of them.
TEST(InventoryWalk, ReadersHoldNoMoreThanTheirBudgetAndListAsWithRoomForAll) {
  using namespace std::chrono_literals;
  TempDir dir(TempDir::Backing::Memory);
  const fs::path root = dir / "library";
  // Folders walked side by side, one with enough notes for its own readers.
  for (int f = 0; f < 4; ++f)
    for (int n = 0; n < 3; ++n)
      sized_note(root / ("Folder " + std::to_string(f)) / (std::to_string(n) + ".md"), "# note\nmentions /library/Moved\n", kNote);
  for (int n = 0; n < 70; ++n) sized_note(root / "Many" / (std::to_string(n) + ".md"), "# many\n", 20 << 10);
  // Reads that fail or are refused, each of which must give its share back
  // or the notes after it would wait for ever.
  const struct {
    const char* what;
    fs::path path;
    std::string head;
    std::size_t size;
  } odd[] = {
      {"larger than the whole budget, still read, alone", root / "Folder 1" / "large.md", "# large\nmentions /library/Moved\n", kBudget * 3 / 2},
      {"read whole, then refused as not UTF-8", root / "Folder 2" / "bytes.md", "# \xff\n", kNote},
      {"read whole, then refused as not UTF-8, among many", root / "Many" / "bytes.md", "# \xff\n", kNote},
      {"its lock poisoned", root / "Folder 3" / "poisoned.md", "# poisoned\nmentions /library/Moved\n", kNote},
  };
  for (const auto& o : odd) sized_note(o.path, o.head, o.size);
  auto poisoned = path_mutex(odd[3].path);
  ASSERT_TRUE(poisoned);
  (*poisoned)->poisoned = true;

  const std::vector<std::string> moved{"/library/Moved"};
  const struct Mode {
    const char* what;
    transfer::InventoryReading reading;
  } modes[] = {
      {"keeping heads", {nullptr, nullptr, first_line, SIZE_MAX, [](const fs::path&) { return true; }}},
      {"mentioning a path", {&moved, nullptr}},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    auto at = open_granted(root, root);
    ASSERT_TRUE(at.ok()) << at.error().text();
    ByteBudget room_for_all(SIZE_MAX);
    transfer::InventoryReading unbounded = mode.reading;
    unbounded.read_budget = &room_for_all;
    const Json expected = answer_of(transfer::list_markdown_inventory_reading(*at, unbounded, 4));
    ASSERT_TRUE(expected.is_array()) << expected.dump();
    for (std::size_t threads : {1, 4}) {
      SCOPED_TRACE(threads);
      ByteBudget budget(kBudget);
      transfer::InventoryReading bounded = mode.reading;
      bounded.read_budget = &budget;
      auto listing = std::async(std::launch::async,
                                [&] { return answer_of(transfer::list_markdown_inventory_reading(*at, bounded, threads)); });
      if (listing.wait_for(60s) != std::future_status::ready) {
        // Its readers wait for ever: the test cannot end them, only itself.
        std::fprintf(stderr, "the listing did not end within 60 s: a read did not give its share back\n");
        std::_Exit(1);
      }
      EXPECT_EQ(listing.get(), expected);
      EXPECT_LE(budget.peak(), kBudget) << "the readers held more than their budget at once";
      EXPECT_EQ(budget.peak(), kBudget) << "the note larger than the budget did not take all of it";
      EXPECT_EQ(budget.held(), 0u) << "a share was not given back";
    }
    // The large note is listed, and read: with heads, its head is kept.
    const bool large_listed = std::any_of(expected.begin(), expected.end(), [&](const Json& entry) {
      return entry["path"] == odd[0].path.string();
    });
    EXPECT_TRUE(large_listed) << expected.dump();
  }
  const Json heads = [&] {
    auto at = open_granted(root, root);
    ByteBudget budget(kBudget);
    transfer::InventoryReading reading = modes[0].reading;
    reading.read_budget = &budget;
    return answer_of(transfer::list_markdown_inventory_reading(*at, reading, 4));
  }();
  for (const auto& [path, kept] : {std::pair{odd[0].path, "# large"}, {odd[1].path, ""}, {odd[3].path, ""}}) {
    SCOPED_TRACE(path);
    const auto entry =
        std::find_if(heads.begin(), heads.end(), [&](const Json& e) { return e["path"] == path.string(); });
    ASSERT_NE(entry, heads.end()) << heads.dump();
    EXPECT_EQ(entry->value("text", ""), kept);
  }
}

}  // namespace velmar::test
