// The journal as written and as read back: fixed key order, optional keys
// left out, and a reader that refuses every shape the writer never makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "fs/fs_step.hpp"
#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/relocation_fixture.hpp"
#include "project_layout/entry_identity.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;

// A File record with the optional keys these tests vary filled in, while id and the two expected
// destination ids stay unset. Each 64-character token and revision repeats a different character,
// so a reader that swapped two of them would fail the round trip rather than pass by chance.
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
  // The expected list is not alphabetical, so the comparison holds only while Json iterates keys
  // in insertion order; a sorted object type would break it even with the right set of keys.
  for (const auto& [k, _] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "status", "rootPath", "kind", "id", "sourcePath",
                                            "destinationPath", "destinationParentPath",
                                            "expectedDestinationParentEntryToken", "expectedEntryToken",
                                            "expectedAppStateRevision", "newAppStateRevision", "documentWrites",
                                            "directoryMetadata", "resourceFolderIdentity", "archiveDirection"}));
  // An unset id is still written, as null, whereas the unset destination group and project ids do
  // not appear in the key list at all. A change to the writer has to keep the two treatments
  // apart.
  EXPECT_TRUE(json["id"].is_null());
  auto back = parse_layout_journal(json.dump(2));
  ASSERT_TRUE(back.ok()) << back.error();
  // Compares the serialised forms, so each key the writer emits has to survive the reader,
  // including the nested document writes and directory metadata.
  EXPECT_EQ(to_json(*back), json);
}

TEST(LayoutJournal, ReaderRefusesWhatTheWriterNeverWrites) {
  const std::string good = to_json(file_journal()).dump();
  // Parses the good text afresh for each case, so one edit never leaks into the next and each
  // refusal comes from a single change.
  auto edited = [&](auto edit) {
    Json j = Json::parse(good);
    edit(j);
    return j.dump();
  };
  // fault is a piece of text the error must contain, so a refusal for some unrelated reason does
  // not pass. It is the offending key or, for an unknown enum word, the word itself.
  struct Case {
    const char* name;
    std::string text;
    const char* fault;
  };
  // The repeated key is spelled out as raw text because a Json object cannot hold the same key
  // twice. The schema case uses 4294967296, which is 2^32: narrowed to 32 bits it would turn into
  // 0, so the range has to be checked before any narrowing.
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
    // One key is erased and the other set to null, so both forms of absence go through a single
    // parse. The null expectedEntryToken refused above shows that this leniency does not extend to
    // required keys.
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
  // Pins the prefix length to the constant part plus 17 characters, so whatever is derived from
  // the root has a fixed width. The separator before the process id belongs to the prefix, as the
  // naming test further down relies on.
  EXPECT_EQ(layout_transaction_prefix(w.root).size(), std::string(".velmar-layout-transaction-").size() + 17);
  struct stat st{};
  ASSERT_EQ(::stat(folder->path().c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: full access for the
  // owner, none for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto j = file_journal();
  ASSERT_TRUE(write_layout_transaction_journal(folder->path(), j).ok());
  EXPECT_EQ(test::read_file(folder->path() / kLayoutJournalName), to_json(j).dump(2) + "\n");
  // A journal already published is never replaced.
  auto again = write_layout_transaction_journal(folder->path(), j);
  // The first write left the final name in place, so the second gets as far as a name that is
  // taken and must answer AlreadyExists instead of overwriting it.
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, NativeError::Code::AlreadyExists);

  // The size limit holds before any file exists.
  auto other = allocate_group_transaction_directory(w.root);
  // The path alone is already as long as the limit, so the keys and punctuation around it push the
  // text over. The folder must stay empty, which rules out a leftover preparing file as well as a
  // journal.
  j.document_writes.assign(1, {std::string(kLayoutJournalLimit, 'x'), "", ""});
  auto big = write_layout_transaction_journal(other->path(), j);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().code, NativeError::Code::LimitReached);
  EXPECT_TRUE(fs::is_empty(other->path()));
}

