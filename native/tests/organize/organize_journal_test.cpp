// The organize journal as recovery reads it back, and the mutation sentinel
// on a real folder: refused forms, the create-only publish, the exact
// comparison and the removal that never touches another migration's value.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <functional>
#include <string>

#include "organize/mutation_sentinel.hpp"
#include "organize/organize_driver.hpp"
#include "fs/fs_step.hpp"
#include "organize/organize_journal.hpp"
#include "organize/recovery_copy.hpp"
#include "support/temp_dir.hpp"

namespace velmar::organize {
namespace {

namespace fs = std::filesystem;

// Every test here starts from this journal, whose provenance revisions stay unset. The identity is
// a parameter because the sentinel tests need journals that differ in it. Identity and revisions
// are runs of one letter, 64 characters long, so a mixed-up field shows at once in a failure.
OrganizeRecoveryJournal sample_journal(const std::string& mutation_id = std::string(64, 'a')) {
  OrganizeRecoveryJournal j;
  j.mutation_id = mutation_id;
  j.root_path = "/home/ann/Velmar";
  j.transaction_path = "/home/ann/.velmar-organize-transaction-0123456789abcdef-1-2-3";
  j.recovery_path = "/home/ann/.velmar-recovery";
  j.recovery_library_path = "/home/ann/.velmar-recovery/Velmar";
  j.expected_root_entry_token = "token";
  j.expected_app_state_revision = std::string(64, 'b');
  j.new_app_state_revision = std::string(64, 'c');
  j.source_manifest_revision = std::string(64, 'd');
  j.backup_method = "full_copy";
  j.projects = {{"work", "/home/ann/Velmar/Work -- Project"}};
  // The Group moves from the root into the Project above, so its two paths differ and it yields a
  // remap. With equal paths the remap list would be empty and the reader test would compare
  // nothing there.
  j.groups = {{"notes", "/home/ann/Velmar/Notes -- Folder", "/home/ann/Velmar/Work -- Project/Notes -- Folder", "work",
               "t1"}};
  // Derived from the Groups rather than written out, so the two lists can't disagree.
  j.remaps = remaps_of(j.groups);
  return j;
}

// The two-space indent matters to the reader test: its edits search for text such as
// "schemaVersion": 3, with one space after the colon, which a compact dump would not contain.
std::string journal_text(const OrganizeRecoveryJournal& j) { return to_json(j).dump(2) + "\n"; }

// Replaces the first occurrence only, in its own copy of the text. When `from` is absent the
// expectation names it, and replace() then throws std::out_of_range, so a case can't go on with an
// unedited journal.
std::string journal_edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Reads the written object form back field by field, then the same values as an array in field
// order, then a table of altered texts that must each be refused with a given start of message.
TEST(OrganizeJournal, ReaderTakesTheWrittenFormAndRefusesEveryOther) {
  const OrganizeRecoveryJournal j = sample_journal();
  const std::string text = journal_text(j);
  auto read = parse_organize_journal(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->projects, j.projects);
  EXPECT_EQ(read->groups, j.groups);
  EXPECT_EQ(read->remaps, j.remaps);
  EXPECT_FALSE(read->source_provenance_manifest_revision);

  // The array form has no keys, so each value must stand at its field's place. The written object
  // supplies that order, and nulls hold the places of the optional fields it leaves out: 16
  // written values and 4 nulls make 20 elements.
  const Json written = to_json(j);
  Json positional = Json::array();
  for (const auto& [key, value] : written.items()) {
    if (key == "backupMethod")  // the four optional fields sit before it, absent from the written text
      for (int i = 0; i < 4; ++i) positional.push_back(nullptr);
    positional.push_back(value);
  }
  EXPECT_TRUE(parse_organize_journal(positional.dump()).ok());

  // One element fewer, 19 of 20, so the length alone is what gets refused.
  Json short_array = positional;
  short_array.erase(short_array.size() - 1);
  // The array form is copied into the object form: a field nested a million
  // levels deep overflowed the stack as it was copied.
  const std::size_t deep = 1000000;
  // The array's text begins with "[3,", and substr(2) drops the bracket and the version. The
  // nested arrays take the version's place, so the array still has 20 elements and the depth is
  // refused, not the length.
  const std::string deep_field = "[" + std::string(deep, '[') + std::string(deep, ']') + positional.dump().substr(2);
  struct Case {
    const char* name;
    std::string text;
    std::string starts;  // the refusal begins with this
  };
  // Most cases change one place in valid text, so the refusal can be laid to that change.
  // 4294967296 is one more than the largest u32, 4294967295. The repeated groupId shows that
  // duplicates are also looked for inside nested objects.
  const Case cases[] = {
      {"extra key", journal_edited(text, "\"status\"", "\"extra\": 1,\n  \"status\""),
       "unknown field `extra`, expected one of `schemaVersion`, `status`, `mutationId`"},
      {"repeated key", journal_edited(text, "\"status\"", "\"status\": \"prepared\",\n  \"status\""),
       "duplicate field `status`"},
      {"repeated key in a Group", journal_edited(text, "\"groupId\"", "\"groupId\": \"x\",\n      \"groupId\""),
       "duplicate field `groupId`"},
      {"version as text", journal_edited(text, "\"schemaVersion\": 3", "\"schemaVersion\": \"3\""),
       "invalid type: string \"3\", expected u32"},
      {"version too large", journal_edited(text, "\"schemaVersion\": 3", "\"schemaVersion\": 4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {"Group token as a number", journal_edited(text, "\"expectedEntryToken\": \"t1\"", "\"expectedEntryToken\": 5"),
       "invalid type: integer `5`, expected a string"},
      {"journal as text", "\"journal\"", "invalid type: string \"journal\", expected struct OrganizeRecoveryJournal"},
      {"missing key", journal_edited(text, "\"status\": \"prepared\",", ""), "missing field `status`"},
      {"short array", short_array.dump(), "invalid length 19, expected struct OrganizeRecoveryJournal with 20 elements"},
      {"unknown copy method", journal_edited(text, "\"full_copy\"", "\"rsync\""), "unknown variant `rsync`"},
      {"text after the object", text + "{}", ""},
      {"field nested past the limit", deep_field, "JSON nested more than 128 levels deep"},
  };
  // Only the start of each message is compared, which leaves the reader free to add details after
  // it.
  for (const Case& c : cases) {
    auto refused = parse_organize_journal(c.text);
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_TRUE(refused.error().starts_with(c.starts)) << c.name << ": " << refused.error();
  }
}

// A Group whose source and target are equal gives no remap. The copied library takes the last
// component of the root's path, and "/" has none, so the name Velmar stands in.
TEST(OrganizeJournal, RemapsOnlyMovedGroupsAndNamesTheCopiedLibraryLikeTheRoot) {
  const std::vector<OrganizeGroupDirectoryInput> groups{
      {"kept", "/r/Kept -- Group", "/r/Kept -- Group", std::nullopt, "t"},
      {"notes", "/r/Notes -- Folder", "/r/Work -- Project/Notes -- Folder", "work", "t"}};
  EXPECT_EQ(remaps_of(groups),
            (std::vector<LayoutPathRemap>{{"/r/Notes -- Folder", "/r/Work -- Project/Notes -- Folder"}}));
  EXPECT_TRUE(remaps_of({groups[0]}).empty());
  EXPECT_EQ(recovery_library_path("/copies/one", "/home/ann/Notes"), fs::path("/copies/one/Notes"));
  EXPECT_EQ(recovery_library_path("/copies/one", "/"), fs::path("/copies/one/Velmar"));
}

// The sentinel is an extended attribute, so the folder must be on a file system that takes user
// attributes. `tmp` is declared before `root` because members are initialized in that order and
// `root` reads its path.
class MutationSentinel : public ::testing::Test {
 protected:
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::MemoryWithUserXattrs};
  fs::path root = tmp.path();
  OrganizeRecoveryJournal journal = sample_journal();

