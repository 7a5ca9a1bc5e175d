// The journal as written and as read back: fixed key order, optional keys
// left out, and a reader that refuses every shape the writer never makes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "fs/fs_step.hpp"
#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/relocation_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;

LayoutTransactionJournal file_journal() {
  LayoutTransactionJournal j;
  j.root_path = "/r";
  j.kind = LayoutTransactionKind::File;
  j.source_path = "/r/a.md";
  j.destination_path = "/r/Archived/a.md";
  j.destination_parent_path = "/r/Archived";
  j.expected_destination_parent_entry_token = std::string(64, 'c');
  j.expected_entry_token = std::string(64, 'a');
  j.expected_app_state_revision = std::string(64, 'b');
  j.new_app_state_revision = std::string(64, 'd');
  j.document_writes = {{"/r/a.md", std::string(64, '1'), std::string(64, '2')}};
  j.directory_metadata = {{"/r", std::string(64, 'e'), {{7}, {9}}, 1700000000, 5}};
  j.resource_folder_identity = DirectoryEntryIdentity{{7}, {11}};
  j.archive_direction = ArchiveDirection::Archive;
  return j;
}

TEST(LayoutJournal, WritesItsKeysInOrderAndReadsThemBack) {
  const auto j = file_journal();
  const Json json = to_json(j);
  std::vector<std::string> keys;
  for (const auto& [k, _] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "status", "rootPath", "kind", "id", "sourcePath",
                                            "destinationPath", "destinationParentPath",
                                            "expectedDestinationParentEntryToken", "expectedEntryToken",
                                            "expectedAppStateRevision", "newAppStateRevision", "documentWrites",
                                            "directoryMetadata", "resourceFolderIdentity", "archiveDirection"}));
  EXPECT_TRUE(json["id"].is_null());
  auto back = parse_layout_journal(json.dump(2));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(to_json(*back), json);
}

TEST(LayoutJournal, ReaderRefusesWhatTheWriterNeverWrites) {
  const std::string good = to_json(file_journal()).dump();
  auto edited = [&](auto edit) {
    Json j = Json::parse(good);
    edit(j);
    return j.dump();
  };
  struct Case {
    const char* name;
    std::string text;
    const char* fault;
  };
  const std::vector<Case> cases{
      {"extra key", edited([](Json& j) { j["extra"] = 1; }), "extra"},
      {"repeated key", R"({"kind":"file","kind":"file"})", "kind"},
      {"missing documentWrites", edited([](Json& j) { j.erase("documentWrites"); }), "documentWrites"},
      {"null expectedEntryToken", edited([](Json& j) { j["expectedEntryToken"] = nullptr; }), "expectedEntryToken"},
      {"unknown kind", edited([](Json& j) { j["kind"] = "organize"; }), "organize"},
      {"unknown direction", edited([](Json& j) { j["archiveDirection"] = "shelve"; }), "shelve"},
      {"schema out of range", edited([](Json& j) { j["schemaVersion"] = 4294967296ull; }), "schemaVersion"},
      {"trailing text", good + " x", ""},
  };
  for (const auto& c : cases) {
    auto read = parse_layout_journal(c.text);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_NE(read.error().find(c.fault), std::string::npos) << c.name << ": " << read.error();
  }
  // Optional keys may be absent or null; both read as absent.
  auto without = parse_layout_journal(edited([](Json& j) {
    j.erase("archiveDirection");
    j["resourceFolderIdentity"] = nullptr;
  }));
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_FALSE(without->archive_direction);
  EXPECT_FALSE(without->resource_folder_identity);
}