TEST(LayoutJournal, AnUnstartedFolderIsRemovedOnlyWhenItHoldsNothingElse) {
  velmar::test::TempDir tmp;
  // removed is the answer expected from the cleanup, not a success flag: a folder that has to stay
  // is still an ok result, holding false. Only an empty folder, a regular preparing file or an
  // empty originals directory may go.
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
    // Checks the disk against the answer, so a cleanup that reports false after deleting the
    // folder would be caught.
    EXPECT_EQ(fs::exists(folder), !c.removed) << c.name;
  }
}

TEST(LayoutJournal, AllocationRetriesTakenNamesAndRefusesWhenAllAreTaken) {
  velmar::test::TempDir tmp;
  test::RelocationWorld w(tmp.path());
  // attempts separates the two failures. EEXIST means the name is taken, so another is tried, up
  // to 1024 in total; EACCES would not change with a new name, so the first one ends the
  // allocation with an IoError.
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
    // The hook is asked before a named step: 0 lets the step go ahead, and an errno value makes it
    // fail with that error. Filtering on the step name keeps the count to directory creations.
    set_fs_step_hook([&](std::string_view step) {
      if (step != "Create layout transaction directory") return 0;
      ++attempts;
      return c.injected;
    });
    auto folder = allocate_group_transaction_directory(w.root);
    // Cleared before the assertions because a failing ASSERT returns from the test at once, which
    // would leave a hook installed that refers to dead locals.
    set_fs_step_hook({});
    ASSERT_FALSE(folder.ok()) << c.name;
    EXPECT_EQ(folder.error().code, c.code) << c.name;
    EXPECT_NE(folder.error().text().find(c.text), std::string::npos) << c.name << ": " << folder.error().text();
    EXPECT_EQ(attempts, c.attempts) << c.name;
  }
  // Neither failure may leave a transaction folder beside the root, where a successful allocation
  // puts it.
  for (const auto& entry : fs::directory_iterator(w.base))
    EXPECT_FALSE(entry.path().filename().string().starts_with(layout_transaction_prefix(w.root))) << entry.path();
}

// A fresh private folder beside the fixture's root.
fs::path fresh_folder(const test::RelocationWorld& w) {
  auto folder = allocate_group_transaction_directory(w.root);
  EXPECT_TRUE(folder.ok()) << folder.error().text();
  // Without this the handle would take the folder away when it goes out of scope, and the callers
  // need the path to stay usable after the return.
  folder->disarm();
  return folder->path();
}

TEST(LayoutJournal, TheFolderIsNamedByProcessTimeAndCounter) {
  velmar::test::TempDir tmp;
  test::RelocationWorld w(tmp.path());
  const std::string prefix = layout_transaction_prefix(w.root);
  const std::string name = fresh_folder(w).filename().string();
  ASSERT_TRUE(name.starts_with(prefix)) << name;
  // pid-nanoseconds-counter, three decimal numbers.
  const std::string rest = name.substr(prefix.size());
  // For a rest of 123-1700000000000000000-4, first is 3 and second is 23, which gives 19 digits of
  // time and the counter 4. If there is no dash at all, first + 1 wraps to 0 and the second search
  // fails too, so checking second covers both.
  const auto first = rest.find('-'), second = rest.find('-', first + 1);
  ASSERT_NE(second, std::string::npos) << rest;
  EXPECT_EQ(rest.substr(0, first), std::to_string(::getpid()));
  const std::string ns = rest.substr(first + 1, second - first - 1), counter = rest.substr(second + 1);
  for (const std::string& number : {ns, counter}) {
    ASSERT_FALSE(number.empty()) << rest;
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << rest;
  }
  // The bound also fixes the unit: a present-day Unix time has about 19 digits in nanoseconds,
  // while the same moment in microseconds would fall far short. The digit check above has to come
  // first, since stoull throws on text without a leading number.
  EXPECT_GT(std::stoull(ns), 1600000000000000000ull) << rest;
}