  // Reads the attribute with the system call itself, so the tests see the stored bytes and not the
  // module's own view of them. A failed read gives an empty string, whether the attribute is
  // absent or longer than the 4096-byte buffer.
  std::string stored(const OrganizeRecoveryJournal& j) const {
    const std::string name = organize_mutation_attribute(j);
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(root.c_str(), name.c_str(), value.data(), value.size());
    return n < 0 ? std::string() : value.substr(0, static_cast<std::size_t>(n));
  }
};

TEST_F(MutationSentinel, ValueIsCompactJsonOfTheJournalWithOneNewline) {
  const std::string value = organize_mutation_sentinel_bytes(journal).value();
  ASSERT_TRUE(value.ends_with("}\n"));
  // The sample's Group and Project paths contain spaces, so this also shows that they are not
  // carried in the value.
  EXPECT_EQ(value.find(' '), std::string::npos);
  EXPECT_EQ(value.find('\n'), value.size() - 1);
  const Json parsed = Json::parse(value);
  EXPECT_EQ(parsed.size(), 8u);  // no provenance values: only the always-written keys
  EXPECT_EQ(parsed.begin().key(), "schemaVersion");
  journal.source_provenance_manifest_revision = std::string(64, 'e');
  // Setting one provenance revision adds exactly one key, 8 to 9.
  EXPECT_EQ(Json::parse(organize_mutation_sentinel_bytes(journal).value()).size(), 9u);
}

// Follows one sentinel from absent to published to removed, checking the stored bytes after each
// refusal as well as the answer.
TEST_F(MutationSentinel, PublishedOnceAndRemovedOnlyWithItsOwnValue) {
  EXPECT_FALSE(inspect_organize_mutation_sentinel(root, journal).value());
  ASSERT_TRUE(publish_organize_mutation_sentinel(root, journal).ok());
  const std::string value = stored(journal);
  EXPECT_EQ(value, organize_mutation_sentinel_bytes(journal).value());
  EXPECT_TRUE(inspect_organize_mutation_sentinel(root, journal).value());

  // Create-only: a second publish under the same name leaves the value alone.
  OrganizeRecoveryJournal other_value = journal;
  // The identity stays the same and one revision differs, which gives the same attribute name with
  // a different value.
  other_value.new_app_state_revision = std::string(64, 'f');
  auto again = publish_organize_mutation_sentinel(root, other_value);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().operation, "Publish organize mutation sentinel");
  EXPECT_EQ(stored(journal), value);