TEST(LayoutJournal, PublishesOnlyByANoReplaceRenameWithinItsLimit) {
  velmar::test::TempDir tmp;
  test::RelocationWorld w(tmp.path());
  auto folder = allocate_group_transaction_directory(w.root);
  ASSERT_TRUE(folder.ok()) << folder.error().text();
  EXPECT_TRUE(folder->path().filename().string().starts_with(layout_transaction_prefix(w.root)));
  EXPECT_EQ(layout_transaction_prefix(w.root).size(), std::string(".velmar-layout-transaction-").size() + 17);
  struct stat st{};
  ASSERT_EQ(::stat(folder->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto j = file_journal();
  ASSERT_TRUE(write_layout_transaction_journal(folder->path(), j).ok());
  EXPECT_EQ(test::read_file(folder->path() / kLayoutJournalName), to_json(j).dump(2) + "\n");
  // A journal already published is never replaced.
  auto again = write_layout_transaction_journal(folder->path(), j);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, NativeError::Code::AlreadyExists);

  // The size limit holds before any file exists.
  auto other = allocate_group_transaction_directory(w.root);
  j.document_writes.assign(1, {std::string(kLayoutJournalLimit, 'x'), "", ""});
  auto big = write_layout_transaction_journal(other->path(), j);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().code, NativeError::Code::LimitReached);
  EXPECT_TRUE(fs::is_empty(other->path()));
}

TEST(LayoutJournal, AnUnstartedFolderIsRemovedOnlyWhenItHoldsNothingElse) {
  velmar::test::TempDir tmp;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> fill;
    bool removed;
  };
  const std::vector<Case> cases{
      {"empty", [](const fs::path&) {}, true},
      {"preparing journal", [](const fs::path& f) { test::write_file(f / kLayoutJournalPreparingName, "{"); }, true},
      {"empty originals", [](const fs::path& f) { fs::create_directory(f / "document-originals"); }, true},
      {"originals with a file",
       [](const fs::path& f) {
         fs::create_directory(f / "document-originals");
         test::write_file(f / "document-originals/00000000.original", "x");
       },
       false},
      {"preparing is a folder", [](const fs::path& f) { fs::create_directory(f / kLayoutJournalPreparingName); }, false},
      {"anything else", [](const fs::path& f) { test::write_file(f / "note.md", "x"); }, false},
  };
  for (const auto& c : cases) {
    const fs::path folder = tmp.path() / c.name;
    fs::create_directories(folder);
    c.fill(folder);
    auto removed = cleanup_unstarted_transaction(folder);
    ASSERT_TRUE(removed.ok()) << c.name;
    EXPECT_EQ(*removed, c.removed) << c.name;
    EXPECT_EQ(fs::exists(folder), !c.removed) << c.name;
  }
}

TEST(LayoutJournal, AllocationRetriesTakenNamesAndRefusesWhenAllAreTaken) {
  velmar::test::TempDir tmp;
  test::RelocationWorld w(tmp.path());
  struct Case {
    const char* name;
    int injected;
    NativeError::Code code;
    const char* text;
    int attempts;
  };
  const std::vector<Case> cases{
      {"every name taken", EEXIST, NativeError::Code::InvalidArgument,
       "Cannot organize the Project layout: a unique layout transaction directory could not be allocated", 1024},
      {"creation refused", EACCES, NativeError::Code::IoError, "Create layout transaction directory", 1},
  };
  for (const auto& c : cases) {
    int attempts = 0;
    set_fs_step_hook([&](std::string_view step) {
      if (step != "Create layout transaction directory") return 0;
      ++attempts;
      return c.injected;
    });
    auto folder = allocate_group_transaction_directory(w.root);
    set_fs_step_hook({});
    ASSERT_FALSE(folder.ok()) << c.name;
    EXPECT_EQ(folder.error().code, c.code) << c.name;
    EXPECT_NE(folder.error().text().find(c.text), std::string::npos) << c.name << ": " << folder.error().text();
    EXPECT_EQ(attempts, c.attempts) << c.name;
  }
  for (const auto& entry : fs::directory_iterator(w.base))
    EXPECT_FALSE(entry.path().filename().string().starts_with(layout_transaction_prefix(w.root))) << entry.path();
}

}  // namespace
}  // namespace velmar::layout_relocation