TEST(LayoutJournal, TheLimitCountsTheFinalNewlineAndHoldsBeforeAnyFileExists) {
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  test::RelocationWorld w(tmp.path());
  auto j = file_journal();
  j.document_writes.assign(1, {"", "", ""});
  // Size of the pretty text with an empty path, plus one for the newline that the writer appends.
  const std::size_t bare = to_json(j).dump(2).size() + 1;
  // A path that brings the pretty text and its newline to exactly the limit.
  j.document_writes.front().path.assign(kLayoutJournalLimit - bare, 'x');
  const fs::path at_limit = fresh_folder(w);
  ASSERT_TRUE(write_layout_transaction_journal(at_limit, j).ok());
  EXPECT_EQ(fs::file_size(at_limit / kLayoutJournalName), kLayoutJournalLimit);

  // One byte more, 67108865 in all, is refused, so the limit is inclusive.
  j.document_writes.front().path += 'x';
  const fs::path over = fresh_folder(w);
  auto refused = write_layout_transaction_journal(over, j);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, NativeError::Code::LimitReached);
  EXPECT_EQ(refused.error().limit, "layout transaction journals are limited to 67108864 bytes");
  EXPECT_TRUE(fs::is_empty(over));
}

TEST(LayoutJournal, ARecordTheWriterCannotSerialiseIsRefusedBeforeAnyFileExists) {
  velmar::test::TempDir tmp;
  test::RelocationWorld w(tmp.path());
  auto j = file_journal();
  // The byte 0xff never occurs in valid UTF-8, so turning the record into JSON text fails. That
  // failure must come back as an ordinary InvalidArgument error, not escape as an exception.
  j.source_path = "/r/\xff.md";
  const fs::path folder = fresh_folder(w);
  auto refused = write_layout_transaction_journal(folder, j);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, NativeError::Code::InvalidArgument);
  EXPECT_TRUE(refused.error().text().starts_with(
      "Cannot organize the Project layout: serialize layout transaction journal: "))
      << refused.error().text();
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(LayoutJournal, AnExistingPreparingFileIsNeitherReplacedNorRemoved) {
  velmar::test::TempDir tmp;
  test::RelocationWorld w(tmp.path());
  const fs::path folder = fresh_folder(w);
  test::write_file(folder / kLayoutJournalPreparingName, "someone's");
  auto refused = write_layout_transaction_journal(folder, file_journal());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, NativeError::Code::AlreadyExists);
  // The error names the preparing file, not the final journal name, so the collision is traced to
  // the file that is really in the way.
  EXPECT_EQ(refused.error().path, (folder / kLayoutJournalPreparingName).string());
  EXPECT_EQ(test::read_file(folder / kLayoutJournalPreparingName), "someone's");
  EXPECT_FALSE(fs::exists(folder / kLayoutJournalName));
}