  // Another value under this name is never taken for ours, nor removed.
  auto foreign = remove_organize_mutation_sentinel(root, other_value, true);
  ASSERT_FALSE(foreign.ok());
  EXPECT_NE(foreign.error().text().find("does not match its transaction journal"), std::string::npos);
  EXPECT_EQ(stored(journal), value);

  // The last argument says whether an absent sentinel is acceptable. Once it is gone, true
  // succeeds and false reports that it disappeared; a differing value was refused above even with
  // true.
  ASSERT_TRUE(remove_organize_mutation_sentinel(root, journal, false).ok());
  EXPECT_EQ(stored(journal), "");
  EXPECT_TRUE(remove_organize_mutation_sentinel(root, journal, true).ok());
  auto gone = remove_organize_mutation_sentinel(root, journal, false);
  ASSERT_FALSE(gone.ok());
  EXPECT_NE(gone.error().text().find("the organize mutation sentinel disappeared before commit"), std::string::npos);
}

TEST_F(MutationSentinel, AValueWithoutItsNewlineHasTheWrongSize) {
  const std::string value = organize_mutation_sentinel_bytes(journal).value();
  const std::string name = organize_mutation_attribute(journal);
  // Set directly, since publishing would write the whole value. Inspection answers false for an
  // absent sentinel but an error for a malformed one, so damage is not mistaken for absence.
  ASSERT_EQ(::setxattr(root.c_str(), name.c_str(), value.data(), value.size() - 1, XATTR_CREATE), 0);
  auto inspected = inspect_organize_mutation_sentinel(root, journal);
  ASSERT_FALSE(inspected.ok());
  EXPECT_NE(inspected.error().text().find("the organize mutation sentinel has an unexpected size"), std::string::npos);
}