// Each step of the publication failing in turn: a failure up to the flush
// of the private folder is answered unchanged and nothing is removed; the
// flush of the root's parent comes after the journal counts as published,
// so its failure is only printed.
TEST(LayoutJournal, EachFailingPublicationStepIsAnsweredOrOnlyPrintedOnceItCounts) {
  velmar::test::TempDir tmp;
  test::RelocationWorld w(tmp.path());
  // The rows follow the order in which the steps run, so row n is the outcome when the nth step
  // fails. The same step name may appear twice with different results: the first Prepare failure
  // leaves no preparing file, the second leaves one behind.
  struct Case {
    const char* step;
    std::string error;  // "" once the journal is published
    // published says whether the final name exists, not whether the call succeeded: in the fifth
    // row the rename is done, yet the failed folder sync is still answered as an error.
    bool preparing_left, published;
  };
  const std::vector<Case> cases{
      {"Prepare layout transaction journal", "Prepare layout transaction journal failed for ", false, false},
      {"Prepare layout transaction journal", "Prepare layout transaction journal failed for ", true, false},
      {"Sync layout marker", "Sync layout marker failed for ", true, false},
      {"Rename without replacement", "Rename without replacement failed for ", true, false},
      {"Sync directory", "Sync directory failed for ", false, true},
      {"Sync directory", "", false, true},
  };
  for (std::size_t n = 1; n <= cases.size(); ++n) {
    const Case& c = cases[n - 1];
    const fs::path folder = fresh_folder(w);
    std::size_t count = 0;
    std::string failed;
    // Installed after fresh_folder, so the steps of the allocation are not counted. Only the nth
    // step fails; later ones are let through, and the recorded name proves that the intended step
    // was hit.
    set_fs_step_hook([&](std::string_view step) {
      if (++count != n) return 0;
      failed = step;
      return EIO;
    });
    testing::internal::CaptureStderr();
    auto written = write_layout_transaction_journal(folder, file_journal());
    const std::string err = testing::internal::GetCapturedStderr();
    set_fs_step_hook({});
    EXPECT_EQ(failed, c.step) << n;
    if (c.error.empty()) {
      ASSERT_TRUE(written.ok()) << n << ": " << written.error().text();
      // The folder named is the fixture's base, the parent of the root, and os error 5 is the
      // injected EIO.
      EXPECT_EQ(err, "Velmar: Publish layout transaction journal committed, but its parent directory could not be "
                     "synced: Sync directory failed for " +
                         w.base.string() + ": Input/output error (os error 5)\n");
    } else {
      ASSERT_FALSE(written.ok()) << n;
      EXPECT_EQ(written.error().code, NativeError::Code::IoError) << n;
      EXPECT_TRUE(written.error().text().starts_with(c.error)) << n << ": " << written.error().text();
      EXPECT_EQ(err, "") << n;
    }
    EXPECT_EQ(fs::exists(folder / kLayoutJournalPreparingName), c.preparing_left) << n;
    EXPECT_EQ(fs::exists(folder / kLayoutJournalName), c.published) << n;
  }
}

// The journals the moves themselves publish, read as the recovery pass
// reads them: what each kind carries and leaves out.
TEST(LayoutJournal, EachMoveJournalsWhatItsKindCarries) {
  velmar::test::TempDir tmp;
  struct Case {
    // originals tells whether the folder holds document-originals at the moment the journal is
    // first seen. It is true for the two moves whose checks concern a rewritten document.
    test::Move move;
    std::function<void(const test::RelocationWorld&, const LayoutTransactionJournal&)> check;
    bool originals;
  };
  const std::vector<Case> cases{
      {test::Move::FileToRoot,
       [](const test::RelocationWorld& w, const LayoutTransactionJournal& j) {
         EXPECT_EQ(j.kind, LayoutTransactionKind::File);
         EXPECT_FALSE(j.id);
         EXPECT_EQ(j.destination_parent_path, w.root.string());
         EXPECT_FALSE(j.expected_destination_group_id);
         EXPECT_FALSE(j.expected_destination_project_id);
         EXPECT_FALSE(j.resource_folder_identity);
         EXPECT_FALSE(j.archive_direction);
         EXPECT_TRUE(j.document_writes.empty());
         std::vector<std::string> captured;
         for (const auto& m : j.directory_metadata) captured.push_back(m.path);
         // The order counts as well as the contents: here the destination parent comes first, then
         // the group folder. The group move below records the source's parent first.
         EXPECT_EQ(captured, (std::vector<std::string>{w.root.string(), w.group.string()}));
       },
       false},
      {test::Move::FileIntoGroup,
       [](const test::RelocationWorld& w, const LayoutTransactionJournal& j) {
         EXPECT_EQ(j.expected_destination_group_id, "g");
         EXPECT_FALSE(j.expected_destination_project_id);
         ASSERT_TRUE(j.resource_folder_identity);
         // The check runs after the move has finished, while the journal was read during it. Equal
         // identities therefore mean that the folder now inside the group is the very one
         // recorded, not a copy.
         EXPECT_EQ(*j.resource_folder_identity,
                   project_layout::capture_directory_entry_identity(w.group / "root").value());
         ASSERT_EQ(j.document_writes.size(), 1u);
         // The write is recorded under the document's old path in the root, with the revision of
         // the text it is to have after the move.
         EXPECT_EQ(j.document_writes[0].path, (w.root / "root.md").string());
         EXPECT_EQ(j.document_writes[0].new_revision, revision_for_bytes("# root, moved\n"));
       },
       true},
      {test::Move::Archive,
       [](const test::RelocationWorld&, const LayoutTransactionJournal& j) {
         EXPECT_EQ(j.archive_direction, ArchiveDirection::Archive);
         EXPECT_FALSE(j.expected_destination_group_id);
         EXPECT_FALSE(j.expected_destination_project_id);
       },
       false},
      {test::Move::GroupToRoot,
       [](const test::RelocationWorld& w, const LayoutTransactionJournal& j) {
         EXPECT_EQ(j.kind, LayoutTransactionKind::Group);
         EXPECT_EQ(j.id, "gi");
         EXPECT_EQ(j.source_path, w.inner.string());
         EXPECT_EQ(j.destination_path, (w.root / "Outer -- Folder").string());
         // A group journal carries no destination parent path, unlike a file journal, where it is
         // set.
         EXPECT_FALSE(j.destination_parent_path);
         EXPECT_TRUE(j.document_writes.empty());
         // The source's parent, then the destination parent.
         std::vector<std::string> captured;
         for (const auto& m : j.directory_metadata) captured.push_back(m.path);
         EXPECT_EQ(captured, (std::vector<std::string>{w.project.string(), w.root.string()}));
       },
       false},
      {test::Move::RenameProject,
       [](const test::RelocationWorld& w, const LayoutTransactionJournal& j) {
         EXPECT_EQ(j.kind, LayoutTransactionKind::Project);
         EXPECT_EQ(j.id, "a");
         // The root, then the rewritten document's folder.
         std::vector<std::string> captured;
         for (const auto& m : j.directory_metadata) captured.push_back(m.path);
         EXPECT_EQ(captured, (std::vector<std::string>{w.root.string(), w.project.string()}));
       },
       true},
  };
  int at = 0;
  for (const auto& c : cases) {
    // Each move gets a world in its own numbered directory, so files left by one case cannot show
    // up in the private folders of the next.
    test::RelocationWorld w(tmp.path() / std::to_string(++at));
    std::optional<std::string> journal;
    bool originals = false;
    // The journal as it stands right after its publication.
    set_fs_step_hook([&](std::string_view) {
      // Looks again at each step and keeps only the first journal found. The originals flag is
      // taken at the same moment, so it shows what was in place once the journal became visible.
      for (const auto& folder : w.private_folders())
        if (!journal && fs::exists(folder / kLayoutJournalName)) {
          journal = test::read_file(folder / kLayoutJournalName);
          originals = fs::is_directory(folder / "document-originals");
        }
      return 0;
    });
    const std::string answer = w.run(c.move);
    set_fs_step_hook({});
    ASSERT_EQ(answer, "") << at;
    ASSERT_TRUE(journal) << at;
    auto parsed = parse_layout_journal(*journal);
    ASSERT_TRUE(parsed.ok()) << at << ": " << parsed.error();
    EXPECT_EQ(parsed->expected_app_state_revision, revision_for_bytes(test::kOldState)) << at;
    EXPECT_EQ(parsed->new_app_state_revision, revision_for_bytes(test::kNewState)) << at;
    // Byte equality with the file on disk shows that parsing loses no key and that a rewritten
    // journal would be identical.
    EXPECT_EQ(to_json(*parsed).dump(2) + "\n", *journal) << at;
    c.check(w, *parsed);
    EXPECT_EQ(originals, c.originals) << at;
  }
}

}  // namespace
}  // namespace velmar::layout_relocation