TEST_F(MutationSentinel, AnIdentityHoldingANulByteNamesNoAttribute) {
  // Cut at the NUL, the name would be that of another migration's sentinel.
  const OrganizeRecoveryJournal cut = sample_journal(std::string(32, 'a') + std::string(1, '\0') + std::string(31, 'a'));
  // The other identity is 32 letters, a NUL and 31 more. Read as a C string it ends after the 32
  // letters, which is exactly this one.
  const OrganizeRecoveryJournal prefix = sample_journal(std::string(32, 'a'));
  // Published first so that a shortened name would meet a real attribute in each of the three
  // calls below.
  ASSERT_TRUE(publish_organize_mutation_sentinel(root, prefix).ok());
  const std::string message = "Cannot organize the Project layout: the organize mutation attribute contains a NUL byte";
  auto inspected = inspect_organize_mutation_sentinel(root, cut);
  ASSERT_FALSE(inspected.ok());
  EXPECT_EQ(inspected.error().message, message);
  auto published = publish_organize_mutation_sentinel(root, cut);
  ASSERT_FALSE(published.ok());
  EXPECT_EQ(published.error().message, message);
  auto removed = remove_organize_mutation_sentinel(root, cut, true);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().message, message);
  // The neighbour's sentinel must have survived the refused publish and removal.
  EXPECT_TRUE(inspect_organize_mutation_sentinel(root, prefix).value());
}

// Every name already taken: the allocation gives up with its own
// refusal, leaving nothing behind.
TEST(OrganizePrivateFolders, GiveUpWhenEveryNameIsTaken) {
  velmar::test::TempDir tmp;
  const fs::path root = tmp.path() / "Velmar";
  fs::create_directories(root);
  RevisionCache revisions;
  struct Case {
    const char* step;
    std::function<std::string()> allocate;  // the refusal's message
    const char* message;
  };
  // Each entry pairs the step name at which a folder is created with the call that reaches it and
  // the message expected once the names run out.
  const Case cases[] = {
      {"Create organize transaction directory",
       [&] { return allocate_organize_transaction_directory(root).error().message; },
       "Cannot organize the Project layout: a unique organize transaction directory could not be allocated"},
      {"Create Project-layout recovery directory", [&] { return create_recovery_copy(root, {}, "{}", revisions).error().message; },
       "Cannot organize the Project layout: a unique recovery directory could not be allocated"},
      {"Create staged project-layout directory",
       [&] { return create_marked_directory(root, root / "New", project_layout::LayoutMarkerKind::Project, "new").error().message; },
       "Could not allocate a staged project-layout directory"},
  };
  for (const Case& c : cases) {
    int attempts = 0;
    // The hook's result stands in for the step's error number: 0 lets other steps go ahead, and
    // EEXIST makes every candidate name look taken without creating any folders.
    set_fs_step_hook([&](std::string_view step) {
      if (step != c.step) return 0;
      ++attempts;
      return EEXIST;
    });
    EXPECT_EQ(c.allocate(), c.message) << c.step;
    // The hook holds a reference to `attempts`, which ends with this pass of the loop, so it must
    // be cleared before then.
    set_fs_step_hook({});
    EXPECT_EQ(attempts, 1024) << c.step;
    // The one entry left is the library itself, and the library is still empty, so no staged
    // folder remains beside it or inside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1) << c.step;
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 0) << c.step;
  }
}

}  // namespace
}  // namespace velmar::organize
